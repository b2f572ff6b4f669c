#pragma once
// The two shared drop-down popups: a plain sorted list and a sorted check
// list with its mark menu. Made once (CreatePopups), hidden until an owner
// (TDropDownEdit) shows one under itself.
#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "support/list_filter_engine.h"

class QLabel;
class QMenu;
class QAction;

namespace orgtree {

class TDropDownEdit;

// A borderless, always-on-top popup that never takes the activation from
// its owner's window; closing it by losing the activation ends its owner's
// close-up. A click outside it closes it and reaches what was clicked (the
// search button searches at the first click), except its owner, so that the
// owner's drop-down button closes it rather than opening it again.
class THookedForm : public QWidget {
  Q_OBJECT
 public:
  THookedForm();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

// A sorted list whose items carry the owner's item index; keys typed into it
// narrow it and edit the owner's text; long items show their full text.
class THintListBox : public QListWidget, public CheckableList {
  Q_OBJECT
 public:
  explicit THintListBox(QWidget* parent);
  ~THintListBox() override;

  void FilterBy(const std::string& text) { FFilter.SetText(text); }
  TListBoxFilterEngine& Filter() { return FFilter; }
  // Empties the list, the typed text and the hidden items.
  void Reset();
  // Empties the list and its hidden items; the typed text stays.
  void ClearItems();
  // A line after the sorted items that Add never passes, standing for the
  // owner's own Enter (object value kOwnEnterLine).
  void SetLastLine(const std::string& text);
  bool HintShown() const;
  QString HintText() const;

  int Count() const override { return count(); }
  std::string Text(int index) const override;
  int Object(int index) const override;
  void Delete(int index) override;
  void Add(const std::string& text, int object) override;
  // The selected item: the current one only when it is selected (a focus
  // change alone makes an item current).
  int ItemIndex() const override;
  void SetItemIndex(int index) override;
  void BeginUpdate() override { setUpdatesEnabled(false); }
  void EndUpdate() override { setUpdatesEnabled(true); }
  bool Checked(int index) const override;
  void SetChecked(int index, bool checked) override;

  int FHintIndex = -1;
  std::string FTypedText;

 protected:
  virtual bool Checkable() const { return false; }
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void HideHint();
  void DecideHint(const QPoint& pos);
  bool HasLastLine() const;
  // Tab and Shift+Tab close the popup as losing the activation does and move
  // the focus on from the owner.
  static bool FocusKey(const QKeyEvent* event);
  void CloseAndMoveFocus(const QKeyEvent* event);
  bool FirstChoiceByKey(const QKeyEvent* event);

  QPointer<QLabel> FHintWindow;
  TListBoxFilterEngine FFilter;
};

class THintCheckListBox : public THintListBox {
  Q_OBJECT
 public:
  explicit THintCheckListBox(QWidget* parent);
  void GetCheckedObjects(std::vector<int>& list) const { orgtree::GetCheckedObjects(*this, list); }
  void SetCheckedFromList(const std::vector<int>& list) {
    orgtree::SetCheckedFromList(*this, list);
  }

 protected:
  bool Checkable() const override { return true; }
  void keyPressEvent(QKeyEvent* event) override;
};

// The popups' event handlers; never instantiated.
struct TGlobalWindow {
  static void KeyForward(THintListBox* list, QKeyEvent* key);
  static void MouseUpClose(Qt::MouseButton button);
  static void CheckClick();
  static void MenuCommand(QAction* item);
};

// Makes the popups, hidden; does nothing when they exist or there is no
// QApplication yet. They are freed by FreePopups, or before the application
// goes.
void CreatePopups();
void FreePopups();
bool PopupsCreated();

// The popups, made on first use when the load could not make them.
THookedForm* HintListForm();
THintListBox* HintList();
THookedForm* HintCheckListForm();
THintCheckListBox* HintCheckList();
QMenu* MarkMenu();

// The owner whose popup is open, or null.
extern TDropDownEdit* ActiveDropDown;
// A check box was toggled since the last mouse press in the check list.
extern bool CheckClicked;

}  // namespace orgtree
