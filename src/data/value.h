#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace orgtree {

// Field types under the names the trace lines use ("ftString", ...).
enum class DataType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftLargeint,
  ftFloat,
  ftDate,
  ftTime,
  ftDateTime,
  ftBlob,
  ftMemo,
  ftBoolean
};
enum class ParamDirection { Unknown, Input, Output, InOut, Result };

const char* DataTypeName(DataType type);
const char* DirectionName(ParamDirection direction);

// A column or parameter value. Texts are Windows-1251 bytes; dates are kept as
// their display text.
class Value {
 public:
  Value() = default;
  Value(int v) : v_(static_cast<std::int64_t>(v)) {}
  Value(std::int64_t v) : v_(v) {}
  Value(double v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(const char* v) : v_(std::string(v)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool IsText() const { return std::holds_alternative<std::string>(v_); }
  bool IsInteger() const { return std::holds_alternative<std::int64_t>(v_); }
  bool IsFloat() const { return std::holds_alternative<double>(v_); }

  // Conversions as a data-aware control would show them: null gives "" or 0;
  // a text that is not a number raises DbError.
  std::string AsString() const;
  std::int64_t AsInt64() const;
  int AsInteger() const { return static_cast<int>(AsInt64()); }
  double AsFloat() const;
  const std::string* Text() const { return std::get_if<std::string>(&v_); }

  bool operator==(const Value& other) const = default;

 private:
  std::variant<std::monostate, std::int64_t, double, std::string> v_;
};

}  // namespace orgtree
