#pragma once
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "support/i18n.h"

namespace orgtree {

// A text of the message table: a Bulgarian msgid looked up in the catalogue
// each time it is used, so that it follows the language chosen at run time
// (the catalogue is bound after static initialisation); Windows-1251, as the
// core's texts are. Constant, so every unit has it before its own static
// objects.
class TableText {
 public:
  explicit constexpr TableText(const char* utf8Msgid) : msgid_(utf8Msgid) {}
  std::string str() const { return Tr(msgid_); }
  operator std::string() const { return str(); }
  std::size_t size() const { return str().size(); }
  // The Bulgarian text, UTF-8, as the catalogue knows it.
  const char* msgid() const { return msgid_; }

 private:
  const char* msgid_;
};

inline std::string operator+(const TableText& a, const std::string& b) { return a.str() + b; }
inline std::string operator+(const std::string& a, const TableText& b) { return a + b.str(); }
inline std::string operator+(const TableText& a, const char* b) { return a.str() + b; }
inline std::string operator+(const char* a, const TableText& b) { return a + b.str(); }
inline bool operator==(const TableText& a, std::string_view b) { return a.str() == b; }
inline std::ostream& operator<<(std::ostream& out, const TableText& t) { return out << t.str(); }

inline constexpr TableText SFound{"намерен"};
inline constexpr TableText SNotFound{"не е открит"};
inline constexpr TableText SGroupName{"Име на групата"};
inline constexpr TableText SDepartmentName{"Име на отдел"};
inline constexpr TableText SDepartment{"Отдел"};
inline constexpr TableText SNoMoreNodes{"Не може да се добавят повече възли на това ниво"};
inline constexpr TableText SNoMoreSubnodes{"Не може да се добавят повече Субвъзли на това ниво"};
inline constexpr TableText SInactiveUsers{"Неактивни потребители"};
inline constexpr TableText SError{"Грешка"};

}  // namespace orgtree
