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
};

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
  // another close-up does nothing.
  void CloseUp(bool accept);
  void SelectIndex(int index);
  bool IsMarked(int index) const;
  void SetMarked(int index, bool marked);
  void ShowOnlyMarked();
  void ShowOnlyUnmarked();
  // A mark menu command (MarkCommand); the check boxes follow FMarked after.
  void MenuCommand(int number);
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
  void TakeChoice();

  DropDownHost& FHost;
};

}  // namespace orgtree
