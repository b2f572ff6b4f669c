/*
 * Runs AddMenuItem against real Qt menus and checks where the action lands, what it carries and
 * who owns it. A null parent puts the item in the menu itself, any other parent in that submenu.
 * The tag given at creation is read back through ActionTag, which is also how a click handler
 * learns what was chosen. Clicks are simulated with trigger(), which calls the handler before it
 * returns.
 */
#include "support/widgets/menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <climits>
#include <memory>
#include <vector>

#include "support/text.h"
#include "support/widgets/qt_text.h"

namespace orgtree {
namespace {

TEST(AddMenuItem, TopLevelItemComesAfterTheExistingOnes) {
  QMenu menu;
  QAction* existing = menu.addAction("existing");
  QMenu* sub = menu.addMenu("sub");
  QAction* item = AddMenuItem(&menu, nullptr, "new", 3, nullptr);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(menu.actions(), (QList<QAction*>{existing, sub->menuAction(), item}));
  EXPECT_TRUE(sub->actions().isEmpty());
  EXPECT_EQ(item->text(), "new");
}

TEST(AddMenuItem, SubItemsFollowTheParentsItemsInCallOrder) {
  QMenu menu;
  QMenu* parent = menu.addMenu(ToQ(Utf8ToWin1251("Вид")));
  QAction* first = parent->addAction("first");
  std::vector<QAction*> added;
  for (const char* caption : {"Отдел", "Дирекция", "Сектор"}) {
    added.push_back(AddMenuItem(&menu, parent, QString::fromUtf8(caption), 0, nullptr));
  }
  EXPECT_EQ(parent->actions(), (QList<QAction*>{first, added[0], added[1], added[2]}));
  EXPECT_EQ(menu.actions(), QList<QAction*>{parent->menuAction()});
  EXPECT_EQ(FromQ(added[1]->text()), Utf8ToWin1251("Дирекция"));
}

TEST(AddMenuItem, KeepsTheTagUnchanged) {
  QMenu menu;
  // 0 and -1 must come back as ordinary tags, and the two limits show that the full int range
  // survives.
  for (int tag : {0, 1, -1, 42, -12345, INT_MAX, INT_MIN}) {
    QAction* item = AddMenuItem(&menu, nullptr, "t", tag, nullptr);
    EXPECT_EQ(ActionTag(item), tag);
  }
}

TEST(AddMenuItem, ClickHandlerReceivesTheItem) {
  QMenu menu;
  QMenu* parent = menu.addMenu("types");
  std::vector<std::pair<QAction*, int>> clicks;
  auto record = [&clicks](QAction* a) { clicks.emplace_back(a, ActionTag(a)); };
  QAction* a = AddMenuItem(&menu, parent, "a", 7, record);
  QAction* b = AddMenuItem(&menu, parent, "b", -2, record);
  // Triggered in the reverse of the order they were added, so the recorded pairs follow the
  // clicks.
  b->trigger();
  a->trigger();
  EXPECT_EQ(clicks, (std::vector<std::pair<QAction*, int>>{{b, -2}, {a, 7}}));
}

TEST(AddMenuItem, ItemWithoutHandlerCanBeChosen) {
  QMenu menu;
  QAction* item = AddMenuItem(&menu, nullptr, "plain", 5, nullptr);
  item->trigger();
  EXPECT_EQ(ActionTag(item), 5);
}

TEST(AddMenuItem, MenuOwnsItsItems) {
  auto menu = std::make_unique<QMenu>();
  QMenu* parent = menu->addMenu("p");
  QPointer<QAction> top = AddMenuItem(menu.get(), nullptr, "top", 1, nullptr);
  QPointer<QAction> sub = AddMenuItem(menu.get(), parent, "sub", 2, nullptr);
  EXPECT_EQ(top->parent(), menu.get());
  // The owner is the menu passed first, even though the submenu shows the item.
  EXPECT_EQ(sub->parent(), menu.get());
  // QPointer turns null when its object is deleted, so both items can still be asked about here.
  menu.reset();
  EXPECT_TRUE(top.isNull());
  EXPECT_TRUE(sub.isNull());
}

}  // namespace
}  // namespace orgtree
