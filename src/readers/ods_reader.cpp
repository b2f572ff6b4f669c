// .ods read straight from the archive's content.xml, unpacked by orcus's zip
// reader and parsed by expat: an ODS cell names its own type and keeps its
// displayed value, so no styles or formula engine are needed to show it as
// the sheet does: its paragraphs hold what the sheet shows.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "readers/cell_text.h"
#include "readers/sheet_lines.h"
#include "readers/sheet_readers.h"
#include "readers/xml_parse.h"
#include "readers/zip_guard.h"
#include "readers/zip_parts.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree {

namespace {

// Repeats beyond the largest sheet are not rows anyone typed.
constexpr std::int64_t kMaxRepeat = kMaxSheetRows;
// A sheet shows text:s's count, but a hostile file could ask for billions.
constexpr std::int64_t kMaxSpaces = 1024;

constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";

// A repeat count: 1 when missing or not a positive number.
std::int64_t RepeatOf(std::string_view text) {
  std::int64_t n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 1) return 1;
  return std::min(n, kMaxRepeat);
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
  bool Any() const { return paragraphs_ > 0; }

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

// A number, a date or a time shows as its paragraphs say, which hold it as
// its number format shows it (leading zeros, decimals, percent, the date's
// own form); the value stands in only where a writer left them out.
CellValue ValueOf(const CellAttributes& a, const std::string& shown, bool hasShown) {
  const std::string_view type = a.Type;
  if (type.empty()) return std::monostate{};
  const bool formatted =
      type == "float" || type == "percentage" || type == "currency" || type == "date";
  if (formatted && hasShown) return TextCell{shown};
  if (type == "float" || type == "percentage" || type == "currency") {
    if (const auto v = NumberFromText(a.Value)) return NumberCell{*v};
  } else if (type == "date") {
    if (const auto d = DateFromIso(a.DateValue)) return *d;
  } else if (type == "boolean") {
    if (a.BooleanValue == "true") return BoolCell{true};
    if (a.BooleanValue == "false") return BoolCell{false};
  } else if (type == "string" && a.HasStringValue) {
    return TextCell{a.StringValue};  // a formula's text result
  }
  return TextCell{shown};  // a time, or a value the file spells oddly: as shown
}

// Rows of the first table, rows 1 to the last with a value in any column.
class ContentHandler : public XmlHandler {
 public:
  void StartElement(const XML_Char* name, const XML_Char** attributes) override {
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

  void EndElement(const XML_Char* name) override {
    if (depth_ == paragraph_depth_) paragraph_depth_ = 0;
    if (depth_ == cell_depth_) EndCell();
    if (depth_ == row_depth_) EndRow();
    if (NameOf(name).Is(kTableNs, "table")) --open_tables_;
    if (depth_ == first_table_depth_) first_table_depth_ = -1;
    --depth_;
  }

  void Characters(std::string_view s) override {
    if (paragraph_depth_ != 0) text_.Characters(s);
  }

  ImportSource Finish() { return lines_.Finish(); }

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
    const CellValue value = ValueOf(cell_, text_.Text(), text_.Any());
    const std::int64_t repeat = cell_.Repeat;
    if (!std::holds_alternative<std::monostate>(value)) row_has_value_ = true;
    for (std::int64_t c = column_; c < std::min<std::int64_t>(column_ + repeat, kSheetColumns); ++c)
      cells_[static_cast<std::size_t>(c)] = value;
    column_ = std::min(column_ + repeat, kMaxRepeat);
    cell_depth_ = 0;
  }

  void EndRow() {
    row_depth_ = 0;
    if (row_has_value_) {
      lines_.Add(cells_, row_repeat_);
    } else {
      lines_.SkipEmpty(row_repeat_);
    }
  }

  CellAttributes cell_;
  CellParagraphs text_;
  std::vector<CellValue> cells_;
  SheetLines lines_;
  int depth_ = 0, open_tables_ = 0, first_table_depth_ = 0;
  int row_depth_ = 0, cell_depth_ = 0, paragraph_depth_ = 0;
  std::int64_t row_repeat_ = 1, column_ = 0;
  bool row_has_value_ = false;
};

}  // namespace

ImportSource ReadOdsSheet(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  if (!ZipEntriesWithin(bytes, kMaxZipEntrySize)) throw SheetFileError(path, "zip entry too large");
  try {
    ZipParts parts(bytes);
    ContentHandler handler;
    ParseXml(parts.Require("content.xml"), "content.xml", handler);
    return handler.Finish();
  } catch (const EncodingError&) {
    throw;
  } catch (const TooManyRows& e) {
    throw FileError(FileNameText(path) + ": " + e.what());
  } catch (const std::exception& e) {
    throw SheetFileError(path, e.what());
  }
}

}  // namespace orgtree
