// .ods read straight from the archive's content.xml, unpacked by orcus's zip
// reader and parsed by expat: an ODS cell names its own type and keeps its
// displayed value, so no styles or formula engine are needed to show it as
// the sheet does. (orcus's own XML parser reads past the end of, or fails an
// assertion on, a text cut off inside a tag, a comment or an entity.)
#include <expat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "editor/import/cell_text.h"
#include "editor/import/sheet_readers.h"
#include "editor/import/zip_guard.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree {

namespace {

// The largest sheet LibreOffice and Excel hold; repeats beyond it are not
// rows anyone typed.
constexpr std::int64_t kMaxSheetRows = 1048576;
constexpr std::int64_t kMaxRepeat = kMaxSheetRows;
// Far beyond any staff list; a few repeated rows of long cells must not
// grow past what a workstation can hold.
constexpr std::size_t kMaxCellText = 1u << 20;
constexpr std::size_t kMaxSheetText = 64u << 20;
// A sheet shows text:s's count, but a hostile file could ask for billions.
constexpr std::int64_t kMaxSpaces = 1024;

constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";

// Expat gives a name in a namespace as "<uri> <local name>".
constexpr char kNsSeparator = ' ';

struct XmlName {
  std::string_view Ns, Local;
  bool Is(std::string_view ns, std::string_view local) const { return Ns == ns && Local == local; }
};

XmlName NameOf(const XML_Char* name) {
  const std::string_view s(name);
  const std::size_t cut = s.rfind(kNsSeparator);
  if (cut == std::string_view::npos) return {{}, s};
  return {s.substr(0, cut), s.substr(cut + 1)};
}

// A repeat count: 1 when missing or not a positive number.
std::int64_t RepeatOf(std::string_view text) {
  std::int64_t n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 1) return 1;
  return std::min(n, kMaxRepeat);
}

std::optional<double> NumberOf(std::string_view text) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

// "yyyy-mm-dd", optionally followed by a time of day.
std::optional<DateCell> DateOf(std::string_view text) {
  int y = 0;
  unsigned m = 0, d = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  if (text.size() < 10 || text[4] != '-' || text[7] != '-' ||
      std::from_chars(p, p + 4, y).ptr != p + 4 || std::from_chars(p + 5, p + 7, m).ptr != p + 7 ||
      std::from_chars(p + 8, p + 10, d).ptr != p + 10 || (p + 10 != end && text[10] != 'T'))
    return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m},
                                        std::chrono::day{d}};
  if (!ymd.ok() || y < 1) return std::nullopt;
  return DateCell{y, static_cast<int>(m), static_cast<int>(d)};
}

// What a cell's start tag says of it.
struct CellAttributes {
  std::string Type, Value, DateValue, BooleanValue, StringValue;
  std::int64_t Repeat = 1;
  bool HasStringValue = false;
};

// The text of a cell's paragraphs as the sheet shows it: blanks collapse as
// in any ODF text, text:s / text:tab / text:line-break stand for what they
// name, and paragraphs are separate lines.
class CellParagraphs {
 public:
  void StartParagraph() {
    if (paragraphs_++ > 0) text_ += '\n';
    space_ = false;
    at_start_ = true;
  }
  void Characters(std::string_view s) {
    for (char c : s) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        space_ = !at_start_;
      } else {
        Put(c);
      }
    }
  }
  void Literal(char c, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) Put(c);
  }
  void Clear() {
    text_.clear();
    paragraphs_ = 0;
  }
  const std::string& Text() const { return text_; }

 private:
  void Put(char c) {
    if (text_.size() >= kMaxCellText) throw std::length_error("cell text too long");
    if (space_) text_ += ' ';
    space_ = false;
    at_start_ = false;
    text_ += c;
  }

  std::string text_;
  int paragraphs_ = 0;
  bool space_ = false, at_start_ = true;
};

CellValue ValueOf(const CellAttributes& a, const std::string& shown) {
  const std::string_view type = a.Type;
  if (type.empty()) return std::monostate{};
  if (type == "float" || type == "percentage" || type == "currency") {
    if (const auto v = NumberOf(a.Value)) return NumberCell{*v};
  } else if (type == "date") {
    if (const auto d = DateOf(a.DateValue)) return *d;
  } else if (type == "boolean") {
    if (a.BooleanValue == "true") return BoolCell{true};
    if (a.BooleanValue == "false") return BoolCell{false};
  } else if (type == "string" && a.HasStringValue) {
    return TextCell{a.StringValue};  // a formula's text result
  }
  return TextCell{shown};  // a time, or a value the file spells oddly: as shown
}

// Rows of the first table, rows 1 to the last with a value in any column.
class ContentHandler {
 public:
  void StartElement(const XML_Char* name, const XML_Char** attributes) {
    ++depth_;
    const XmlName e = NameOf(name);
    if (e.Is(kTableNs, "table")) {
      if (open_tables_++ == 0 && first_table_depth_ == 0) first_table_depth_ = depth_;
      return;
    }
    if (!InFirstTable()) return;
    if (e.Is(kTableNs, "table-row") && !InRow()) {
      StartRow(Attributes(attributes).Repeat);
    } else if ((e.Is(kTableNs, "table-cell") || e.Is(kTableNs, "covered-table-cell")) && InRow() &&
               cell_depth_ == 0) {
      cell_depth_ = depth_;
      cell_ = Attributes(attributes);
      text_.Clear();
    } else if (cell_depth_ != 0 && e.Ns == kTextNs) {
      TextElement(e.Local, Attributes(attributes).Repeat);
    }
  }

  void EndElement(const XML_Char* name) {
    if (depth_ == paragraph_depth_) paragraph_depth_ = 0;
    if (depth_ == cell_depth_) EndCell();
    if (depth_ == row_depth_) EndRow();
    if (NameOf(name).Is(kTableNs, "table")) --open_tables_;
    if (depth_ == first_table_depth_) first_table_depth_ = -1;
    --depth_;
  }

  void Characters(std::string_view s) {
    if (paragraph_depth_ != 0) text_.Characters(s);
  }

  ImportSource Finish() {
    ImportSource source{true, {}};
    source.Lines = std::move(lines_);
    return source;
  }

 private:
  // What the start tag of a row, a cell or a text element says: pairs of
  // name and value, ended by a null.
  static CellAttributes Attributes(const XML_Char** a) {
    CellAttributes out;
    for (; a[0] != nullptr; a += 2) {
      const XmlName n = NameOf(a[0]);
      const std::string_view value(a[1]);
      if (n.Ns == kOfficeNs) {
        if (n.Local == "value-type") out.Type = value;
        if (n.Local == "value") out.Value = value;
        if (n.Local == "date-value") out.DateValue = value;
        if (n.Local == "boolean-value") out.BooleanValue = value;
        if (n.Local == "string-value") {
          out.StringValue = value;
          out.HasStringValue = true;
        }
      } else if (n.Is(kTableNs, "number-columns-repeated") ||
                 n.Is(kTableNs, "number-rows-repeated")) {
        out.Repeat = RepeatOf(value);
      } else if (n.Is(kTextNs, "c")) {
        out.Repeat = std::min(RepeatOf(value), kMaxSpaces);
      }
    }
    return out;
  }
  // Rows of a table nested in a cell are not the sheet's.
  bool InFirstTable() const { return first_table_depth_ > 0 && open_tables_ == 1; }
  bool InRow() const { return row_depth_ != 0; }

  void TextElement(std::string_view name, std::int64_t repeat) {
    if (name == "p" && depth_ == cell_depth_ + 1) {
      paragraph_depth_ = depth_;
      text_.StartParagraph();
    } else if (paragraph_depth_ == 0) {
      return;  // a note or other text the cell does not show
    } else if (name == "s") {
      text_.Literal(' ', repeat);
    } else if (name == "tab") {
      text_.Literal('\t', 1);
    } else if (name == "line-break") {
      text_.Literal('\n', 1);
    }
  }

  void StartRow(std::int64_t repeat) {
    row_depth_ = depth_;
    row_repeat_ = repeat;
    column_ = 0;
    row_has_value_ = false;
    cells_.assign(kSheetColumns, std::monostate{});
  }

  void EndCell() {
    const CellValue value = ValueOf(cell_, text_.Text());
    const std::int64_t repeat = cell_.Repeat;
    if (!std::holds_alternative<std::monostate>(value)) row_has_value_ = true;
    for (std::int64_t c = column_; c < std::min<std::int64_t>(column_ + repeat, kSheetColumns); ++c)
      cells_[static_cast<std::size_t>(c)] = value;
    column_ = std::min(column_ + repeat, kMaxRepeat);
    cell_depth_ = 0;
  }

  void EndRow() {
    row_depth_ = 0;
    if (!row_has_value_) {
      empty_rows_ = std::min(empty_rows_ + row_repeat_, kMaxSheetRows);
      return;
    }
    Add(SheetLine(0, std::vector<CellValue>(kSheetColumns)), empty_rows_);
    empty_rows_ = 0;
    Add(SheetLine(static_cast<int>(lines_.size()) + 1, cells_), row_repeat_);
  }

  // count copies of line, numbered on from the rows before.
  void Add(ImportLine line, std::int64_t count) {
    std::size_t size = 0;
    for (const std::string& field : line.Fields) size += field.size();
    for (std::int64_t i = 0; i < count && static_cast<std::int64_t>(lines_.size()) < kMaxSheetRows;
         ++i) {
      text_size_ += size;
      if (text_size_ > kMaxSheetText) throw std::length_error("sheet too large");
      line.LineNumber = static_cast<int>(lines_.size()) + 1;
      lines_.push_back(line);
    }
  }

  CellAttributes cell_;
  CellParagraphs text_;
  std::vector<CellValue> cells_;
  std::vector<ImportLine> lines_;
  int depth_ = 0, open_tables_ = 0, first_table_depth_ = 0;
  int row_depth_ = 0, cell_depth_ = 0, paragraph_depth_ = 0;
  std::int64_t row_repeat_ = 1, column_ = 0, empty_rows_ = 0;
  std::size_t text_size_ = 0;
  bool row_has_value_ = false;
};

std::vector<unsigned char> ContentXml(const std::string& bytes) {
  orcus::zip_archive_stream_blob stream(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        bytes.size());
  orcus::zip_archive archive(&stream);
  archive.load();
  std::vector<unsigned char> content;
  if (!archive.read_file_entry("content.xml", content)) throw std::runtime_error("no content.xml");
  if (!content.empty() && content.back() == 0) content.pop_back();  // orcus ends it as a C string
  return content;
}

// Expat calls back from C: an exception of the handler is kept and raised
// again once the parser has stopped.
class ExpatParse {
 public:
  ExpatParse() : parser_(XML_ParserCreateNS("UTF-8", kNsSeparator), XML_ParserFree) {
    if (!parser_) throw std::bad_alloc();
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), &ExpatParse::Start, &ExpatParse::End);
    XML_SetCharacterDataHandler(parser_.get(), &ExpatParse::Text);
    // content.xml has no DTD; one could only define entities to expand.
    XML_SetStartDoctypeDeclHandler(parser_.get(), &ExpatParse::Doctype);
  }

  ImportSource Run(const std::vector<unsigned char>& content) {
    // The zip guard keeps an entry far below the parser's int sizes.
    if (content.size() > kMaxZipEntrySize) throw std::length_error("content.xml too large");
    if (XML_Parse(parser_.get(), reinterpret_cast<const char*>(content.data()),
                  static_cast<int>(content.size()), XML_TRUE) != XML_STATUS_OK) {
      if (error_) std::rethrow_exception(error_);
      throw std::runtime_error(XML_ErrorString(XML_GetErrorCode(parser_.get())));
    }
    return handler_.Finish();
  }

 private:
  template <typename F>
  static void Guarded(void* self, F&& f) {
    auto* p = static_cast<ExpatParse*>(self);
    if (p->error_) return;  // a call expat still makes after the stop
    try {
      f(p->handler_);
    } catch (...) {
      p->error_ = std::current_exception();
      XML_StopParser(p->parser_.get(), XML_FALSE);
    }
  }
  static void XMLCALL Start(void* self, const XML_Char* name, const XML_Char** attributes) {
    Guarded(self, [&](ContentHandler& h) { h.StartElement(name, attributes); });
  }
  static void XMLCALL End(void* self, const XML_Char* name) {
    Guarded(self, [&](ContentHandler& h) { h.EndElement(name); });
  }
  static void XMLCALL Text(void* self, const XML_Char* s, int size) {
    Guarded(self, [&](ContentHandler& h) { h.Characters({s, static_cast<std::size_t>(size)}); });
  }
  static void XMLCALL Doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    Guarded(self, [](ContentHandler&) { throw std::runtime_error("content.xml has a DTD"); });
  }

  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser_;
  ContentHandler handler_;
  std::exception_ptr error_;
};

}  // namespace

ImportSource ReadOdsSheet(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  if (!ZipEntriesWithin(bytes, kMaxZipEntrySize)) throw SheetFileError(path, "zip entry too large");
  try {
    return ExpatParse().Run(ContentXml(bytes));
  } catch (const EncodingError&) {
    throw;
  } catch (const std::exception& e) {
    throw SheetFileError(path, e.what());
  }
}

}  // namespace orgtree
