#pragma once
// A number as a spreadsheet shows it under a number format code, in the
// code's own notation (Excel's, which .xlsx and .xls store): "." the
// decimal point and "," the thousands separator, month and day names in
// English. Covers sections (positive;negative;zero), digit placeholders
// (0 # ?) with literals between them, decimals, thousands and scaling
// commas, percent, exponents, quoted and escaped text, [$..-..] currency,
// and dates and times (elapsed [h] [m] [s] too). A fraction code, or a
// value that is not finite, shows as General does.
#include <cstddef>
#include <string>
#include <string_view>

#include "readers/cell_text.h"

namespace orgtree {

// UTF-8 (a code's literal text may be any language).
std::string FormatNumber(double value, std::string_view code, DateCell origin);

// The code of one of Excel's built-in number formats, which a workbook
// need not spell out; the system's short date dd.mm.yyyy for those the
// locale decides; "General" for ids it does not know.
std::string BuiltInFormatCode(std::size_t id);

}  // namespace orgtree
