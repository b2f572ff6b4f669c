#pragma once
// What a drop-down edit does with its items, its choice and its marks,
// apart from the widgets that show them.
#include <functional>
#include <string>
#include <vector>

#include "support/list_filter_engine.h"

namespace orgtree {

// The owner's widgets as the drop-down logic sees them.
class DropDownHost {
 public:
  virtual ~DropDownHost() = default;
  virtual void HidePopup() = 0;
  // Takes text as the owner's text: modified, caret at the start.
  virtual void TakeText(const std::string& text) = 0;
  virtual void ClearText() = 0;
  // The list in the popup in use, and its engine; null while none is.
  virtual FilterableList* List() = 0;
  virtual CheckableList* CheckList() = 0;  // in check-list mode
  virtual TListBoxFilterEngine* Engine() = 0;
  // The owner's own Enter, as if the popup had not been open.
  virtual void OwnEnter() {}
};

// The object value of a list's last line that stands for the owner's own
// Enter (for instance "... and 704 more", which runs the search).
inline constexpr int kOwnEnterLine = -2;

// The numbers of the mark menu's items.
enum MarkCommand {
  kMarkAll = 1,
  kUnmarkAll = 2,
  kInvertMarks = 3,
  kShowMarked = 4,
  kShowUnmarked = 5,
};

class TDropDownCore {
 public:
  explicit TDropDownCore(DropDownHost& host) : FHost(host) {}

  // Once per call, also when cancelling, fires OnCloseUp; a call during
  // another close-up does nothing. Accepting the own-Enter line keeps the
  // text and runs the owner's Enter after OnCloseUp.
  void CloseUp(bool accept);
  void SelectIndex(int index);
  bool IsMarked(int index) const;
  void SetMarked(int index, bool marked);
  void ShowOnlyMarked();
  void ShowOnlyUnmarked();
  // A mark menu command (MarkCommand) on the ticks as they stand; the check
  // boxes, shown or hidden by a filter, follow FMarked after.
  void MenuCommand(int number);
  // The ticked items of the check list in use, those a filter hides
  // included; FMarked outside check-list mode.
  std::vector<int> TicksAsTheyStand() const;
  // The filter left the list empty: a free-text owner closes accepting.
  void ListEmptied();

  std::vector<std::string> FItems;
  int FItemIndex = -1;
  bool FFreeText = false;
  bool FMultiSelect = false;
  std::vector<int> FMarked;
  bool FClosing = false;
  bool FDroppedDown = false;
  std::function<void()> OnSelect;
  std::function<void()> OnCloseUp;

 private:
  int ItemCount() const { return static_cast<int>(FItems.size()); }
  // False when the own-Enter line was chosen.
  bool TakeChoice();
  void ShowMarksInList();

  DropDownHost& FHost;
};

}  // namespace orgtree
