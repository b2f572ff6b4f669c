#include "support/list_filter_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/drop_down_core.h"
#include "support/text.h"

namespace orgtree {
namespace {

// Literals are UTF-8, while the code under test compares Windows-1251 text, where each letter is
// one byte.
std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

// A sorted list in memory that keeps its selection on the same item, as a
// list box does.
class MemoryList : public CheckableList {
 public:
  struct Row {
    std::string Text;
    int Object;
    bool Checked = false;
  };
  std::vector<Row> Rows;
  int Selected = -1;

  int Count() const override { return static_cast<int>(Rows.size()); }
  std::string Text(int i) const override { return Rows.at(i).Text; }
  int Object(int i) const override { return Rows.at(i).Object; }
  // Rows after the deleted one move up, so a selection on row 3 becomes 2 when row 1 goes.
  // Deleting the selected row itself leaves -1, which the second test then passes over.
  void Delete(int i) override {
    Rows.erase(Rows.begin() + i);
    if (Selected == i) Selected = -1;
    if (Selected > i) --Selected;
  }
  // The upper bound puts a row after those that compare equal. A selection at or below the
  // insertion point moves down with its item, and -1 is smaller than any index, so no selection
  // stays no selection. The new row is unchecked, whatever state it had before it was deleted.
  void Add(const std::string& text, int object) override {
    const auto at = std::upper_bound(
        Rows.begin(), Rows.end(), text,
        [](const std::string& t, const Row& r) { return ListTextLess(t, r.Text); });
    const int index = static_cast<int>(at - Rows.begin());
    Rows.insert(at, Row{text, object});
    if (Selected >= index) ++Selected;
  }
  int ItemIndex() const override { return Selected; }
  void SetItemIndex(int i) override { Selected = i; }
  bool Checked(int i) const override { return Rows.at(i).Checked; }
  void SetChecked(int i, bool c) override { Rows.at(i).Checked = c; }

  std::vector<int> Objects() const {
    std::vector<int> objects;
    for (const Row& r : Rows) objects.push_back(r.Object);
    return objects;
  }
};

// The delay without waiting: the test fires it.
class ManualTimer : public FilterTimer {
 public:
  explicit ManualTimer(bool& enabled) : FEnabled(enabled) {}
  void Enable() override { FEnabled = true; }
  void Disable() override { FEnabled = false; }
  // A reference to the fixture's flag: the engine owns the timer, so this is how a test sees
  // whether a delay is pending.
  bool& FEnabled;
};

// An owner's items, the list of its popup and the engine over it.
struct Fixture : DropDownHost {
  // Each row's object is its index in FItems, taken before sorting. The tests use mode 0 for
  // jumping to a letter, 1 for an immediate prefix filter and 2 for the delayed search inside the
  // text.
  explicit Fixture(std::vector<std::string> items, unsigned char mode = 2)
      : engine(list, std::make_unique<ManualTimer>(timerOn)), core(*this) {
    core.FItems = std::move(items);
    for (int i = 0; i < static_cast<int>(core.FItems.size()); ++i) list.Add(core.FItems[i], i);
    engine.FMode = mode;
    engine.OnEmptied = [this] { core.ListEmptied(); };
    core.FDroppedDown = true;
  }
  // Counts first, then re-enters CloseUp while an outer close-up may still be running, as a real
  // popup would.
  void HidePopup() override {
    ++hides;
    core.CloseUp(core.FMultiSelect);  // the popup's deactivation starts a close-up
  }
  void TakeText(const std::string& t) override { text = t; }
  void ClearText() override { text.clear(); }
  FilterableList* List() override { return &list; }
  // Null tells the core that there are no check boxes; otherwise it is the same list as List()
  // returns.
  CheckableList* CheckList() override { return core.FMultiSelect ? &list : nullptr; }
  TListBoxFilterEngine* Engine() override { return &engine; }

  // Marks as a drop-down shows them: FMarked, and their ticks in the list.
  void Mark(std::vector<int> marked) {
    core.FMarked = std::move(marked);
    SetCheckedFromList(list, core.FMarked);
  }
  void Fire() {
    ASSERT_TRUE(timerOn) << "the delayed filter was not pending";
    engine.TimerTick();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& r : list.Rows) texts.push_back(r.Text);
    return texts;
  }

  // The order of these members matters: the engine is built over the list and a timer that refers
  // to timerOn, so both must exist before it and outlive it.
  MemoryList list;
  bool timerOn = true;
  TListBoxFilterEngine engine;
  TDropDownCore core;
  std::string text = "typed";
  int hides = 0;
};

// Sorted, the items become Администрация (1), ИТ отдел (4), Склад (2), Счетоводство (0),
// Юридически отдел (3). The row numbers and objects expected below follow from this order.
std::vector<std::string> Departments() {
  return {W("Счетоводство"), W("Администрация"), W("Склад"), W("Юридически отдел"), W("ИТ отдел")};
}

// No single offset folds the whole code page: а is 32 codes above А, ё is 16 above Ё, and ў
// directly follows Ў. Capitals, digits and spaces must come through unchanged.
TEST(UpperWin1251, FoldsLatinAndEveryCyrillicLetterOfTheCodePage) {
  EXPECT_EQ(UpperWin1251(W("abcz ёжщъьюя ђѓљњќћџўјґєѕіїАЯ 12")),
            W("ABCZ ЁЖЩЪЬЮЯ ЂЃЉЊЌЋЏЎЈҐЄЅІЇАЯ 12"));
}

// Ё counts as a letter of its own after Е: were they equal, ёж would come before Ел, since ж
// precedes л. Абв goes before абв because the capital has the lower byte.
TEST(ListTextLess, IgnoresCaseKeepsЁBesideЕAndBreaksTiesByBytes) {
  std::vector<std::string> texts{W("жаба"), W("ёж"), W("Ел"), W("абв"), W("Абв"), W("ZZ"), W("ея")};
  std::sort(texts.begin(), texts.end(), [](auto& a, auto& b) { return ListTextLess(a, b); });
  EXPECT_EQ(texts, (std::vector<std::string>{W("ZZ"), W("Абв"), W("абв"), W("Ел"), W("ея"), W("ёж"),
                                             W("жаба")}));
}

struct FilterCase {
  const char* typed;
  std::vector<const char*> shown;
};

// Fault guarded: a case-sensitive or Latin-only comparison drops Cyrillic
// matches typed in the other case.
TEST(FilterContaining, ComparesInUpperCaseByTheCodePageLetters) {
  const std::vector<FilterCase> cases{
      {"ОТДЕЛ", {"ИТ отдел", "Юридически отдел"}},
      {"сК", {"Склад", "Юридически отдел"}},
      {"ит", {"ИТ отдел"}},
      {"д", {"Администрация", "ИТ отдел", "Склад", "Счетоводство", "Юридически отдел"}},
  };
  for (const FilterCase& c : cases) {
    Fixture f(Departments());
    f.engine.FilterContaining(W(c.typed));
    std::vector<std::string> shown;
    for (const char* s : c.shown) shown.push_back(W(s));
    EXPECT_EQ(f.Texts(), shown) << c.typed;
    // Nothing was selected before, so the filter itself has to select the first row.
    EXPECT_EQ(f.list.ItemIndex(), 0) << c.typed;
  }
}

TEST(FilterStarting, KeepsOnlyPrefixesAtOnceAndNeverClosesTheOwner) {
  // Mode 1 needs no Fire(). The last text empties the list of a free-text owner, which still has
  // to stay open, unlike with FilterContaining.
  Fixture f(Departments(), 1);
  f.core.FFreeText = true;
  f.engine.SetText(W("с"));
  EXPECT_EQ(f.Texts(), (std::vector<std::string>{W("Склад"), W("Счетоводство")}));
  f.engine.SetText(W("ск"));
  EXPECT_EQ(f.Texts(), std::vector<std::string>{W("Склад")});
  f.engine.SetText(W("щ"));
  EXPECT_TRUE(f.Texts().empty());
  EXPECT_TRUE(f.core.FDroppedDown);
  EXPECT_EQ(f.hides, 0);
}

// Fault guarded: hidden items coming back out of their sorted place, or the
// empty text moving the selection.
TEST(DelayedFilter, BackspaceToEmptyBringsEveryItemBackSortedAndKeepsTheSelection) {
  Fixture f(Departments());
  const std::vector<std::string> all = f.Texts();
  // The flag starts as true, so it is cleared here; otherwise Fire() would pass even if SetText
  // had not started the delay.
  f.timerOn = false;
  f.engine.SetText(W("о"));
  EXPECT_EQ(f.list.Count(), 5) << "filtered before the delay";
  f.Fire();
  f.engine.SetText(W("от"));
  f.Fire();
  EXPECT_EQ(f.Texts(), (std::vector<std::string>{W("ИТ отдел"), W("Юридически отдел")}));
  f.list.SetItemIndex(1);
  // This text is replaced before the tick, so only the empty one is applied.
  f.engine.SetText(W("о"));
  f.engine.SetText("");
  f.Fire();
  EXPECT_EQ(f.Texts(), all);
  EXPECT_TRUE(f.engine.FHidden.empty());
  // Compared by text because the row number changes: three items return above the selected one,
  // taking it from row 1 to row 4.
  EXPECT_EQ(f.list.Text(f.list.ItemIndex()), W("Юридически отдел"));
  EXPECT_FALSE(f.timerOn);
}

TEST(DelayedFilter, EachKeyRestartsTheDelayAndOnlyTheLastTextApplies) {
  Fixture f(Departments());
  f.timerOn = false;
  f.engine.SetText(W("склад"));
  f.engine.SetText(W("сч"));
  EXPECT_EQ(f.engine.FPendingText, W("сч"));
  f.Fire();
  EXPECT_EQ(f.Texts(), std::vector<std::string>{W("Счетоводство")});
}

// Fault guarded: the delayed filter, run after an arrow key had chosen an
// item, choosing the first item again (Enter then took the wrong one).
TEST(FilterContaining, KeepsTheCurrentItemWhileItIsShownElseTakesTheFirst) {
  Fixture f(Departments());
  f.engine.FilterContaining(W("с"));  // Администрация, Склад, Счетоводство
  ASSERT_EQ(f.list.ItemIndex(), 0);
  f.list.SetItemIndex(2);  // the user moves down twice
  f.engine.FilterContaining(W("с"));
  EXPECT_EQ(f.list.Text(f.list.ItemIndex()), W("Счетоводство"));
  f.engine.FilterContaining(W("ст"));  // still shown, after Администрация
  EXPECT_EQ(f.list.Text(f.list.ItemIndex()), W("Счетоводство"));
  EXPECT_EQ(f.list.ItemIndex(), 1);
  f.engine.FilterContaining(W("отдел"));  // gone: the first shown
  EXPECT_EQ(f.list.ItemIndex(), 0);
}

TEST(FilterContaining, HiddenItemsKeepTheirFormerOrder) {
  Fixture f(Departments());
  f.engine.FilterContaining(W("отдел"));
  // Hidden items stand in the sorted order of the list, not in the order of the owner's indexes,
  // which would be 0, 1, 2.
  std::vector<TListBoxFilterEngine::Item> expected{
      {W("Администрация"), 1}, {W("Склад"), 2}, {W("Счетоводство"), 0}};
  EXPECT_EQ(f.engine.FHidden, expected);
}

// Fault guarded: a free-text owner left open on an empty list, or its typed
// text thrown away on the close; in check-list mode, the ticks the filter hid
// thrown away with them.
TEST(FilterContaining, MatchingNothingClosesAFreeTextOwnerAcceptingAndKeepsItsText) {
  for (bool multi : {false, true}) {
    Fixture f(Departments());
    f.core.FFreeText = true;
    f.core.FMultiSelect = multi;
    f.core.FItemIndex = 2;
    f.core.FMarked = {0, 3};
    f.list.SetChecked(0, true);  // Администрация, item 1
    int closeUps = 0;
    f.core.OnCloseUp = [&closeUps] { ++closeUps; };
    f.engine.FilterContaining(W("нищо такова"));
    EXPECT_EQ(f.list.Count(), 0);
    EXPECT_FALSE(f.core.FDroppedDown);
    EXPECT_EQ(f.core.FItemIndex, -1);
    EXPECT_EQ(f.text, "typed");
    const std::vector<int> marked = multi ? std::vector<int>{1} : std::vector<int>{0, 3};
    EXPECT_EQ(f.core.FMarked, marked) << multi;
    EXPECT_EQ(closeUps, 1);
  }
}

TEST(FilterContaining, MatchingNothingLeavesAFixedTextOwnerOpen) {
  // Relies on FFreeText being off by default.
  Fixture f(Departments());
  f.engine.FilterContaining(W("нищо"));
  EXPECT_TRUE(f.core.FDroppedDown);
  EXPECT_EQ(f.hides, 0);
}

TEST(JumpToLetter, FindsTheNextItemOfTheLetterAndWrapsAround) {
  // The sorted rows are Бор, бряст, бук, Ясен. Each step adds one letter to the typed text, but
  // only the newest is searched for, starting after the current row: the fourth б goes past бук
  // and Ясен and wraps to Бор.
  Fixture f({W("Бор"), W("бук"), W("Ясен"), W("бряст")}, 0);
  const std::vector<std::pair<const char*, const char*>> steps{
      {"б", "Бор"}, {"бб", "бряст"}, {"ббб", "бук"}, {"бббб", "Бор"}, {"ббббя", "Ясен"}};
  for (const auto& [typed, selected] : steps) {
    f.engine.SetText(W(typed));
    ASSERT_GE(f.list.ItemIndex(), 0) << typed;
    EXPECT_EQ(f.list.Text(f.list.ItemIndex()), W(selected)) << typed;
    EXPECT_EQ(f.engine.FJumpText.size(), 1u);
  }
  // A letter without a match leaves the selection where it was, and jumping hides no rows.
  f.engine.SetText(W("щ"));
  EXPECT_FALSE(f.engine.FJumpFound);
  EXPECT_EQ(f.list.Text(f.list.ItemIndex()), W("Ясен"));
  EXPECT_EQ(f.list.Count(), 4);
}

TEST(ShowOnly, KeepsTheListedItemsAndBringsBackWhatAFilterHid) {
  Fixture f(Departments());
  f.engine.FilterContaining(W("отдел"));
  // The arguments are owner's indexes. Items 0 and 2 were hidden by the filter and return, while 3
  // and 4 go, so the hidden ones are 1, 3 and 4.
  f.engine.ShowOnly({0, 2});
  EXPECT_EQ(f.list.Objects(), (std::vector<int>{2, 0}));  // sorted: Склад, Счетоводство
  EXPECT_EQ(f.engine.FHidden.size(), 3u);
  EXPECT_EQ(f.list.ItemIndex(), 0);
}

// Fault guarded: "show only the marked" with no mark emptying the list.
TEST(MarkMenu, ShowMarkedWithNothingMarkedChangesNothing) {
  Fixture f(Departments());
  f.core.FMultiSelect = true;
  // A row other than 0, so that a filter run resetting the selection to the top would show.
  f.list.SetItemIndex(3);
  f.core.MenuCommand(kShowMarked);
  EXPECT_EQ(f.list.Count(), 5);
  EXPECT_EQ(f.list.ItemIndex(), 3);
}

TEST(MarkMenu, ShowMarkedAndUnmarkedSplitTheItems) {
  Fixture f(Departments());
  f.core.FMultiSelect = true;
  f.Mark({4, 1});
  f.core.MenuCommand(kShowMarked);
  EXPECT_EQ(f.list.Objects(), (std::vector<int>{1, 4}));
  f.core.MenuCommand(kShowUnmarked);
  EXPECT_EQ(f.list.Objects(), (std::vector<int>{2, 0, 3}));
  std::sort(f.core.FMarked.begin(), f.core.FMarked.end());
  EXPECT_EQ(f.core.FMarked, (std::vector<int>{1, 4}));
}

// Fault guarded: check boxes left behind the marks after a menu command.
TEST(MarkMenu, InvertingTwiceRestoresTheMarksAndTheChecksFollow) {
  Fixture f(Departments());
  f.core.FMultiSelect = true;
  f.Mark({1, 3});
  const auto checkedObjects = [&f] {
    std::vector<int> objects;
    GetCheckedObjects(f.list, objects);
    std::sort(objects.begin(), objects.end());
    return objects;
  };
  f.core.MenuCommand(kInvertMarks);
  EXPECT_EQ(checkedObjects(), (std::vector<int>{0, 2, 4}));
  f.core.MenuCommand(kInvertMarks);
  std::sort(f.core.FMarked.begin(), f.core.FMarked.end());
  EXPECT_EQ(f.core.FMarked, (std::vector<int>{1, 3}));
  EXPECT_EQ(checkedObjects(), (std::vector<int>{1, 3}));
  f.core.MenuCommand(kMarkAll);
  EXPECT_EQ(checkedObjects(), (std::vector<int>{0, 1, 2, 3, 4}));
  f.core.MenuCommand(kUnmarkAll);
  EXPECT_TRUE(checkedObjects().empty());
  EXPECT_TRUE(f.core.FMarked.empty());
}

// Fault guarded: the menu acting on the marks of the last close-up, so that
// the ticks made since were lost ("invert" twice gave other ticks back).
TEST(MarkMenu, ActsOnTheTicksAsTheyStand) {
  Fixture f(Departments());
  f.core.FMultiSelect = true;
  f.Mark({0});
  f.list.SetChecked(RowOfObject(f.list, 0), false);  // clicks on the check boxes
  f.list.SetChecked(RowOfObject(f.list, 2), true);
  f.list.SetChecked(RowOfObject(f.list, 4), true);
  f.core.MenuCommand(kInvertMarks);
  std::vector<int> ticks;
  GetCheckedObjects(f.list, ticks);
  std::sort(ticks.begin(), ticks.end());
  EXPECT_EQ(ticks, (std::vector<int>{0, 1, 3}));
  f.core.MenuCommand(kInvertMarks);
  ticks.clear();
  GetCheckedObjects(f.list, ticks);
  std::sort(ticks.begin(), ticks.end());
  EXPECT_EQ(ticks, (std::vector<int>{2, 4}));
}

// Fault guarded: a tick lost when the filter hid its item and brought it
// back, or left out of the marks while hidden.
TEST(MarkMenu, TicksSurviveAFilterAndCountWhileHidden) {
  Fixture f(Departments());
  f.core.FMultiSelect = true;
  f.list.SetChecked(RowOfObject(f.list, 2), true);  // Склад
  f.list.SetChecked(RowOfObject(f.list, 4), true);  // ИТ отдел
  f.engine.FilterContaining(W("отдел"));
  ASSERT_EQ(RowOfObject(f.list, 2), -1);
  EXPECT_EQ(f.core.TicksAsTheyStand().size(), 2u);
  f.core.MenuCommand(kMarkAll);  // reaches the hidden items too
  f.engine.FilterContaining("");
  std::vector<int> ticks;
  GetCheckedObjects(f.list, ticks);
  EXPECT_EQ(ticks.size(), 5u);
  f.core.MenuCommand(kUnmarkAll);
  f.list.SetChecked(RowOfObject(f.list, 2), true);
  f.engine.FilterContaining(W("отдел"));
  f.engine.FilterContaining(W("с"));
  ASSERT_GE(RowOfObject(f.list, 2), 0);
  EXPECT_TRUE(f.list.Checked(RowOfObject(f.list, 2)));
  f.engine.FilterContaining(W("отдел"));
  f.list.SetItemIndex(-1);  // an accepted selection would be ticked too
  f.core.CloseUp(true);
  EXPECT_EQ(f.core.FMarked, std::vector<int>{2});
}

TEST(MarkMenu, DoesNothingOutsideCheckListMode) {
  Fixture f(Departments());
  f.core.MenuCommand(kMarkAll);
  EXPECT_TRUE(f.core.FMarked.empty());
}

// Fault guarded: the deactivation that hiding the popup causes starting a
// second close-up, firing OnCloseUp twice.
TEST(CloseUp, ANestedCloseUpDoesNothingAndOnCloseUpFiresOnce) {
  for (bool accept : {false, true}) {
    // FMultiSelect is off, so the nested call made by HidePopup passes false. When the outer call
    // accepts, that must not undo its choice.
    Fixture f(Departments());
    int closeUps = 0;
    f.core.OnCloseUp = [&closeUps] { ++closeUps; };
    f.list.SetItemIndex(2);  // Склад, the owner's item 2
    f.core.CloseUp(accept);
    EXPECT_EQ(f.hides, 1);
    EXPECT_EQ(closeUps, 1);
    EXPECT_FALSE(f.core.FClosing);
    EXPECT_EQ(f.core.FItemIndex, accept ? 2 : -1);
    EXPECT_EQ(f.text, accept ? W("Склад") : "typed");
  }
}

TEST(CloseUp, AcceptingInCheckListModeChecksTheSelectedItemAndTakesTheChecks) {
  Fixture f(Departments());
  f.core.FMultiSelect = true;
  f.list.SetChecked(4, true);  // Юридически отдел, item 3
  f.list.SetItemIndex(0);      // Администрация, item 1
  // Row 0 is selected but unchecked; accepting checks it first, then collects the checked rows in
  // list order, which gives items 1 and 3.
  f.core.CloseUp(true);
  EXPECT_EQ(f.core.FMarked, (std::vector<int>{1, 3}));
}

TEST(SelectIndex, TakesAnItemOrClearsByTheFreeTextRule) {
  Fixture f(Departments());
  int selects = 0;
  f.core.OnSelect = [&selects] { ++selects; };
  f.core.SelectIndex(4);
  EXPECT_EQ(f.text, W("ИТ отдел"));
  EXPECT_EQ(selects, 1);
  // One index below the range and one just past the five items. Both clear FItemIndex without
  // firing OnSelect, and the text is kept only for a free-text owner.
  for (int bad : {-1, 5}) {
    f.text = W("ИТ отдел");
    f.core.FFreeText = true;
    f.core.SelectIndex(bad);
    EXPECT_EQ(f.core.FItemIndex, -1);
    EXPECT_EQ(f.text, W("ИТ отдел"));
    f.core.FFreeText = false;
    f.core.SelectIndex(bad);
    EXPECT_EQ(f.text, "");
  }
  EXPECT_EQ(selects, 1);
}

TEST(Marks, SetMarkedAddsOnceAndRemoves) {
  Fixture f(Departments());
  f.core.SetMarked(2, true);
  f.core.SetMarked(2, true);
  EXPECT_EQ(f.core.FMarked, std::vector<int>{2});
  EXPECT_TRUE(f.core.IsMarked(2));
  f.core.SetMarked(2, false);
  // Removing a mark that was never set does nothing, even for an index beyond the items.
  f.core.SetMarked(7, false);
  EXPECT_FALSE(f.core.IsMarked(2));
  EXPECT_TRUE(f.core.FMarked.empty());
}

}  // namespace
}  // namespace orgtree
