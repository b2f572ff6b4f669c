/*
 * Converts a stored value, which is null, an integer, a double or a text, to the form a caller
 * asks for, and names types and directions for display. Each conversion tries the possible
 * contents in turn and falls through to an empty text or 0 for null. Numbers in texts are parsed
 * after Trimmed has cut the outer spaces, and a text with anything left over raises DbError.
 */
#include "data/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "data/db_error.h"

namespace orgtree {

const char* DataTypeName(DataType type) {
  // The entries stand in the order of the DataType enumerators, which index them unchecked, so a
  // new type needs its name at the same place here.
  static const char* const names[] = {"ftUnknown",  "ftString", "ftSmallint", "ftInteger",
                                      "ftLargeint", "ftFloat",  "ftDate",     "ftTime",
                                      "ftDateTime", "ftBlob",   "ftMemo",     "ftBoolean"};
  return names[static_cast<int>(type)];
}

const char* DirectionName(ParamDirection direction) {
  static const char* const names[] = {"Unknown", "Input", "Output", "InOut", "Result"};
  return names[static_cast<int>(direction)];
}

namespace {

std::string FormatFloat(double v) {
  // Whole numbers below 1e15 print without an exponent, and the bound keeps the cast in range: 3.0
  // gives "3", while 1e15 goes to "%.15g" and gives "1e+15".
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) {
    return std::to_string(static_cast<long long>(v));
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

std::string_view Trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(' ');
  return std::string_view(s).substr(b, e - b + 1);
}

}  // namespace

std::string Value::AsString() const {
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  if (auto* i = std::get_if<std::int64_t>(&v_)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v_)) return FormatFloat(*d);
  return {};
}

std::int64_t Value::AsInt64() const {
  if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  if (auto* d = std::get_if<double>(&v_)) return static_cast<std::int64_t>(std::llround(*d));
  if (auto* s = std::get_if<std::string>(&v_)) {
    std::string_view t = Trimmed(*s);
    if (t.empty()) return 0;
    std::int64_t out = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    // Parsing must reach the end of the trimmed text: " 12 " gives 12, but "12a", "1.5" and a
    // number too large for 64 bits raise.
    if (ec != std::errc() || p != t.data() + t.size()) {
      throw DbError("'" + *s + "' is not a valid integer value");
    }
    return out;
  }
  return 0;
}

double Value::AsFloat() const {
  if (auto* d = std::get_if<double>(&v_)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  if (auto* s = std::get_if<std::string>(&v_)) {
    // strtod needs a terminating zero, which a string_view does not promise, so the trimmed part
    // is copied.
    std::string t(Trimmed(*s));
    if (t.empty()) return 0;
    char* end = nullptr;
    double out = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size())
      throw DbError("'" + *s + "' is not a valid floating point value");
    return out;
  }
  return 0;
}

}  // namespace orgtree
