#pragma once
#include <string>

#include "support/text.h"

namespace orgtree {

// The message table: fixed texts shown as they stand (not translated), in
// Windows-1251. Inline variables, so that every unit including this header has
// them initialised before its own static objects (ordered initialisation).
inline const std::string SFound = Utf8ToWin1251("намерен");
inline const std::string SNotFound = Utf8ToWin1251("не е открит");
inline const std::string SGroupName = Utf8ToWin1251("Име на групата");
inline const std::string SDepartmentName = Utf8ToWin1251("Име на отдел");
inline const std::string SDepartment = Utf8ToWin1251("Отдел");
inline const std::string SNoMoreNodes =
    Utf8ToWin1251("Не може да се добавят повече възли на това ниво");
inline const std::string SNoMoreSubnodes =
    Utf8ToWin1251("Не може да се добавят повече Субвъзли на това ниво");
inline const std::string SInactiveUsers = Utf8ToWin1251("Неактивни потребители");
inline const std::string SError = Utf8ToWin1251("Грешка");

}  // namespace orgtree
