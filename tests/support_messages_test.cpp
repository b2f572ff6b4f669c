/*
 * Tests the table of shared interface texts and the lists of named callbacks. A table entry looks
 * up its translation when it is read, so the same entries are read before main, in Bulgarian, and
 * again after a switch to English. The callback lists of the module exist only between
 * CreateFuncLists and FreeFuncLists.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "support/func_list.h"
#include "support/i18n.h"
#include "support/messages.h"
#include "support/text.h"

namespace orgtree {
namespace {

// Built during static initialisation, before main: the table must already
// hold its texts then.
const std::string kStaticCopy = SError + " : ";

// The text is held as a TableText: a std::string would be fixed in the language of the moment it
// was made, and the rows could not follow a later switch.
struct Message {
  TableText text;
  const char* utf8;
  const char* english;
};

// These rows copy the table's entries during static initialisation; the copies must still follow
// the catalogue chosen later.
const Message kTable[] = {
    {SFound, "намерен", "found"},
    {SNotFound, "не е открит", "not found"},
    {SGroupName, "Име на групата", "Group name"},
    {SDepartmentName, "Име на отдел", "Department name"},
    {SDepartment, "Отдел", "Department"},
    {SNoMoreNodes, "Не може да се добавят повече възли на това ниво",
     "No more nodes can be added at this level"},
    {SNoMoreSubnodes, "Не може да се добавят повече Субвъзли на това ниво",
     "No more subnodes can be added at this level"},
    {SInactiveUsers, "Неактивни потребители", "Inactive users"},
    {SError, "Грешка", "Error"},
};

TEST(MessageTable, Texts) {
  for (const Message& m : kTable) EXPECT_EQ(Win1251ToUtf8(m.text.str()), m.utf8);
}

// Fault: the table was made once, in Bulgarian, before the catalogue was
// bound, and stayed Bulgarian under an English locale.
TEST(MessageTable, FollowsTheCatalogueChosenAtRunTime) {
  setenv("LANGUAGE", "en", 1);
  // Stops the test if the locale is missing: under the C locale gettext would translate nothing
  // and each row would fail.
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  InitCatalogue();
  for (const Message& m : kTable) {
    EXPECT_EQ(m.text.str(), m.english);
    // Joining an entry with other text gives the translation of that moment too, not only str().
    EXPECT_EQ(SError + " : " + m.text, std::string("Error : ") + m.english);
  }
  // The later tests compare Bulgarian bytes, so the language is put back; the last check shows
  // that an entry read in English returns to Bulgarian.
  unsetenv("LANGUAGE");
  std::setlocale(LC_ALL, "C");
  InitCatalogue();
  EXPECT_EQ(Win1251ToUtf8(SError.str()), "Грешка");
}

TEST(MessageTable, HeldInWindows1251) {
  EXPECT_EQ(SError, "\xC3\xF0\xE5\xF8\xEA\xE0");
  EXPECT_EQ(SDepartment, "\xCE\xF2\xE4\xE5\xEB");
  // The text has 41 letters and 9 spaces; in UTF-8 it would take 91 bytes.
  EXPECT_EQ(SNoMoreSubnodes.size(), 50u);  // one byte a character
}

TEST(MessageTable, ReadyDuringStaticInitialisation) {
  EXPECT_EQ(kStaticCopy, "\xC3\xF0\xE5\xF8\xEA\xE0 : ");
}

TEST(FuncList, StartsEmptyWithANameList) {
  TFuncList list;
  EXPECT_TRUE(list.FFunctions.empty());
  ASSERT_NE(list.FNames, nullptr);
  EXPECT_TRUE(list.FNames->empty());
}

TEST(FuncList, HoldsCallbacksWithNames) {
  TFuncList list;
  int seen = 0;
  list.FNames->push_back("count");
  // The callback gets an untyped pointer, so caller and callback must agree on what it points to,
  // here an int. The assignment's value is returned, which lets one call show both the argument
  // and the result.
  list.FFunctions.push_back([&seen](void* object) { return seen = *static_cast<int*>(object); });
  int value = -7;
  EXPECT_EQ(list.FFunctions.at(0)(&value), -7);
  EXPECT_EQ(seen, -7);
}

TEST(FuncList, ModuleListsLiveFromCreateToFree) {
  CreateFuncLists();
  for (const auto* list : {FuncList1.get(), FuncList2.get(), FuncList3.get()}) {
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->FFunctions.empty());
    ASSERT_NE(list->FNames, nullptr);
    EXPECT_TRUE(list->FNames->empty());
  }
  // Three separate lists, not one shared under three names.
  EXPECT_NE(FuncList1, FuncList2);
  EXPECT_NE(FuncList2, FuncList3);
  FreeFuncLists();
  // Freeing also clears the pointers, so a later use can test for null.
  EXPECT_EQ(FuncList1, nullptr);
  EXPECT_EQ(FuncList2, nullptr);
  EXPECT_EQ(FuncList3, nullptr);
}

}  // namespace
}  // namespace orgtree
