/*
 * Turns the closing of a drop-down and the commands of its mark menu into changes of the chosen
 * index, the owner's text and FMarked. Accepting takes the highlighted row first and the ticks
 * after it. Marks are item indexes matched against the object values of the rows, so a filter can
 * move rows out of the list without losing their marks.
 */
#include "support/drop_down_core.h"

#include <algorithm>

namespace orgtree {
namespace {

// Clears flag on leaving, also by an exception.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
  ~FlagScope() { FFlag = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& FFlag;
};

}  // namespace

void TDropDownCore::CloseUp(bool accept) {
  if (FClosing) return;
  bool ownEnter = false;
  {
    const FlagScope closing(FClosing);
    FHost.HidePopup();
    FDroppedDown = false;
    if (accept) ownEnter = !TakeChoice();
    if (OnCloseUp) OnCloseUp();
  }
  // Runs after the scope has cleared FClosing, so a CloseUp that the owner's Enter leads to is not
  // ignored.
  if (ownEnter) FHost.OwnEnter();
}

bool TDropDownCore::TakeChoice() {
  if (FilterableList* list = FHost.List()) {
    const int selected = list->ItemIndex();
    const int object = selected < 0 ? -1 : list->Object(selected);
    // Tested before SelectIndex, which would take -2 for no choice and could clear the text; the
    // marks stay as they were too.
    if (object == kOwnEnterLine) return false;
    SelectIndex(object);
  }
  if (!FMultiSelect) return true;
  if (CheckableList* checks = FHost.CheckList()) {
    // The highlighted row counts as chosen, so it is ticked before the ticks are read into
    // FMarked.
    if (checks->ItemIndex() >= 0) checks->SetChecked(checks->ItemIndex(), true);
    FMarked = TicksAsTheyStand();
  }
  return true;
}

std::vector<int> TDropDownCore::TicksAsTheyStand() const {
  const CheckableList* checks = FHost.CheckList();
  if (checks == nullptr) return FMarked;
  std::vector<int> ticks;
  GetCheckedObjects(*checks, ticks);
  if (const TListBoxFilterEngine* engine = FHost.Engine())
    for (const ListItem& hidden : engine->FHidden)
      if (hidden.Checked) ticks.push_back(hidden.Object);
  return ticks;
}

void TDropDownCore::SelectIndex(int index) {
  if (index >= 0 && index < ItemCount()) {
    FItemIndex = index;
    FHost.TakeText(FItems[index]);
    if (OnSelect) OnSelect();
    return;
  }
  FItemIndex = -1;
  if (!FFreeText) FHost.ClearText();
}

bool TDropDownCore::IsMarked(int index) const {
  return std::find(FMarked.begin(), FMarked.end(), index) != FMarked.end();
}

void TDropDownCore::SetMarked(int index, bool marked) {
  const auto at = std::find(FMarked.begin(), FMarked.end(), index);
  if (marked && at == FMarked.end()) FMarked.push_back(index);
  // The value of marked rules out one of the two branches, so at is not used after push_back may
  // have invalidated it.
  if (!marked && at != FMarked.end()) FMarked.erase(at);
}

void TDropDownCore::ShowOnlyMarked() {
  TListBoxFilterEngine* engine = FHost.Engine();
  if (!FMultiSelect || !FDroppedDown || engine == nullptr) return;
  engine->ShowOnly(FMarked);
}

void TDropDownCore::ShowOnlyUnmarked() {
  TListBoxFilterEngine* engine = FHost.Engine();
  if (!FMultiSelect || !FDroppedDown || engine == nullptr) return;
  std::vector<int> unmarked;
  for (int i = 0; i < ItemCount(); ++i)
    if (!IsMarked(i)) unmarked.push_back(i);
  // With every item marked the set is empty, and ShowOnly then leaves the list as it is.
  engine->ShowOnly(std::move(unmarked));
}

void TDropDownCore::MenuCommand(int number) {
  if (!FMultiSelect) return;
  // The open list may hold ticks newer than FMarked; without this the last step would overwrite
  // them.
  if (FDroppedDown) FMarked = TicksAsTheyStand();
  switch (number) {
    case kMarkAll:
    case kUnmarkAll:
      for (int i = 0; i < ItemCount(); ++i) SetMarked(i, number == kMarkAll);
      break;
    case kInvertMarks:
      // With four items and marks 1 and 3, the marks become 0 and 2.
      for (int i = 0; i < ItemCount(); ++i) SetMarked(i, !IsMarked(i));
      break;
    case kShowMarked:
      ShowOnlyMarked();
      break;
    case kShowUnmarked:
      ShowOnlyUnmarked();
      break;
  }
  ShowMarksInList();
}

void TDropDownCore::ShowMarksInList() {
  if (CheckableList* checks = FHost.CheckList()) SetCheckedFromList(*checks, FMarked);
  if (TListBoxFilterEngine* engine = FHost.Engine())
    for (ListItem& hidden : engine->FHidden) hidden.Checked = IsMarked(hidden.Object);
}

void TDropDownCore::ListEmptied() {
  if (FFreeText) CloseUp(true);
}

}  // namespace orgtree
