#pragma once
// One XML part of a spreadsheet archive parsed by expat, with no DTD: a part
// of a workbook has none, and one could only define entities to expand.
// (orcus's own XML parser reads past the end of, or fails an assertion on, a
// text cut off inside a tag, a comment or an entity.)
#include <expat.h>

#include <string_view>
#include <vector>

namespace orgtree {

// An element or attribute name: expat gives a name in a namespace as
// "<uri> <local name>".
struct XmlName {
  std::string_view Ns, Local;
  bool Is(std::string_view ns, std::string_view local) const { return Ns == ns && Local == local; }
};

XmlName NameOf(const XML_Char* name);

// What a part's reader does with the parse's events; anything it throws
// stops the parse and comes out of ParseXml.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // attributes: pairs of name and value, ended by a null.
  virtual void StartElement(const XML_Char* name, const XML_Char** attributes) = 0;
  virtual void EndElement(const XML_Char* name) = 0;
  virtual void Characters(std::string_view text) = 0;
};

// Raises std::runtime_error naming expat's reason for a part that is not
// well-formed, or "<part_name> has a DTD".
void ParseXml(const std::vector<unsigned char>& part, std::string_view part_name,
              XmlHandler& handler);

}  // namespace orgtree
