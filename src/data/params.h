/*
 * Holds the parameters of a statement or procedure as an ordered list of name, type, direction and
 * value, reached by position or by name. The setters give an untyped parameter the type of its
 * first value and leave a known type alone.
 */
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "data/value.h"

namespace orgtree {

struct Param {
  std::string Name;
  DataType Type = DataType::ftUnknown;
  ParamDirection Direction = ParamDirection::Input;
  Value Val;

  // A declared type wins over the value's own: an ftFloat parameter given 5 stays ftFloat.
  void SetInteger(int v) {
    Val = Value(v);
    if (Type == DataType::ftUnknown) Type = DataType::ftInteger;
  }
  void SetString(std::string v) {
    Val = Value(std::move(v));
    if (Type == DataType::ftUnknown) Type = DataType::ftString;
  }
  void SetFloat(double v) {
    Val = Value(v);
    if (Type == DataType::ftUnknown) Type = DataType::ftFloat;
  }
  // Makes the value null and keeps the type.
  void Clear() { Val = Value(); }
  bool IsBlob() const { return Type == DataType::ftBlob || Type == DataType::ftMemo; }
};

// An ordered parameter set; names compare without regard to letter case.
class Params {
 public:
  // Names are not checked for duplicates; Find and ByName then reach the first.
  Param& Add(std::string name, DataType type = DataType::ftUnknown,
             ParamDirection direction = ParamDirection::Input);
  Param* Find(std::string_view name);
  const Param* Find(std::string_view name) const;
  // Raises DbError when there is no parameter of that name.
  Param& ByName(std::string_view name);
  const Param& ByName(std::string_view name) const;

  int Count() const { return static_cast<int>(items_.size()); }
  // i is not checked and must lie in 0 to Count() - 1.
  Param& operator[](int i) { return items_[i]; }
  const Param& operator[](int i) const { return items_[i]; }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  void Clear() { items_.clear(); }

 private:
  std::vector<Param> items_;
};

bool SameName(std::string_view a, std::string_view b);

}  // namespace orgtree
