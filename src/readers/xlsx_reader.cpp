// .xlsx read straight from the archive's parts, unpacked by orcus's zip
// reader and parsed by expat: the workbook names its first sheet's part, the
// sheet holds each cell's stored value (a formula's cached result among
// them), and the styles give each number its format.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "readers/cell_text.h"
#include "readers/number_format.h"
#include "readers/sheet_lines.h"
#include "readers/sheet_readers.h"
#include "readers/xml_parse.h"
#include "readers/zip_guard.h"
#include "readers/zip_parts.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree {

namespace {

// The widest sheet the format allows.
constexpr std::int64_t kMaxSheetColumns = 16384;
// Far beyond any staff list (which has thousands); a hostile file of empty
// cells or strings must not grow past what a workstation can hold.
constexpr std::size_t kMaxSheetCells = 1u << 22;
constexpr std::size_t kMaxSharedStrings = 1u << 22;
constexpr std::size_t kMaxCellFormats = 1u << 20;
constexpr std::size_t kMaxRelationships = 1u << 16;

constexpr DateCell kOrigin1900{1899, 12, 30}, kOrigin1904{1904, 1, 1};

// An attribute by its local name; empty when the element has none.
std::string_view Attribute(const XML_Char** a, std::string_view local) {
  for (; a[0] != nullptr; a += 2)
    if (NameOf(a[0]).Local == local) return a[1];
  return {};
}

// The relationship id of a workbook's sheet is the one attribute "id" in a
// namespace (the relationships one, transitional or strict).
std::string_view RelationshipId(const XML_Char** a) {
  for (; a[0] != nullptr; a += 2) {
    const XmlName n = NameOf(a[0]);
    if (n.Local == "id" && !n.Ns.empty()) return a[1];
  }
  return {};
}

std::optional<std::uint64_t> Unsigned(std::string_view text) {
  std::uint64_t n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
    return std::nullopt;
  return n;
}

void AppendCapped(std::string& to, std::string_view s) {
  if (s.size() > kMaxCellText - std::min(to.size(), kMaxCellText))
    throw std::length_error("cell text too long");
  to += s;
}

// A handler that counts depth and knows each element only by its local
// name: writers differ in prefixes, and strict files in namespaces.
class PartHandler : public XmlHandler {
 public:
  void StartElement(const XML_Char* name, const XML_Char** attributes) final {
    ++depth_;
    Start(NameOf(name).Local, attributes);
  }
  void EndElement(const XML_Char*) final {
    End();
    --depth_;
  }

 protected:
  virtual void Start(std::string_view local, const XML_Char** attributes) = 0;
  virtual void End() {}
  void Characters(std::string_view) override {}
  int depth_ = 0;
};

// ---- the workbook and its relationships --------------------------------------

struct Workbook {
  std::string FirstSheetId;  // empty: the workbook has no sheet
  DateCell Origin = kOrigin1900;
};

class WorkbookHandler : public PartHandler {
 public:
  Workbook Book;

 private:
  void Start(std::string_view local, const XML_Char** a) override {
    if (local == "workbookPr") {
      const std::string_view d1904 = Attribute(a, "date1904");
      if (d1904 == "1" || d1904 == "true") Book.Origin = kOrigin1904;
    } else if (local == "sheet" && !seen_sheet_) {
      seen_sheet_ = true;
      Book.FirstSheetId = RelationshipId(a);
      if (Book.FirstSheetId.empty()) throw std::runtime_error("sheet without r:id");
    }
  }
  bool seen_sheet_ = false;
};

struct Relationship {
  std::string Id, Type, Target;
  bool External = false;
};

class RelationshipsHandler : public PartHandler {
 public:
  std::vector<Relationship> All;

 private:
  void Start(std::string_view local, const XML_Char** a) override {
    if (local != "Relationship") return;
    if (All.size() >= kMaxRelationships) throw std::length_error("too many relationships");
    All.push_back({std::string(Attribute(a, "Id")), std::string(Attribute(a, "Type")),
                   std::string(Attribute(a, "Target")), Attribute(a, "TargetMode") == "External"});
  }
};

// A target relative to the workbook's folder, or from the archive's root.
std::string PartPath(std::string_view target) {
  std::vector<std::string_view> segments;
  std::string_view rest = target;
  if (!rest.empty() && rest.front() == '/') {
    rest.remove_prefix(1);
  } else {
    segments.push_back("xl");
  }
  while (!rest.empty()) {
    const std::size_t cut = std::min(rest.find('/'), rest.size());
    const std::string_view s = rest.substr(0, cut);
    rest.remove_prefix(std::min(cut + 1, rest.size()));
    if (s == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!s.empty() && s != ".") {
      segments.push_back(s);
    }
  }
  std::string path;
  for (std::string_view s : segments) (path.empty() ? path : path += '/') += s;
  return path;
}

std::string PartOf(const Relationship& r) {
  if (r.External) throw std::runtime_error("external part " + r.Target);
  return PartPath(r.Target);
}

std::string SheetPart(const std::vector<Relationship>& rels, std::string_view id) {
  for (const Relationship& r : rels)
    if (r.Id == id) return PartOf(r);
  throw std::runtime_error("no relationship " + std::string(id));
}

// The part of the relationship type ending in /name; none when there is none.
std::optional<std::string> PartOfType(const std::vector<Relationship>& rels,
                                      std::string_view name) {
  for (const Relationship& r : rels) {
    const std::string_view type = r.Type;
    if (type.size() > name.size() && type.ends_with(name) &&
        type[type.size() - name.size() - 1] == '/')
      return PartOf(r);
  }
  return std::nullopt;
}

// ---- styles ------------------------------------------------------------------

// The number format code of each cell format (a cell's s): a cell format
// names its number format by id; the workbook's own formats carry their
// code, the built-in ones need not. General is empty.
class StylesHandler : public PartHandler {
 public:
  std::vector<std::string> FormatCodes() const {
    std::vector<std::string> codes;
    codes.reserve(xf_formats_.size());
    for (std::uint64_t id : xf_formats_) {
      const auto own = codes_.find(id);
      std::string code = own != codes_.end() ? own->second : BuiltInFormatCode(id);
      codes.push_back(code == "General" ? std::string() : std::move(code));
    }
    return codes;
  }

 private:
  void Start(std::string_view local, const XML_Char** a) override {
    if (local == "cellXfs" && xfs_depth_ == 0) {
      xfs_depth_ = depth_;
    } else if (local == "xf" && xfs_depth_ != 0 && depth_ == xfs_depth_ + 1) {
      if (xf_formats_.size() >= kMaxCellFormats) throw std::length_error("too many cell formats");
      xf_formats_.push_back(Unsigned(Attribute(a, "numFmtId")).value_or(0));
    } else if (local == "numFmts" && fmts_depth_ == 0) {
      fmts_depth_ = depth_;
    } else if (local == "numFmt" && fmts_depth_ != 0 && depth_ == fmts_depth_ + 1) {
      const auto id = Unsigned(Attribute(a, "numFmtId"));
      const std::string_view code = Attribute(a, "formatCode");
      if (id && !code.empty() && codes_.size() < kMaxCellFormats) codes_[*id] = code;
    }
  }
  void End() override {
    if (depth_ == xfs_depth_) xfs_depth_ = 0;
    if (depth_ == fmts_depth_) fmts_depth_ = 0;
  }

  std::map<std::uint64_t, std::string> codes_;
  std::vector<std::uint64_t> xf_formats_;
  int xfs_depth_ = 0, fmts_depth_ = 0;  // in cellXfs, in numFmts (not a dxf's)
};

// ---- text: shared strings and inline strings ---------------------------------

// The text of a string item (si, or a cell's is): its t, or the t of each
// rich-text run joined; phonetic runs (rPh) are a reading aid, not shown.
class StringItem {
 public:
  void Start(std::string_view local, int depth) {
    if (rph_depth_ != 0 || t_depth_ != 0) return;
    if (local == "rPh") rph_depth_ = depth;
    if (local == "t") t_depth_ = depth;
  }
  void End(int depth) {
    if (depth == t_depth_) t_depth_ = 0;
    if (depth == rph_depth_) rph_depth_ = 0;
  }
  void Characters(std::string_view s) {
    if (t_depth_ != 0) AppendCapped(text_, s);
  }
  void Clear() { text_.clear(); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  int rph_depth_ = 0, t_depth_ = 0;
};

class SharedStringsHandler : public PartHandler {
 public:
  std::vector<std::string> Strings;

 private:
  void Start(std::string_view local, const XML_Char**) override {
    if (si_depth_ != 0) {
      item_.Start(local, depth_);
    } else if (local == "si") {
      if (Strings.size() >= kMaxSharedStrings) throw std::length_error("too many shared strings");
      si_depth_ = depth_;
      item_.Clear();
    }
  }
  void End() override {
    item_.End(depth_);
    if (depth_ != si_depth_) return;
    Strings.push_back(item_.Text());
    si_depth_ = 0;
  }
  void Characters(std::string_view s) override { item_.Characters(s); }

  StringItem item_;
  int si_depth_ = 0;
};

// ---- the sheet ---------------------------------------------------------------

struct SheetContext {
  std::vector<std::string> SharedStrings;
  std::vector<std::string> FormatCodes;  // by cell format
  DateCell Origin = kOrigin1900;
};

// What a cell's start tag and content say of it.
struct XlsxCell {
  std::string Type, Value;
  std::uint64_t Style = 0;
  bool HasValue = false;
};

// The column of a reference such as "AB12" (0 for A); none without letters.
std::optional<std::int64_t> ColumnOf(std::string_view reference) {
  std::int64_t column = 0;
  std::size_t i = 0;
  for (; i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z'; ++i) {
    column = column * 26 + (reference[i] - 'A' + 1);
    if (column > kMaxSheetColumns) throw std::runtime_error("cell reference out of range");
  }
  if (i == 0) return std::nullopt;
  return column - 1;
}

CellValue NumberValue(const XlsxCell& c, const SheetContext& sheet) {
  const auto v = NumberFromText(c.Value);
  if (!v) return TextCell{c.Value};  // a value the file spells oddly: as stored
  if (c.Style >= sheet.FormatCodes.size()) return NumberCell{*v};
  return NumberCell{*v, sheet.FormatCodes[c.Style], sheet.Origin};
}

CellValue SharedString(const XlsxCell& c, const SheetContext& sheet) {
  const auto i = Unsigned(c.Value);
  if (!i || *i >= sheet.SharedStrings.size())
    throw std::runtime_error("no shared string " + c.Value);
  return TextCell{sheet.SharedStrings[*i]};
}

// An error value, or a cell with no value, shows as empty.
CellValue ValueOf(const XlsxCell& c, const std::string& inline_text, const SheetContext& sheet) {
  const std::string_view type = c.Type;
  if (type == "inlineStr") return TextCell{inline_text};
  if (!c.HasValue || type == "e") return std::monostate{};
  if (type.empty() || type == "n") return NumberValue(c, sheet);
  if (type == "s") return SharedString(c, sheet);
  if (type == "b" && (c.Value == "1" || c.Value == "0")) return BoolCell{c.Value == "1"};
  if (type == "d") {
    if (const auto d = DateFromIso(c.Value)) return *d;
  }
  return TextCell{c.Value};  // a formula's text result (str), or as stored
}

// Rows of sheetData, rows 1 to the last with a value in any column; rows
// and cells by their reference, or by position when the file gives none.
class SheetHandler : public PartHandler {
 public:
  explicit SheetHandler(const SheetContext& sheet) : sheet_(sheet) {}
  ImportSource Finish() { return lines_.Finish(); }

 private:
  void Start(std::string_view local, const XML_Char** a) override {
    if (data_depth_ == 0) {
      if (local != "sheetData" || data_seen_) return;
      data_depth_ = depth_;
      data_seen_ = true;
    } else if (row_depth_ == 0) {
      if (local == "row") StartRow(Attribute(a, "r"));
    } else if (cell_depth_ == 0) {
      if (local == "c") StartCell(a);
    } else if (depth_ == cell_depth_ + 1) {
      if (local == "v") v_depth_ = depth_;
      if (local == "is") is_depth_ = depth_;
    } else if (is_depth_ != 0) {
      inline_.Start(local, depth_);
    }
  }

  void End() override {
    inline_.End(depth_);
    if (depth_ == v_depth_) v_depth_ = 0;
    if (depth_ == is_depth_) is_depth_ = 0;
    if (depth_ == cell_depth_) EndCell();
    if (depth_ == row_depth_) EndRow();
    if (depth_ == data_depth_) data_depth_ = 0;
  }

  void Characters(std::string_view s) override {
    if (v_depth_ != 0) {
      AppendCapped(cell_.Value, s);
      cell_.HasValue = true;
    }
    if (is_depth_ != 0) inline_.Characters(s);
  }

  void StartRow(std::string_view reference) {
    const std::int64_t row = reference.empty()
                                 ? last_row_ + 1
                                 : static_cast<std::int64_t>(Unsigned(reference).value_or(0));
    if (row <= last_row_) throw std::runtime_error("rows out of order");
    if (row > kMaxSheetRows) throw std::runtime_error("row out of range");
    row_depth_ = depth_;
    last_row_ = row;
    column_ = 0;
    row_has_value_ = false;
    cells_.assign(kSheetColumns, std::monostate{});
  }

  void StartCell(const XML_Char** a) {
    if (++cell_count_ > kMaxSheetCells) throw std::length_error("too many cells");
    cell_depth_ = depth_;
    column_ = ColumnOf(Attribute(a, "r")).value_or(column_);
    cell_ = XlsxCell{
        std::string(Attribute(a, "t")), {}, Unsigned(Attribute(a, "s")).value_or(0), false};
    inline_.Clear();
  }

  void EndCell() {
    const CellValue value = ValueOf(cell_, inline_.Text(), sheet_);
    if (!std::holds_alternative<std::monostate>(value)) {
      row_has_value_ = true;
      if (column_ < kSheetColumns) cells_[static_cast<std::size_t>(column_)] = value;
    }
    ++column_;
    cell_depth_ = 0;
  }

  void EndRow() {
    if (row_has_value_) {
      lines_.SkipEmpty(last_row_ - lines_.NextRow());
      lines_.Add(cells_, 1);
    }
    row_depth_ = 0;
  }

  const SheetContext& sheet_;
  SheetLines lines_;
  XlsxCell cell_;
  StringItem inline_;
  std::vector<CellValue> cells_;
  int data_depth_ = 0, row_depth_ = 0, cell_depth_ = 0, v_depth_ = 0, is_depth_ = 0;
  bool data_seen_ = false, row_has_value_ = false;
  std::int64_t last_row_ = 0, column_ = 0;
  std::size_t cell_count_ = 0;
};

// ---- the whole read ----------------------------------------------------------

template <typename Handler>
Handler Parsed(ZipParts& parts, const std::string& name, Handler handler) {
  ParseXml(parts.Require(name), name, handler);
  return handler;
}

SheetContext ContextOf(ZipParts& parts, const std::vector<Relationship>& rels, DateCell origin) {
  SheetContext sheet;
  sheet.Origin = origin;
  if (const auto part = PartOfType(rels, "sharedStrings"))
    sheet.SharedStrings = Parsed(parts, *part, SharedStringsHandler{}).Strings;
  if (const auto part = PartOfType(rels, "styles"))
    sheet.FormatCodes = Parsed(parts, *part, StylesHandler{}).FormatCodes();
  return sheet;
}

ImportSource FirstSheet(ZipParts& parts) {
  const Workbook book = Parsed(parts, "xl/workbook.xml", WorkbookHandler{}).Book;
  if (book.FirstSheetId.empty()) return ImportSource{true, {}};
  const std::vector<Relationship> rels =
      Parsed(parts, "xl/_rels/workbook.xml.rels", RelationshipsHandler{}).All;
  const std::string sheet_part = SheetPart(rels, book.FirstSheetId);
  const SheetContext sheet = ContextOf(parts, rels, book.Origin);
  return Parsed(parts, sheet_part, SheetHandler{sheet}).Finish();
}

}  // namespace

ImportSource ReadXlsxSheet(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  if (!ZipEntriesWithin(bytes, kMaxZipEntrySize)) throw SheetFileError(path, "zip entry too large");
  try {
    ZipParts parts(bytes);
    return FirstSheet(parts);
  } catch (const EncodingError&) {
    throw;
  } catch (const TooManyRows& e) {
    throw FileError(FileNameText(path) + ": " + e.what());
  } catch (const std::exception& e) {
    throw SheetFileError(path, e.what());
  }
}

}  // namespace orgtree
