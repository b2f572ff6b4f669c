// The window's keyboard: the Tab order along the layout, the mnemonics, the
// tree's keys (Del, F2, Ins), the lists' keys (Enter, Ins) and the window's
// own (Ctrl+F, F5).
#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

#include "editor/ui/guarded.h"
#include "editor/ui/mnemonics.h"
#include "editor/ui/treeset.h"
#include "support/i18n.h"
#include "ui_treeset.h"

namespace orgtree {

namespace {

bool IsPlacingKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Insert;
}

// Top to bottom, left to right, as the window shows them.
std::vector<QWidget*> LayoutOrder(const Ui::TtreeSet_f& u) {
  return {u.TV,
          u.PageControl1->tabBar(),
          u.tcPerGroup,
          u.dblDest,
          u.dblResols,
          u.ReCr_SB,
          u.cbInspecDest,
          u.cbInDest,
          u.cbRemDest,
          u.sbAddNoActive,
          u.sbaDelNoActive,
          u.sbAutoAdd,
          u.sbFileSelect,
          u.sbImport,
          u.edSep,
          u.edDefDest,
          u.cbDryRun,
          u.mm,
          u.mmLogs,
          u.lbActMiss,
          u.lbNotActMiss,
          u.rbInsertBefore,
          u.rbInsertInto,
          u.cbDelDeActive,
          u.cbDragRes,
          u.cbOneDest,
          u.sbChart,
          u.BitBtn1,
          u.edSeek,
          u.sbseek,
          u.chkTextExport,
          u.sbSaveTree,
          u.sbReadtree,
          u.sbChanges,
          u.Exit_SB};
}

// Mnemonics for what is always shown, the exit and the file buttons first:
// their letters are the ones most used; then each page's own.
void AddWindowMnemonics(const Ui::TtreeSet_f& u) {
  AddMnemonics(
      {u.Exit_SB, u.sbSaveTree, u.sbReadtree, u.chkTextExport, u.sbChanges, u.cbDelDeActive,
       u.rbInsertBefore, u.rbInsertInto, u.cbDragRes, u.cbOneDest, u.sbChart},
      *u.PageControl1,
      {{u.ReCr_SB, u.sbAutoAdd, u.sbAddNoActive, u.sbaDelNoActive, u.cbInspecDest, u.cbInDest,
        u.cbRemDest},
       {u.sbFileSelect, u.sbImport, u.cbDryRun, u.sbStop}});
}

}  // namespace

void TtreeSet_f::SetUpKeyboard() {
  const Ui::TtreeSet_f& u = ui();
  const std::vector<QWidget*> order = LayoutOrder(u);
  for (std::size_t i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
  QWidget::setTabOrder(order.back(), order.front());  // from Exit round to the tree
  AddWindowMnemonics(u);
  for (QAbstractItemView* list :
       std::initializer_list<QAbstractItemView*>{u.dblDest, u.dblResols, u.lbActMiss})
    list->installEventFilter(this);
  const TreePopupMenu& menu = Popup();
  auto* seek = new QShortcut(menu.miSeek->shortcut(), this);  // owned by the window
  connect(seek, &QShortcut::activated, menu.miSeek, &QAction::trigger);
  auto* reload = new QShortcut(menu.miReload->shortcut(), this);
  connect(reload, &QShortcut::activated, this,
          [this] { RunBusy("Зареждане …", &TtreeSet_f::ReloadFromDatabase); });
  connect(menu.miSeek, &QAction::triggered, this, [this] {
    ui().edSeek->setFocus(Qt::ShortcutFocusReason);
    ui().edSeek->selectAll();
  });
  connect(menu.miReload, &QAction::triggered, this,
          [this] { RunBusy("Зареждане …", &TtreeSet_f::ReloadFromDatabase); });
}

// Del, F2 and Ins on the tree as the menu's items; Enter and Ins on a list
// as its double-click. Other keys go on.
bool TtreeSet_f::HandleKey(QObject* watched, const QKeyEvent& key) {
  const Ui::TtreeSet_f& u = ui();
  void (TtreeSet_f::*command)() = nullptr;
  if (watched == u.TV) {
    if (key.key() == Qt::Key_Delete) command = &TtreeSet_f::Delete_MIClick;
    if (key.key() == Qt::Key_F2) command = &TtreeSet_f::miSetNameClick;
    if (key.key() == Qt::Key_Insert) command = &TtreeSet_f::miNewDestClick;
  } else if (IsPlacingKey(key.key())) {
    if (watched == u.dblResols && u.dblResols->currentIndex().isValid())
      command = &TtreeSet_f::Res_DBLCBDblClick;
    if (watched == u.dblDest && u.dblDest->currentIndex().isValid())
      command = &TtreeSet_f::Dest_DBLCDblClick;
    if (watched == u.lbActMiss) command = &TtreeSet_f::lbActMissDblClick;
  }
  if (command == nullptr) return false;
  // Steps to undo, as the menu's items and the double-clicks are.
  if (command == &TtreeSet_f::miSetNameClick)
    Guarded([this] { RenameRecorded(); });
  else
    RunRecorded(command);
  return true;
}

// The tree and the lists as the database holds them now; only without
// changes, which a reload would throw away.
void TtreeSet_f::ReloadFromDatabase() {
  if (h_.FModified) {
    Status(Tr("Дървото има незаписани промени; не е презаредено."));
    return;
  }
  const LongWorkPaint::Work work(longWork_);
  const Query& dest = lists_.DestTable();
  lists_.ReopenDestTable(dest.Active() && !dest.IsEmpty() ? dest.FieldByName("DEST_ID").AsInteger()
                                                          : 0);
  lists_.ReopenUsers();
  ReloadTree();
  h_.FModified = false;
  Status(Tr("Презаредено от базата данни."));
}

}  // namespace orgtree
