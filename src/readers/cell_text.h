#pragma once
// The displayed text of one spreadsheet cell, shared by every sheet reader:
// each reader says what a cell holds, this unit says how the sheet shows it.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "readers/import_source.h"

namespace orgtree {

// The columns a sheet row gives: A..L.
inline constexpr int kSheetColumns = 12;

struct TextCell {
  std::string Utf8;  // as stored
};
struct DateCell {
  int Year, Month, Day;
};
// The day a serial day number 0 stands for in Excel's and LibreOffice's
// default reckoning.
inline constexpr DateCell kExcelOrigin{1899, 12, 30};
struct NumberCell {
  NumberCell(double value, std::string format = {}, DateCell origin = kExcelOrigin)
      : Value(value), Format(std::move(format)), Origin(origin) {}
  double Value;
  std::string Format;  // the number format code (UTF-8); empty for General
  DateCell Origin;     // of serial day numbers, for a date format
};
struct BoolCell {
  bool Value;
};
// A formula whose result the file does not hold (LibreOffice's .xls keeps
// no text result): shown as empty, marked unread in its line.
struct UnstoredCell {};
using CellValue =
    std::variant<std::monostate, TextCell, NumberCell, BoolCell, DateCell, UnstoredCell>;

// Windows-1251, blanks and control characters cut off both ends; a number
// as its format shows it (number_format.h). Raises EncodingError for a text
// that Windows-1251 cannot hold.
std::string CellText(const CellValue& cell);

// A whole number without decimal point or exponent; any other number in the
// shortest form that reads back to the same value.
std::string NumberText(double value);

// The calendar day of a serial day number counted from origin (fractions are
// the time of day); none outside the years 1..9999.
std::optional<DateCell> DateFromSerial(double serial, DateCell origin);

// A number written in full by the file ("3.25", "1E+020"); none for any
// other text.
std::optional<double> NumberFromText(std::string_view text);

// The day of "yyyy-mm-dd", optionally followed by "T" and a time of day;
// none for any other text or a day no calendar has.
std::optional<DateCell> DateFromIso(std::string_view text);

// Whether a number format code shows a date (a day or year token outside
// quoted text, escapes and brackets, in its first section).
bool IsDateFormat(std::string_view code);

// Whether one of Excel's built-in number formats (ids below 164), which a
// workbook need not spell out, shows a date.
bool IsBuiltInDateFormat(std::size_t id);

// One sheet row as an import line of kSheetColumns fields, unstored cells
// listed in Unread; an EncodingError is raised again naming the row and the
// column.
ImportLine SheetLine(int row_number, const std::vector<CellValue>& cells);

}  // namespace orgtree
