// .xls through FreeXL: it gives each cell typed (dates as "yyyy-mm-dd");
// formula results and booleans come from a scan of its own.
#include <freexl.h>

#include <algorithm>
#include <charconv>

#include "readers/cell_text.h"
#include "readers/ole_guard.h"
#include "readers/sheet_readers.h"
#include "readers/xls_results.h"
#include "support/file_io.h"

namespace orgtree {

namespace {

class XlsWorkbook {
 public:
  explicit XlsWorkbook(const std::string& path) : path_(path) {
    const int rc = freexl_open(path.c_str(), &handle_);
    if (rc != FREEXL_OK) {
      handle_ = nullptr;  // FreeXL has freed what it opened
      throw SheetFileError(path, "FreeXL error " + std::to_string(rc));
    }
  }
  ~XlsWorkbook() {
    if (handle_ != nullptr) freexl_close(handle_);
  }
  XlsWorkbook(const XlsWorkbook&) = delete;
  XlsWorkbook& operator=(const XlsWorkbook&) = delete;

  void Check(int rc) const {
    if (rc != FREEXL_OK) throw SheetFileError(path_, "FreeXL error " + std::to_string(rc));
  }
  const void* Handle() const { return handle_; }

 private:
  std::string path_;
  const void* handle_ = nullptr;
};

// "yyyy-mm-dd" at the start of FreeXL's date and date-time texts.
CellValue DateOf(const char* text) {
  const std::string_view s(text ? text : "");
  int y = 0, m = 0, d = 0;
  if (s.size() >= 10 && s[4] == '-' && s[7] == '-' &&
      std::from_chars(s.data(), s.data() + 4, y).ptr == s.data() + 4 &&
      std::from_chars(s.data() + 5, s.data() + 7, m).ptr == s.data() + 7 &&
      std::from_chars(s.data() + 8, s.data() + 10, d).ptr == s.data() + 10)
    return DateCell{y, m, d};
  return TextCell{std::string(s)};
}

CellValue ValueOf(const FreeXL_CellValue& v) {
  switch (v.type) {
    case FREEXL_CELL_INT:
      return NumberCell{static_cast<double>(v.value.int_value)};
    case FREEXL_CELL_DOUBLE:
      return NumberCell{v.value.double_value};
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_TIME:
      return TextCell{v.value.text_value ? v.value.text_value : ""};
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
      return DateOf(v.value.text_value);
    default:
      return std::monostate{};
  }
}

// The scan's value where FreeXL has none or only 0/1, FreeXL's otherwise.
CellValue CellAt(const XlsWorkbook& book, const XlsCellMap& results, unsigned row, int column) {
  const auto result = results.find({row, static_cast<unsigned>(column)});
  if (result != results.end()) return result->second;
  FreeXL_CellValue v{};
  book.Check(freexl_get_cell_value(book.Handle(), row, static_cast<unsigned short>(column), &v));
  return ValueOf(v);
}

}  // namespace

ImportSource ReadXlsSheet(const std::string& path) {
  // Also the system's own reason for a file that is missing or unreadable.
  const std::string bytes = ReadWholeFile(path);
  if (!OleDirectoryNamesWithin(bytes))
    throw SheetFileError(path, "damaged compound-file directory");
  const XlsCellMap results = XlsResultCells(bytes);
  XlsWorkbook book(path);
  book.Check(freexl_select_active_worksheet(book.Handle(), 0));
  unsigned int rows = 0;
  unsigned short columns = 0;
  book.Check(freexl_worksheet_dimensions(book.Handle(), &rows, &columns));
  ImportSource source{true, {}};
  const int used_columns = std::min<int>(columns, kSheetColumns);
  std::vector<CellValue> cells(kSheetColumns);
  for (unsigned int r = 0; r < rows; ++r) {
    for (int c = 0; c < used_columns; ++c) cells[c] = CellAt(book, results, r, c);
    source.Lines.push_back(SheetLine(static_cast<int>(r) + 1, cells));
  }
  return source;
}

}  // namespace orgtree
