/*
 * Parses one in-memory XML part with a namespace-aware expat parser and hands its elements and
 * text to an XmlHandler. ParseXml makes a parser for a single call; expat's C callbacks find their
 * object again through the user data and go through Guarded, which keeps the first exception until
 * Run can raise it. NameOf serves the handlers, whose names arrive in expat's joined form.
 */
#include "readers/xml_parse.h"

#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "readers/zip_guard.h"

namespace orgtree {

namespace {

constexpr char kNsSeparator = ' ';

// Expat calls back from C: an exception of the handler is kept and raised
// again once the parser has stopped.
class ExpatParse {
 public:
  ExpatParse(XmlHandler& handler, std::string_view part_name)
      : parser_(XML_ParserCreateNS("UTF-8", kNsSeparator), XML_ParserFree),
        handler_(handler),
        part_name_(part_name) {
    if (!parser_) throw std::bad_alloc();
    // Expat keeps this bare address, so the object must not move while parsing.
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), &ExpatParse::Start, &ExpatParse::End);
    XML_SetCharacterDataHandler(parser_.get(), &ExpatParse::Text);
    XML_SetStartDoctypeDeclHandler(parser_.get(), &ExpatParse::Doctype);
  }

  void Run(const std::vector<unsigned char>& part) {
    // The zip guard keeps an entry far below the parser's int sizes.
    if (part.size() > kMaxZipEntrySize) throw std::length_error(part_name_ + " too large");
    // XML_TRUE marks this as the whole input, so a part that ends early, an empty one included, is
    // an error here.
    if (XML_Parse(parser_.get(), reinterpret_cast<const char*>(part.data()),
                  static_cast<int>(part.size()), XML_TRUE) != XML_STATUS_OK) {
      // Checked first: a stopped parse also fails, and expat's own reason would only say that
      // parsing was aborted.
      if (error_) std::rethrow_exception(error_);
      throw std::runtime_error(XML_ErrorString(XML_GetErrorCode(parser_.get())));
    }
  }

 private:
  template <typename F>
  static void Guarded(void* self, F&& f) {
    auto* p = static_cast<ExpatParse*>(self);
    if (p->error_) return;  // a call expat still makes after the stop
    try {
      f(*p);
    } catch (...) {
      p->error_ = std::current_exception();
      XML_StopParser(p->parser_.get(), XML_FALSE);
    }
  }
  static void XMLCALL Start(void* self, const XML_Char* name, const XML_Char** attributes) {
    Guarded(self, [&](ExpatParse& p) { p.handler_.StartElement(name, attributes); });
  }
  static void XMLCALL End(void* self, const XML_Char* name) {
    Guarded(self, [&](ExpatParse& p) { p.handler_.EndElement(name); });
  }
  static void XMLCALL Text(void* self, const XML_Char* s, int size) {
    Guarded(self, [&](ExpatParse& p) {
      p.handler_.Characters({s, static_cast<std::size_t>(size)});
    });
  }
  // Expat calls this before it reads the declarations inside the DTD, so no entity gets defined.
  static void XMLCALL Doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    Guarded(self, [](ExpatParse& p) { throw std::runtime_error(p.part_name_ + " has a DTD"); });
  }

  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser_;
  XmlHandler& handler_;
  std::string part_name_;
  std::exception_ptr error_;
};

}  // namespace

XmlName NameOf(const XML_Char* name) {
  const std::string_view s(name);
  // "urn:x row" gives Ns "urn:x" and Local "row". Both are views into name, so a handler must copy
  // what it keeps.
  const std::size_t cut = s.rfind(kNsSeparator);
  if (cut == std::string_view::npos) return {{}, s};
  return {s.substr(0, cut), s.substr(cut + 1)};
}

void ParseXml(const std::vector<unsigned char>& part, std::string_view part_name,
              XmlHandler& handler) {
  ExpatParse(handler, part_name).Run(part);
}

}  // namespace orgtree
