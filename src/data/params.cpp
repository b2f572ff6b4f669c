/*
 * Looks up statement parameters by name in a vector, front to back and ignoring ASCII letter case,
 * so the first of several equal names is found.
 */
#include "data/params.h"

#include "data/db_error.h"

namespace orgtree {

namespace {
// Bytes outside A to Z stay as they are, so accented letters match just in the same case.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The returned reference is valid until the next Add, which may move the items.
Param& Params::Add(std::string name, DataType type, ParamDirection direction) {
  items_.push_back(Param{std::move(name), type, direction, Value()});
  return items_.back();
}

Param* Params::Find(std::string_view name) {
  for (auto& p : items_) {
    if (SameName(p.Name, name)) return &p;
  }
  return nullptr;
}

const Param* Params::Find(std::string_view name) const {
  return const_cast<Params*>(this)->Find(name);
}

Param& Params::ByName(std::string_view name) {
  if (Param* p = Find(name)) return *p;
  throw DbError("Parameter '" + std::string(name) + "' not found");
}

const Param& Params::ByName(std::string_view name) const {
  return const_cast<Params*>(this)->ByName(name);
}

}  // namespace orgtree
