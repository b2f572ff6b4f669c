#pragma once
// What an import reads: the lines of a staff list, each cut into its fields
// (Windows-1251 texts, field A first), from the text of the page's memo, a
// text or CSV file, or the first sheet of a spreadsheet.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orgtree {

// What a staff list may hold, far beyond any organisation's and within what
// a workstation holds: a file beyond them is refused before anything is
// written. Rows count as the sheet has them (repeated rows and the empty
// rows between used ones each count); bytes are the text's.
inline constexpr int kMaxImportRows = 200000;
inline constexpr std::size_t kMaxLineBytes = 65536;
inline constexpr std::size_t kMaxTextBytes = std::size_t{128} << 20;

struct ImportLine {
  ImportLine() = default;
  ImportLine(int lineNumber, std::vector<std::string> fields, std::string refused = {})
      : LineNumber(lineNumber), Fields(std::move(fields)), Refused(std::move(refused)) {}

  int LineNumber = 0;               // in the file or memo, from 1
  std::vector<std::string> Fields;  // A, B, …; missing fields are absent
  // Columns (A = 0) whose value the file does not hold: a LibreOffice .xls
  // formula whose result was not stored. Their field is empty, and the
  // import leaves what it would write from them unchanged.
  std::vector<int> Unread{};
  // Why the line cannot be read (a quote never closed); empty when it can.
  // Such a line is reported not imported, its Fields as SplitFirst cuts it.
  std::string Refused;
};

// How a text file is written, so that what is written back for it (the rows
// not imported) reads as it does.
enum class TextEncoding { Windows1251, Utf8, Utf8WithMark, Utf16Le, Utf16Be };
struct TextFormat {
  TextEncoding Encoding = TextEncoding::Windows1251;
  bool CrLf = true;      // CR LF line ends, else LF
  char Separator = ';';  // the separator the lines were cut at
};

struct ImportSource {
  ImportSource() = default;
  ImportSource(bool fromSheet, std::vector<ImportLine> lines, TextFormat format = {})
      : FromSheet(fromSheet), Lines(std::move(lines)), Format(format) {}

  bool FromSheet = false;  // a spreadsheet: columns A..L, the header rule applies
  std::vector<ImportLine> Lines;
  // A text file's own; a sheet's rows are written back as UTF-8 with a mark.
  TextFormat Format;
};

// Text (Windows-1251) cut into lines (CR LF or LF) and the lines into fields
// at separator (text_reader.h says how quotes are read). Every line is
// there, empty ones as one empty field. Raises FileError for a line longer
// than kMaxLineBytes.
ImportSource ParseImportText(std::string_view text, std::string_view separator);

// A text or CSV file read as a stream and cut as ParseImportText cuts, in
// Windows-1251 whether the file is in Windows-1251, UTF-8 (with or without a
// byte-order mark) or UTF-16 with a mark (text_lines.h says how it is
// decided and what is refused). Raises FileError, or EncodingError naming
// the line of a character Windows-1251 cannot hold.
ImportSource ReadImportTextFile(const std::string& path, std::string_view separator);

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
