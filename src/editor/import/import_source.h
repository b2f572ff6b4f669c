#pragma once
// What an import reads: the lines of a staff list, each cut into its fields
// (Windows-1251 texts, field A first), from the text of the page's memo, a
// text or CSV file, or the first sheet of a spreadsheet.
#include <string>
#include <string_view>
#include <vector>

namespace orgtree {

struct ImportLine {
  int LineNumber = 0;               // in the file or memo, from 1
  std::vector<std::string> Fields;  // A, B, …; missing fields are absent
  // Columns (A = 0) whose value the file does not hold: a LibreOffice .xls
  // formula whose result was not stored. Their field is empty, and the
  // import leaves what it would write from them unchanged.
  std::vector<int> Unread{};
};

struct ImportSource {
  bool FromSheet = false;  // a spreadsheet: columns A..L, the header rule applies
  std::vector<ImportLine> Lines;
};

// Text (Windows-1251) cut into lines (CR LF or LF) and the lines into fields
// at separator; a field in double quotes may hold the separator, doubled
// quotes and line ends (the line then numbers the record's first line). A
// line without double quotes splits exactly as SplitFirst splits it. Quotes
// need a separator of one byte; with a longer one (or none) every line is
// split by SplitFirst alone. Every line is there, empty ones as one empty
// field.
ImportSource ParseImportText(std::string_view text, std::string_view separator);

// A text or CSV file's contents in Windows-1251, whether the file is in
// Windows-1251 or UTF-8 (with or without a byte-order mark), decided by the
// content. Raises FileError, or EncodingError naming the line of a character
// Windows-1251 cannot hold.
std::string ReadImportTextFile(const std::string& path);

// True for the extensions read as spreadsheets (.xls, .xlsx, .ods).
bool IsSpreadsheetFile(const std::string& path);

// The first sheet of a .xls, .xlsx or .ods file: rows 1 to the last used
// row, each with the 12 columns A..L, each cell as the spreadsheet displays
// it (cell_text.h). Read in a child process, so that a library that aborts
// on a damaged file ends only the child. Raises FileError when the file
// cannot be read, EncodingError naming the row and column of a cell that
// Windows-1251 cannot hold.
ImportSource ReadSpreadsheet(const std::string& path);

}  // namespace orgtree
