#include "readers/cell_text.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include "readers/number_format.h"
#include "support/i18n.h"
#include "support/text.h"

namespace orgtree {

namespace {

bool IsBlankOrControl(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b <= 0x20 || b == 0x7F;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
  return s;
}

std::string TwoDigits(int n) {
  return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

std::string DateText(const DateCell& d) {
  std::string year = std::to_string(d.Year);
  year.insert(0, year.size() < 4 ? 4 - year.size() : 0, '0');
  return TwoDigits(d.Day) + "." + TwoDigits(d.Month) + "." + year;
}

// Beyond this a double has no fractional part left to show, and a sheet
// shows it with an exponent.
constexpr double kWholeLimit = 1e21;

std::string ToChars(double value, std::chars_format format) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, format);
  return std::string(buf, r.ptr);
}

struct Render {
  std::string operator()(std::monostate) const { return {}; }
  std::string operator()(UnstoredCell) const { return {}; }
  std::string operator()(const TextCell& t) const { return Utf8ToWin1251(Trimmed(t.Utf8)); }
  std::string operator()(const NumberCell& n) const {
    if (n.Format.empty()) return NumberText(n.Value);
    return Utf8ToWin1251(Trimmed(FormatNumber(n.Value, n.Format, n.Origin)));
  }
  std::string operator()(const BoolCell& b) const { return b.Value ? "TRUE" : "FALSE"; }
  std::string operator()(const DateCell& d) const { return DateText(d); }
};

char ColumnLetter(int column) { return static_cast<char>('A' + column); }

}  // namespace

std::string CellText(const CellValue& cell) { return std::visit(Render{}, cell); }

std::string NumberText(double value) {
  if (value == 0) return "0";  // never "-0"
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < kWholeLimit)
    return ToChars(value, std::chars_format::fixed);
  return ToChars(value, std::chars_format::general);
}

std::optional<DateCell> DateFromSerial(double serial, DateCell origin) {
  using namespace std::chrono;
  // Days beyond this range leave the years 1..9999 from any origin.
  if (!std::isfinite(serial) || std::fabs(serial) > 4e6) return std::nullopt;
  const year_month_day start{year{origin.Year}, month{static_cast<unsigned>(origin.Month)},
                             day{static_cast<unsigned>(origin.Day)}};
  if (!start.ok()) return std::nullopt;
  const year_month_day ymd{sys_days{start} + days{static_cast<long>(std::floor(serial))}};
  const int y = static_cast<int>(ymd.year());
  if (y < 1 || y > 9999) return std::nullopt;
  return DateCell{y, static_cast<int>(static_cast<unsigned>(ymd.month())),
                  static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

std::optional<double> NumberFromText(std::string_view text) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<DateCell> DateFromIso(std::string_view text) {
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

bool IsDateFormat(std::string_view code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == ';') return false;
    if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is shown or spaced as it is
    } else if (c == '"') {
      i = code.find('"', i + 1);
      if (i == std::string_view::npos) return false;
    } else if (c == '[') {
      i = code.find(']', i + 1);
      if (i == std::string_view::npos) return false;
    } else if (c == 'd' || c == 'D' || c == 'y' || c == 'Y') {
      return true;
    }
  }
  return false;
}

bool IsBuiltInDateFormat(std::size_t id) {
  return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

ImportLine SheetLine(int row_number, const std::vector<CellValue>& cells) {
  ImportLine line{row_number, std::vector<std::string>(kSheetColumns)};
  for (int c = 0; c < kSheetColumns && c < static_cast<int>(cells.size()); ++c) {
    if (std::holds_alternative<UnstoredCell>(cells[c])) line.Unread.push_back(c);
    try {
      line.Fields[c] = CellText(cells[c]);
    } catch (const EncodingError& e) {
      throw EncodingError(Tr("Ред") + " " + std::to_string(row_number) + ", " + Tr("колона") + " " +
                          ColumnLetter(c) + ": " + e.what());
    }
  }
  return line;
}

}  // namespace orgtree
