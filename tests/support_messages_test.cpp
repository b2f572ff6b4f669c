/*
 * Checks the shared message texts and the lists of named callbacks. The texts are compared both
 * after conversion to UTF-8 and as raw bytes, and once through a copy made before main. The
 * module's three lists exist between CreateFuncLists and FreeFuncLists, and the last test walks
 * through that cycle.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/func_list.h"
#include "support/messages.h"
#include "support/text.h"

namespace orgtree {
namespace {

// Built during static initialisation, before main: the table must already
// hold its texts then.
const std::string kStaticCopy = SError + " : ";

// text refers to the table's own string instead of copying it; utf8 is the expected reading after
// conversion.
struct Message {
  const std::string& text;
  const char* utf8;
};

TEST(MessageTable, Texts) {
  const std::vector<Message> table = {
      {SFound, "намерен"},
      {SNotFound, "не е открит"},
      {SGroupName, "Име на групата"},
      {SDepartmentName, "Име на отдел"},
      {SDepartment, "Отдел"},
      {SNoMoreNodes, "Не може да се добавят повече възли на това ниво"},
      {SNoMoreSubnodes, "Не може да се добавят повече Субвъзли на това ниво"},
      {SInactiveUsers, "Неактивни потребители"},
      {SError, "Грешка"},
  };
  for (const Message& m : table) EXPECT_EQ(Win1251ToUtf8(m.text), m.utf8);
}

TEST(MessageTable, HeldInWindows1251) {
  // Spelled as bytes so that the check does not lean on the conversion functions: six letters, six
  // bytes.
  EXPECT_EQ(SError, "\xC3\xF0\xE5\xF8\xEA\xE0");
  EXPECT_EQ(SDepartment, "\xCE\xF2\xE4\xE5\xEB");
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
  // The callback gets its object as an untyped pointer and must cast it back to the type the
  // caller passed, here int.
  list.FFunctions.push_back([&seen](void* object) { return seen = *static_cast<int*>(object); });
  int value = -7;
  EXPECT_EQ(list.FFunctions.at(0)(&value), -7);
  EXPECT_EQ(seen, -7);
}

TEST(FuncList, ModuleListsLiveFromCreateToFree) {
  CreateFuncLists();
  // These raw pointers are borrowed for the loop only; FreeFuncLists below leaves the owners null.
  for (const auto* list : {FuncList1.get(), FuncList2.get(), FuncList3.get()}) {
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->FFunctions.empty());
    ASSERT_NE(list->FNames, nullptr);
    EXPECT_TRUE(list->FNames->empty());
  }
  EXPECT_NE(FuncList1, FuncList2);
  EXPECT_NE(FuncList2, FuncList3);
  FreeFuncLists();
  EXPECT_EQ(FuncList1, nullptr);
  EXPECT_EQ(FuncList2, nullptr);
  EXPECT_EQ(FuncList3, nullptr);
}

}  // namespace
}  // namespace orgtree
