#pragma once
// The editor window's stored design (resources/treeset.ui), its tree images
// and its popup menu, set up on a dialog. Every component carries the name of
// the design as its objectName.

#include <QList>
#include <QPixmap>
#include <memory>

class QAction;
class QDialog;
class QFont;
class QLabel;
class QMenu;
class QWidget;

namespace Ui {
class TtreeSet_f;
}

namespace orgtree {

// ImageList1: index 0 glasses, 1 building, 2 bust with a tie, 3 bust,
// 4 check mark, 5 bust in a yellow ring, 6 bust with a cross, 7 red cross.
inline constexpr int kTreeImageCount = 8;
inline constexpr int kTreeImageSize = 18;
QList<QPixmap> TreeImages();

// The window font: MS Sans Serif 8 pt, with a fallback family that holds
// Cyrillic where that font is absent.
QFont WindowFont();

// The popup menu TV_PP of the tree, its items in menu order.
struct TreePopupMenu {
  QMenu* TV_PP = nullptr;
  QAction* N1 = nullptr;
  QAction* Delete_MI = nullptr;
  QAction* miSetName = nullptr;
  QAction* miNewDest = nullptr;
  QAction* miDestChef = nullptr;
  QAction* miPlaceinDest = nullptr;
  QMenu* miDesttype = nullptr;  // department types are added at run time
  QAction* miChart = nullptr;   // after a separator: the pictures of the branch
  QAction* miStaffList = nullptr;
  // The window's own commands, last: the search field and the reload.
  QAction* miSeek = nullptr;
  QAction* miReload = nullptr;
  QAction* miChanges = nullptr;  // the review of the changes, after the undo/redo items
};
// Builds TV_PP owned by parent; texts untranslated. Separators stand between
// the kinds of items: the tree's structure, the user, the department, the
// window. The items show their keys (Del, F2, Ins, Ctrl+F, F5); the window
// makes the keys work.
TreePopupMenu BuildTreePopupMenu(QWidget& parent);

// Passes every window title, tool tip and caption under root (button and
// label texts, group titles, tab texts and tips, edit texts, menu items)
// through the message catalogue, once each.
void TranslateWidgetTexts(QWidget* root);

// The design set up on a window: components of the generated form class
// (ui()), plus what a design file cannot hold: the tabs of tcPerGroup, the
// status panels with the progress bar pb over the status line, the hints'
// CR LF line breaks, the window font and TV_PP. Texts stay untranslated, so
// the window's creation translates them once.
class TreeSetLayout {
 public:
  explicit TreeSetLayout(QDialog& window);
  ~TreeSetLayout();
  TreeSetLayout(const TreeSetLayout&) = delete;
  TreeSetLayout& operator=(const TreeSetLayout&) = delete;

  Ui::TtreeSet_f& ui() const { return *ui_; }
  // Status panel 0 (200 wide) or 1 (250 wide): QLabels StatusPanel0/1.
  QLabel* statusPanel(int index) const { return panels_[index]; }
  const TreePopupMenu& popup() const { return popup_; }

 private:
  std::unique_ptr<Ui::TtreeSet_f> ui_;
  QLabel* panels_[2] = {nullptr, nullptr};
  TreePopupMenu popup_;
};

}  // namespace orgtree
