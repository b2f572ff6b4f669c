/*
 * Turns a number into the text a spreadsheet shows for it under a format code. FormatNumber splits
 * the code into sections, picks one by the value's sign, breaks it into tokens and passes these to
 * DateText if a date token is among them, otherwise to NumberTextOf. The number path works on a
 * magnitude, and the minus sign is put in front at the very end. Values or codes that cannot be
 * rendered this way fall back to NumberText, the General form. Calls share no state beyond
 * constant name tables.
 */
#include "readers/number_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace orgtree {

namespace {

// ---- the code as tokens -------------------------------------------------------

enum class Kind {
  kLiteral,
  kDigit,     // 0 # ?
  kPoint,     // .
  kComma,     // , (thousands or scaling)
  kPercent,   // %
  kExponent,  // E+ E- (Text: the sign)
  kSlash,     // / (a fraction in a number, a literal in a date)
  kText,      // @
  kYear,
  // Both are spelled m, so the tokenizer cannot tell them apart; MarkMinutes settles it later from
  // the neighbouring date tokens.
  kMonthOrMinute,
  kDay,
  kHour,
  kSecond,
  kAmPm,     // Text: "AM/PM" or "A/P" as written
  kElapsed,  // [h] [m] [s]: Text the letter, Width the run
};

// Text stays empty for runs of y, m, d, h and s, where Width carries the meaning instead.
struct Token {
  Kind What;
  std::string Text;
  int Width = 1;  // the length of a date token's run
  // Set by MarkMinutes and read only for kMonthOrMinute; until that has run, an m counts as a
  // month.
  bool Minute = false;
};

// Points and slashes are left out because numbers use them too; one token of these kinds is enough
// to send a whole section to DateText.
bool IsDateKind(Kind k) {
  return k == Kind::kYear || k == Kind::kMonthOrMinute || k == Kind::kDay || k == Kind::kHour ||
         k == Kind::kSecond || k == Kind::kAmPm || k == Kind::kElapsed;
}

// ASCII only, whatever the locale, so the bytes of a UTF-8 sequence pass through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != Lower(prefix[i])) return false;
  return true;
}

// The part of a bracket that shows: a currency symbol ([$€-407] gives €);
// colours, conditions and locales show nothing.
void Bracket(std::string_view inside, std::vector<Token>& out) {
  if (!inside.empty() && inside[0] == '$') {
    // With no '-' the count comes from npos and substr clamps it, so the rest of the bracket is
    // the symbol. In "$-409" the '-' is at 1, the count is 0 and nothing shows.
    const std::string_view symbol = inside.substr(1, inside.find('-') - 1);
    if (!symbol.empty()) out.push_back({Kind::kLiteral, std::string(symbol)});
    return;
  }
  const char c = inside.empty() ? '\0' : Lower(inside[0]);
  // The whole bracket must repeat one letter: [hh] is an elapsed hour of width 2, while [Magenta]
  // starts with m but fails the test and shows nothing.
  if ((c == 'h' || c == 'm' || c == 's') &&
      std::all_of(inside.begin(), inside.end(), [c](char x) { return Lower(x) == c; }))
    out.push_back({Kind::kElapsed, std::string(1, c), static_cast<int>(inside.size())});
}

std::vector<Token> Tokens(std::string_view code) {
  std::vector<Token> out;
  for (std::size_t i = 0; i < code.size();) {
    const char c = code[i];
    const char l = Lower(c);
    // Measures the run of one letter in either case and also moves i past it, so the caller must
    // not advance i again.
    auto run = [&](char letter) {
      std::size_t n = 0;
      while (i + n < code.size() && Lower(code[i + n]) == letter) ++n;
      i += n;
      return static_cast<int>(n);
    };
    if (c == '"') {
      // An unclosed quote runs to the end of the code. In that case i ends up one past the size,
      // which the loop's < test still stops.
      const std::size_t end = std::min(code.find('"', i + 1), code.size());
      out.push_back({Kind::kLiteral, std::string(code.substr(i + 1, end - i - 1))});
      i = end + 1;
    } else if (c == '\\' && i + 1 < code.size()) {
      out.push_back({Kind::kLiteral, std::string(1, code[i + 1])});
      i += 2;
    } else if (c == '_' && i + 1 < code.size()) {
      // The code asks for a gap as wide as the next character; plain text can only give one blank,
      // and that character itself is dropped.
      out.push_back({Kind::kLiteral, " "});
      i += 2;
    } else if (c == '*' && i + 1 < code.size()) {
      i += 2;  // a fill to the column's width: nothing in a cell's text
    } else if (c == '[') {
      const std::size_t end = std::min(code.find(']', i + 1), code.size());
      Bracket(code.substr(i + 1, end - i - 1), out);
      i = end + 1;
    } else if (c == '0' || c == '#' || c == '?') {
      out.push_back({Kind::kDigit, std::string(1, c)});
      ++i;
    } else if (c == '.') {
      out.push_back({Kind::kPoint, "."});
      ++i;
    } else if (c == ',') {
      out.push_back({Kind::kComma, ","});
      ++i;
    } else if (c == '%') {
      out.push_back({Kind::kPercent, "%"});
      ++i;
    } else if (l == 'e' && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
      out.push_back({Kind::kExponent, std::string(1, code[i + 1])});
      i += 2;
    } else if (c == '/') {
      out.push_back({Kind::kSlash, "/"});
      ++i;
    } else if (c == '@') {
      out.push_back({Kind::kText, "@"});
      ++i;
    } else if (StartsWithNoCase(code.substr(i), "am/pm") ||
               StartsWithNoCase(code.substr(i), "a/p")) {
      // Taken whole, so that the m's are not read as months nor the slash as a fraction. The
      // length of the kept text later tells AM/PM from A/P.
      const std::size_t n = StartsWithNoCase(code.substr(i), "am/pm") ? 5 : 3;
      out.push_back({Kind::kAmPm, std::string(code.substr(i, n))});
      i += n;
    } else if (l == 'y' || l == 'd' || l == 'h' || l == 's' || l == 'm') {
      const Kind k = l == 'y'   ? Kind::kYear
                     : l == 'd' ? Kind::kDay
                     : l == 'h' ? Kind::kHour
                     : l == 's' ? Kind::kSecond
                                : Kind::kMonthOrMinute;
      const int n = run(l);
      out.push_back({k, {}, n});
    } else {
      // Any other character shows as it is; a UTF-8 sequence stays whole.
      std::size_t n = 1;
      while (i + n < code.size() && (static_cast<unsigned char>(code[i + n]) & 0xC0) == 0x80) ++n;
      out.push_back({Kind::kLiteral, std::string(code.substr(i, n))});
      i += n;
    }
  }
  return out;
}

// The sections of a code, split at ; outside quotes, escapes and brackets.
std::vector<std::string_view> Sections(std::string_view code) {
  // The tail after the last ; is added unconditionally, so the result has at least one section,
  // even for an empty code. The views point into code, which must outlive them.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '"' || c == '[') {
      // Lands on the closing character, which the loop's own step then passes; without a closer
      // the rest of the code belongs to the current section.
      i = std::min(code.find(c == '"' ? '"' : ']', i + 1), code.size());
    } else if (c == ';') {
      out.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(code.substr(start));
  return out;
}

std::size_t FindGeneral(std::string_view section) {
  // Adding 7 on the left avoids size() - 7, which is unsigned and would wrap for a section shorter
  // than the word.
  for (std::size_t i = 0; i + 7 <= section.size(); ++i)
    if (StartsWithNoCase(section.substr(i), "general")) return i;
  return std::string_view::npos;
}

// The text a section's literals show.
std::string LiteralText(std::string_view section) {
  std::string out;
  for (const Token& t : Tokens(section))
    if (t.What == Kind::kLiteral) out += t.Text;
  return out;
}

// A lone % or @ counts as well, so a true result does not yet mean there is a place for digits;
// FormatNumber checks that separately.
bool HasPlaceholders(const std::vector<Token>& tokens) {
  return std::any_of(tokens.begin(), tokens.end(),
                     [](const Token& t) { return t.What != Kind::kLiteral; });
}

// ---- dates and times -------------------------------------------------------------

constexpr std::array<const char*, 12> kMonths = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

// Widens but never cuts: 7 at width 2 gives 07, and 2024 at width 2 stays 2024. Zeros would land
// before a minus sign, so n should not be negative.
std::string Padded(long long n, int width) {
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return s;
}

// m and mm are minutes after an hour or before a second.
void MarkMinutes(std::vector<Token>& tokens) {
  // Index of the last date token seen, or -1. Colons, blanks and other separators do not update
  // it, so in h:mm the m still finds its h.
  int previous = -1;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!IsDateKind(tokens[i].What)) continue;
    // Runs of three or more are month names whatever stands beside them.
    if (tokens[i].What == Kind::kMonthOrMinute && tokens[i].Width <= 2) {
      bool minute = previous >= 0 &&
                    (tokens[previous].What == Kind::kHour ||
                     (tokens[previous].What == Kind::kElapsed && tokens[previous].Text == "h"));
      // Only the next date token decides, hence the break: in mm:ss the m is a minute, while in
      // d/m/yy h:mm the first m meets a year and stays a month.
      for (std::size_t j = i + 1; j < tokens.size() && !minute; ++j) {
        if (!IsDateKind(tokens[j].What)) continue;
        minute = tokens[j].What == Kind::kSecond ||
                 (tokens[j].What == Kind::kElapsed && tokens[j].Text == "s");
        break;
      }
      tokens[i].Minute = minute;
    }
    previous = static_cast<int>(i);
  }
}

struct Moment {
  DateCell Day{};
  long long Seconds = 0;  // of the day
  double Fraction = 0;    // of the second, rounded to the shown digits
  double Total = 0;       // seconds since the origin, for elapsed times
};

// Takes the tokens by value because MarkMinutes writes to them. An empty result means the serial
// has no calendar day, and FormatNumber then shows the plain number.
std::string DateText(std::vector<Token> tokens, double serial, DateCell origin) {
  MarkMinutes(tokens);
  // Decimals of a second: the 0s after a point that follows the seconds.
  int decimals = 0;
  for (std::size_t i = 1; i + 1 < tokens.size(); ++i)
    if (tokens[i].What == Kind::kPoint &&
        (tokens[i - 1].What == Kind::kSecond || tokens[i - 1].What == Kind::kElapsed))
      for (std::size_t j = i + 1; j < tokens.size() && tokens[j].Text == "0"; ++j) ++decimals;
  const double scale = std::pow(10.0, decimals);
  // Rounding comes before the split into day and time so that a carry reaches every field. Serial
  // 1.999999 is 172799.9136 seconds; without decimals it becomes 172800, which is midnight of day
  // 2 and not 23:59:59 of day 1.
  const double total = std::round(serial * 86400.0 * scale) / scale;
  const double days = std::floor(total / 86400.0);
  const auto day = DateFromSerial(days, origin);
  if (!day) return {};
  Moment t;
  t.Day = *day;
  const double inDay = total - days * 86400.0;
  t.Seconds = static_cast<long long>(std::floor(inDay));
  t.Fraction = inDay - static_cast<double>(t.Seconds);
  t.Total = total;
  // The marker usually follows the hour it governs, so the whole section is searched before
  // anything is written.
  const bool twelve = std::any_of(tokens.begin(), tokens.end(),
                                  [](const Token& k) { return k.What == Kind::kAmPm; });
  const long long hour = t.Seconds / 3600, minute = t.Seconds / 60 % 60, second = t.Seconds % 60;
  // The weekday of a serial day: 1899-12-30 was a Saturday.
  const long long weekday = ((static_cast<long long>(days) % 7) + 7 + 6) % 7;
  std::string out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& k = tokens[i];
    const int w = k.Width;
    switch (k.What) {
      case Kind::kYear:
        // One or two y's give two digits, 2024 as 24; longer runs give the full year.
        out += w <= 2 ? Padded(t.Day.Year % 100, 2) : Padded(t.Day.Year, 4);
        break;
      case Kind::kMonthOrMinute:
        if (k.Minute) {
          out += Padded(minute, w);
        } else if (w <= 2) {
          out += Padded(t.Day.Month, w);
        } else {
          const std::string name = kMonths[t.Day.Month - 1];
          // Three letters give Jan, five give J, and any other length above two gives the full
          // name.
          out += w == 3 ? name.substr(0, 3) : w == 5 ? name.substr(0, 1) : name;
        }
        break;
      case Kind::kDay:
        if (w <= 2) {
          out += Padded(t.Day.Day, w);
        } else {
          const std::string name = kWeekdays[weekday];
          out += w == 3 ? name.substr(0, 3) : name;
        }
        break;
      case Kind::kHour:
        // On the twelve-hour clock 0 shows as 12 and 13 as 1. A run longer than two pads no
        // further than two digits.
        out += Padded(twelve ? (hour % 12 == 0 ? 12 : hour % 12) : hour, std::min(w, 2));
        break;
      case Kind::kSecond:
        out += Padded(second, std::min(w, 2));
        break;
      case Kind::kElapsed: {
        const double unit = k.Text == "h" ? 3600 : k.Text == "m" ? 60 : 1;
        // Counts from the origin and not from midnight: serial 1.5 is 129600 seconds, so [h] shows
        // 36.
        out += Padded(static_cast<long long>(std::floor(t.Total / unit)), w);
        break;
      }
      case Kind::kAmPm: {
        const bool pm = hour >= 12;
        if (k.Text.size() == 5) {
          out += pm ? "PM" : "AM";
        } else {
          const char letter = pm ? 'P' : 'A';
          out += (k.Text[0] == 'a' || k.Text[0] == 'p') ? Lower(letter) : letter;
        }
        break;
      }
      case Kind::kPoint:
        if (decimals > 0 && i > 0 &&
            (tokens[i - 1].What == Kind::kSecond || tokens[i - 1].What == Kind::kElapsed)) {
          // Rounded and not truncated, since the subtraction can leave 0.3 a hair short. The total
          // already has this many places, so the result cannot reach the next whole second.
          const std::string digits =
              Padded(static_cast<long long>(std::llround(t.Fraction * scale)), decimals);
          out += "." + digits;
          // Skips the 0 tokens just written as decimals; they would otherwise appear again as
          // literal zeros.
          i += decimals;
        } else {
          out += ".";
        }
        break;
      case Kind::kDigit:
      case Kind::kComma:
      case Kind::kPercent:
      case Kind::kExponent:
      case Kind::kSlash:
      case Kind::kText:
      case Kind::kLiteral:
        out += k.Text;
        break;
    }
  }
  return out;
}

// ---- numbers ---------------------------------------------------------------------

// The digits of value rounded to decimals places, as a spreadsheet rounds:
// to 15 significant digits first, then half away from zero.
void Rounded(double value, int decimals, std::string& whole, std::string& fraction) {
  char buf[64];
  // Fourteen places after the first digit make fifteen significant ones, which hides binary noise:
  // 1.005 is stored slightly low but yields 1.00500..., so two places give 1.01. The text is at
  // most 22 characters long and fits the buffer.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  const std::string_view s(buf, r.ptr - buf);
  std::string digits;
  for (char c : s.substr(0, s.find('e')))
    if (c != '.') digits += c;
  int exponent = 0;
  std::size_t at = s.find('e') + 1;
  if (at < s.size() && s[at] == '+') ++at;  // from_chars takes no plus sign
  std::from_chars(s.data() + at, s.data() + s.size(), exponent);
  // digits d1 d2 ... stand for d1.d2... x 10^exponent; keep the integer digits and decimals.
  const int keep = exponent + 1 + decimals;
  // The value is below a tenth of the last place shown, so no digit can round up: 0.004 at one
  // place has keep = -3 + 1 + 1 = -1. At keep 0 the first digit still decides, and 0.06 becomes
  // 0.1.
  if (keep < 0) {
    digits.clear();
  } else if (keep < static_cast<int>(digits.size())) {
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    // Carries leftward through nines. For 9.96 at one place, 99 turns to 00, i reaches -1, a 1 is
    // put in front and the exponent grows, giving 10.0.
    for (int i = keep - 1; up && i >= -1; --i) {
      if (i < 0) {
        digits.insert(digits.begin(), '1');
        ++exponent;
        break;
      }
      if (digits[i] == '9') {
        digits[i] = '0';
        continue;
      }
      ++digits[i];
      break;
    }
  }
  // Place the point: integer digits are the first exponent + 1.
  const int integerDigits = exponent + 1;
  std::string all = digits;
  // Restores the zeros between the point and the first digit: 0.05 at two places has digits 5 and
  // integerDigits -1, so the text becomes 05.
  if (integerDigits <= 0) all.insert(0, -integerDigits, '0');
  const int point = std::max(integerDigits, 0);
  if (static_cast<int>(all.size()) < point + decimals)
    all.append(point + decimals - all.size(), '0');
  whole = all.substr(0, point);
  fraction = all.substr(point, decimals);
  // A zero integer part ends up empty, so that the placeholders decide: 0 shows a zero there and #
  // shows nothing.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
}

std::string Grouped(const std::string& digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Counts from the right, so 1234567 gives 1,234,567; the i > 0 test keeps 123 from starting
    // with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The integer part's tokens filled right to left with the digits; the
// leftmost placeholder takes every digit left over.
std::string IntegerText(const std::vector<Token>& part, std::string digits, bool grouping) {
  std::size_t placeholders = 0, zeros = 0;
  for (const Token& t : part)
    if (t.What == Kind::kDigit) {
      ++placeholders;
      if (t.Text == "0") ++zeros;
    }
  if (grouping) {
    // Grouped digits fill the placeholders as one run; literals stay around it.
    if (digits.size() < zeros) digits.insert(0, zeros - digits.size(), '0');
    std::string before, after;
    bool seen = false;
    for (const Token& t : part) {
      if (t.What == Kind::kDigit) {
        seen = true;
      } else {
        (seen ? after : before) += t.Text;
      }
    }
    return before + Grouped(digits) + after;
  }
  std::vector<std::string> out(part.size());
  std::size_t left = digits.size(), seen = 0;
  // Going from the right keeps literals in their places: 1234567 under 000-00 puts 67 after the
  // dash, 5 and 4 before it, and the leftmost placeholder takes 123, giving 12345-67.
  for (std::size_t i = part.size(); i-- > 0;) {
    const Token& t = part[i];
    if (t.What != Kind::kDigit) {
      out[i] = t.Text;
      continue;
    }
    ++seen;
    if (seen == placeholders) {
      out[i] = digits.substr(0, left);
      if (left == 0) out[i] = t.Text == "0" ? "0" : t.Text == "?" ? " " : "";
      left = 0;
    } else if (left > 0) {
      out[i] = digits[--left];
    } else {
      out[i] = t.Text == "0" ? "0" : t.Text == "?" ? " " : "";
    }
  }
  std::string text;
  for (const std::string& s : out) text += s;
  return text;
}

// The decimals filled left to right; trailing zeros under # go, under ? a
// blank takes their place.
std::string FractionText(const std::vector<Token>& part, const std::string& digits) {
  std::vector<std::string> out(part.size());
  std::vector<std::size_t> at;  // the placeholders' places in part
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i].What == Kind::kDigit) {
      // at.size() is the number of placeholders met so far, so digits must hold at least one digit
      // for each; NumberTextOf asks Rounded for exactly that many.
      out[i] = std::string(1, digits[at.size()]);
      at.push_back(i);
    } else {
      out[i] = part[i].Text;
    }
  }
  for (std::size_t k = at.size(); k-- > 0;) {
    const Token& t = part[at[k]];
    // Stops at the first digit that must stay, so inner zeros survive: 1.5 under 0.0## loses two
    // zeros, while 1.05 under 0.### keeps the one before the 5.
    if (digits[k] != '0' || t.Text == "0") break;
    out[at[k]] = t.Text == "?" ? " " : "";
  }
  std::string text;
  for (const std::string& piece : out) text += piece;
  return text;
}

// Expects a value that is not negative; FormatNumber adds the sign.
std::string NumberTextOf(const std::vector<Token>& tokens, double value) {
  // Percent signs and scaling commas change value below, so the fallback for an overflow needs the
  // number as it came in.
  const double original = value;
  for (const Token& t : tokens)
    if (t.What == Kind::kSlash) return NumberText(value);  // a fraction: as General
  for (const Token& t : tokens)
    if (t.What == Kind::kPercent) value *= 100;
  // Where the integer part ends: the point, an exponent, or the end.
  std::size_t end = tokens.size();
  for (std::size_t i = 0; i < tokens.size() && end == tokens.size(); ++i)
    if (tokens[i].What == Kind::kPoint || tokens[i].What == Kind::kExponent) end = i;
  // Commas: after the mantissa's last placeholder each divides by a
  // thousand; between integer placeholders they group.
  std::size_t expAt = tokens.size();
  for (std::size_t i = 0; i < tokens.size() && expAt == tokens.size(); ++i)
    if (tokens[i].What == Kind::kExponent) expAt = i;
  std::size_t lastDigit = 0;
  for (std::size_t i = 0; i < expAt; ++i)
    if (tokens[i].What == Kind::kDigit) lastDigit = i + 1;
  bool grouping = false;
  // Under "#,##0," the first comma lies between placeholders and groups, and the last follows them
  // and divides: 1234567 becomes 1234.567 and shows as 1,235. A comma among the decimals does
  // neither.
  for (std::size_t i = 0; i < expAt; ++i) {
    if (tokens[i].What != Kind::kComma) continue;
    if (i >= lastDigit)
      value /= 1000;
    else if (i < end)
      grouping = true;
  }
  std::vector<Token> integer;
  for (std::size_t i = 0; i < end; ++i)
    if (tokens[i].What != Kind::kComma) integer.push_back(tokens[i]);
  // The exponent: the mantissa keeps as many integer digits as there are
  // integer placeholders.
  int exponent = 0;
  // Zero has no logarithm, so it keeps exponent 0.
  if (expAt != tokens.size() && value != 0) {
    int placeholders = 0;
    for (const Token& t : integer) placeholders += t.What == Kind::kDigit;
    exponent =
        static_cast<int>(std::floor(std::log10(std::fabs(value)))) - std::max(placeholders, 1) + 1;
    // Under ##0.0E+0 the value 12345 has exponent 4 - 3 + 1 = 2, so the mantissa is 123.45 and
    // shows as 123.5E+2. For the tiniest doubles the power itself becomes zero and the quotient
    // infinite.
    value /= std::pow(10.0, exponent);
    if (!std::isfinite(value)) return NumberText(original);  // beyond a double's range
  }
  std::vector<Token> decimals;
  const std::size_t decimalsEnd = std::min(expAt, tokens.size());
  const bool point = end < tokens.size() && tokens[end].What == Kind::kPoint;
  for (std::size_t i = point ? end + 1 : end; i < decimalsEnd; ++i)
    if (tokens[i].What != Kind::kComma) decimals.push_back(tokens[i]);
  int places = 0;
  for (const Token& t : decimals) places += t.What == Kind::kDigit;
  std::string whole, fraction;
  Rounded(std::fabs(value), places, whole, fraction);
  std::string out = IntegerText(integer, whole, grouping);
  // The point stays even if all its decimals vanish: 1 under #.## shows as "1.".
  if (point) out += "." + FractionText(decimals, fraction);
  if (expAt != tokens.size()) {
    int digits = 0;
    std::string after;
    for (std::size_t i = expAt + 1; i < tokens.size(); ++i) {
      if (tokens[i].What == Kind::kDigit)
        ++digits;
      else if (tokens[i].What == Kind::kLiteral)
        after += tokens[i].Text;
    }
    out += "E";
    // E- marks only negative exponents, while E+ writes a sign for both.
    if (exponent < 0)
      out += "-";
    else if (tokens[expAt].Text == "+")
      out += "+";
    out += Padded(std::abs(exponent), std::max(digits, 1)) + after;
  }
  return out;
}

}  // namespace

std::string FormatNumber(double value, std::string_view code, DateCell origin) {
  // The steps below take logarithms, floors and digits of the value, which need a finite number.
  if (!std::isfinite(value)) return NumberText(value);
  const std::vector<std::string_view> sections = Sections(code);
  // The first section serves every case that has none of its own: negatives need two sections and
  // zero needs three. A fourth, meant for text, is not consulted.
  std::size_t chosen = 0;
  if (value < 0 && sections.size() >= 2) {
    chosen = 1;
  } else if (value == 0 && sections.size() >= 3) {
    chosen = 2;
  }
  // A section of its own for negatives shows them without the minus sign.
  const bool sign = value < 0 && chosen == 0;
  // Still negative when the first section serves a negative, so that the General paths, which add
  // no sign themselves, keep the minus.
  const double magnitude = chosen == 1 ? -value : value;
  const std::string_view section = sections[chosen];
  if (code.empty()) return NumberText(value);
  // Must come before the tokenizer, which would take the word for plain literals and show no
  // number. Under General" kg" the value 5 gives 5 kg.
  const std::size_t general = FindGeneral(section);
  if (general != std::string_view::npos)
    return LiteralText(section.substr(0, general)) + NumberText(magnitude) +
           LiteralText(section.substr(general + 7));
  const std::vector<Token> tokens = Tokens(section);
  // Such a section replaces the number: -3 under 0;"loss" shows loss, and under 0;; it shows
  // nothing.
  if (!HasPlaceholders(tokens)) return LiteralText(section);
  const bool digits = std::any_of(tokens.begin(), tokens.end(), [](const Token& t) {
    return t.What == Kind::kDigit || IsDateKind(t.What);
  });
  if (!digits) return NumberText(magnitude);  // "@", or no place for the number
  if (std::any_of(tokens.begin(), tokens.end(),
                  [](const Token& t) { return IsDateKind(t.What); })) {
    // Uses value and not magnitude, so the minus sign shows even if the section for negatives was
    // chosen.
    if (value < 0) return NumberText(value);  // no day before the origin's calendar
    const std::string text = DateText(tokens, value, origin);
    return text.empty() ? NumberText(value) : text;
  }
  return (sign ? "-" : "") + NumberTextOf(tokens, std::fabs(magnitude));
}

std::string BuiltInFormatCode(std::size_t id) {
  switch (id) {
    case 1:
      return "0";
    case 2:
      return "0.00";
    case 3:
      return "#,##0";
    case 4:
      return "#,##0.00";
    case 9:
      return "0%";
    case 10:
      return "0.00%";
    case 11:
      return "0.00E+00";
    case 12:
      return "# ?/?";
    case 13:
      return "# ?\?/?\?";
    case 15:
      return "d-mmm-yy";
    case 16:
      return "d-mmm";
    case 17:
      return "mmm-yy";
    case 18:
      return "h:mm AM/PM";
    case 19:
      return "h:mm:ss AM/PM";
    case 20:
      return "h:mm";
    case 21:
      return "h:mm:ss";
    case 22:
      return "dd.mm.yyyy h:mm";
    case 37:
      // The second section brings its own parentheses, so -1234 shows as (1,234) with no minus
      // sign.
      return "#,##0 ;(#,##0)";
    case 38:
      return "#,##0 ;[Red](#,##0)";
    case 39:
      return "#,##0.00;(#,##0.00)";
    case 40:
      return "#,##0.00;[Red](#,##0.00)";
    case 45:
      return "mm:ss";
    case 46:
      return "[h]:mm:ss";
    case 47:
      // The m is a minute here because seconds follow it: 65.5 seconds show as 0105.5.
      return "mmss.0";
    case 48:
      return "##0.0E+0";
    case 49:
      return "@";
    default:
      // Ids without a case above end here, date formats and unknown ones alike.
      return IsBuiltInDateFormat(id) ? "dd.mm.yyyy" : "General";
  }
}

}  // namespace orgtree
