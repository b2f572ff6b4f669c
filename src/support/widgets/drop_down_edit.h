#pragma once
// An edit with a list of items that drops down under itself (Alt+Down, F4
// or its button) in one of the shared popups: the plain list, or the check
// list when several items can be marked.
#include <QLineEdit>
#include <functional>
#include <string>
#include <vector>

#include "support/drop_down_core.h"

class QAction;

namespace orgtree {

class THookedForm;
class THintListBox;

class TDropDownEdit : public QLineEdit, private DropDownHost {
  Q_OBJECT
 public:
  explicit TDropDownEdit(QWidget* parent = nullptr);
  ~TDropDownEdit() override;

  // FItems, FItemIndex, FFreeText, FMultiSelect, FMarked, OnSelect, OnCloseUp.
  TDropDownCore& Core() { return FCore; }
  const TDropDownCore& Core() const { return FCore; }
  // Windows-1251 texts; a last line (for instance "... and 704 more") stands
  // after the sorted items and is chosen as the field's own Enter.
  void SetItems(std::vector<std::string> items, std::string lastLine = {});
  // The filter's mode while dropped down (0 letter jump, 1 prefix, else
  // delayed substring).
  unsigned char FMode = 2;
  // Runs before the list is filled, so the items can be made fresh.
  std::function<void()> OnDropDown;
  // Makes the items afresh (SetItems) for the field's text as it now stands,
  // after the delayed filter's pause, instead of narrowing the list. Given
  // the item the user stands on (-1 for none), returns that item's new index
  // (-1 when it is gone): the user's place is kept.
  std::function<int(int current)> OnRemake;
  // The list's typed text starts as the owner's text, as when the popup
  // opens while the user types.
  bool FFilterFromText = false;

  void DropDown();
  bool DroppedDown() const { return FCore.FDroppedDown; }
  void CloseUp(bool accept) { FCore.CloseUp(accept); }
  void SelectIndex(int index) { FCore.SelectIndex(index); }
  bool IsMarked(int index) const { return FCore.IsMarked(index); }
  void SetMarked(int index, bool marked) { FCore.SetMarked(index, marked); }
  void ShowOnlyMarked() { FCore.ShowOnlyMarked(); }
  void ShowOnlyUnmarked() { FCore.ShowOnlyUnmarked(); }

  THookedForm* Popup() const { return FPopup; }
  THintListBox* ListInUse() const { return FList; }
  QAction* Button() const { return FButton; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void HidePopup() override;
  void TakeText(const std::string& text) override;
  void ClearText() override;
  FilterableList* List() override;
  CheckableList* CheckList() override;
  TListBoxFilterEngine* Engine() override;
  void OwnEnter() override;

  void FillList(int current);
  void Remake();
  void PlacePopup();

  TDropDownCore FCore{*this};
  THookedForm* FPopup = nullptr;  // a shared popup, not owned
  THintListBox* FList = nullptr;
  QAction* FButton = nullptr;
  std::string FLastLine;
};

}  // namespace orgtree
