#pragma once
// What FreeXL leaves out of an .xls: it skips formula cells, gives the
// booleans and error values of BOOLERR records all as 0 or 1, and numbers
// without their number format. This scan of the first sheet's BIFF8
// records gives those cells as the sheet shows them.
#include <map>
#include <string_view>
#include <utility>

#include "readers/cell_text.h"

namespace orgtree {

// (row, column) from 0, columns A..L only.
using XlsCellMap = std::map<std::pair<unsigned, unsigned>, CellValue>;

// Each formula's cached result (a number with its cell's number format, a
// text, a boolean; an error as an empty cell; UnstoredCell for a formula
// whose result the file does not hold), each BOOLERR cell and each number
// cell (NUMBER, RK, MULRK) with its number format,
// from the workbook stream of an .xls file; empty for a file in an older
// BIFF version or one it cannot follow.
XlsCellMap XlsResultCells(std::string_view file);

}  // namespace orgtree
