#include "editor/ui/treeset.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "data/db_error.h"
#include "data/db_man.h"
#include "data/workstation.h"
#include "editor/core/db_failure_text.h"
#include "editor/core/hierarchy_replacement.h"
#include "editor/core/hierarchy_snapshot.h"
#include "editor/core/reconnect.h"
#include "editor/core/snapshot_names.h"
#include "editor/core/tree_edit.h"
#include "editor/core/tree_store.h"
#include "editor/ui/action_status.h"
#include "editor/ui/busy_scope.h"
#include "editor/ui/changes_dialog.h"
#include "editor/ui/file_folders.h"
#include "editor/ui/guarded.h"
#include "editor/ui/list_drag.h"
#include "editor/ui/list_models.h"
#include "editor/ui/list_scroll_up.h"
#include "editor/ui/tree_caption_tips.h"
#include "editor/ui/tree_column_fit.h"
#include "editor/ui/tree_drag_assist.h"
#include "editor/ui/tree_model.h"
#include "editor/ui/tree_view_selection.h"
#include "hierarchy/tree_node_kind.h"
#include "support/dialogs.h"
#include "support/error.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/messages.h"
#include "support/text.h"
#include "support/widgets/menu.h"
#include "support/widgets/qt_text.h"
#include "ui_treeset.h"

namespace orgtree {

namespace {

// A save as long work: the progress bar pb follows the steps that SaveTree
// reports.
class ProgressBarSteps final : public SaveProgress {
 public:
  explicit ProgressBarSteps(LongWorkPaint& paint) : paint_(paint), work_(paint) {}
  void Start(int max) override { paint_.Start(max); }
  void SetPosition(int position) override { paint_.SetPosition(position); }
  void WaitingForWriters() override {
    if (paint_.WaitingForWriters) paint_.WaitingForWriters();
  }

 private:
  LongWorkPaint& paint_;
  LongWorkPaint::Work work_;
};

// Keeps a data-bound list view and the current record of its query in step,
// both ways.
void BindListView(QListView& view, QueryListModel& model) {
  view.setModel(&model);
  QObject::connect(&model, &QueryListModel::currentRowChanged, &view, [&view, &model](int row) {
    const QModelIndex at = model.index(row, 0);
    if (at.isValid()) {
      view.setCurrentIndex(at);
    } else {
      view.selectionModel()->clear();
    }
  });
  QObject::connect(view.selectionModel(), &QItemSelectionModel::currentChanged, &model,
                   [&model](const QModelIndex& current) {
                     if (current.isValid()) Guarded([&] { model.setCurrentRow(current.row()); });
                   });
}

// Keeps the tree view's current item and the tree's selected node in step.
void BindTreeView(QTreeView& view, TreeModel& model) {
  view.setModel(&model);
  QObject::connect(&model, &TreeModel::treeSelectionChanged, &view,
                   [&view](const QModelIndex& current) {
                     if (current.isValid()) {
                       view.setCurrentIndex(current);
                     } else {
                       view.selectionModel()->clear();
                     }
                   });
  QObject::connect(view.selectionModel(), &QItemSelectionModel::currentChanged, &model,
                   [&model](const QModelIndex& current) {
                     // While the tree changes its structure it chooses its own selection.
                     if (model.changing()) return;
                     model.tree().SetSelected(model.nodeOf(current));
                   });
}

// A list row is one line of text, a node one line with an image of one size.
// Without saying so a view measures every row's text whenever it is laid
// out: the user list on the tab by name is every active user.
void MeasureRowsAlike(const Ui::TtreeSet_f& u) {
  for (QListView* list :
       std::initializer_list<QListView*>{u.dblDest, u.dblResols, u.lbActMiss, u.lbNotActMiss})
    list->setUniformItemSizes(true);
  u.TV->setUniformRowHeights(true);
}

// Both hierarchy-file dialogs; a save dialog proposes fileName and asks
// before it lets an existing file be replaced.
FileDialogOptions HierarchyFileDialog(std::string fileName = {}) {
  return FileDialogOptions{.Filter = HierarchyFileFilter(),
                           .DefaultExtension = kHierarchyFileDefaultExtension,
                           .FileName = std::move(fileName),
                           .AskBeforeOverwrite = true};
}

// An absolute name in a folder that exists: a dialog given a name in a
// missing folder used to cut its leading "/".
std::string ProposedName(std::string_view extension) {
  return ProposedSnapshotName(StartFolder(FileKind::Hierarchy), LocalTimeNow(), extension);
}

// Why path's folder cannot take a file (an errno value); none when it can.
std::optional<int> FolderProblem(const std::string& path) {
  std::error_code error;
  const auto folder = std::filesystem::status(std::filesystem::path(path).parent_path(), error);
  if (std::filesystem::is_directory(folder)) return std::nullopt;
  return std::filesystem::exists(folder) ? ENOTDIR : ENOENT;
}

// A device or a pipe exists too: the read refuses it with a message.
bool IsExistingFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// Runs write, which replaces the file only when it has all of it; a failure
// is shown with its reason.
template <class Fn>
void WriteSnapshot(Fn&& write) {
  std::string reason;
  try {
    write();
    return;
  } catch (const FileError& e) {
    reason = e.what();
  } catch (const DbError& e) {
    reason = e.what();
  }
  Dialogs().ShowMessage(SError + " : " + reason + "\r\n" + Tr("Файлът не е записан."),
                        Severity::Error);
}

// Decides a restore with its transaction open: a file entered whole is
// reported and kept; with refused records the user chooses.
bool KeepRestored(const RestoreReport& report, const std::string& path) {
  if (report.Refused == 0) {
    Dialogs().ShowMessage(Tr("Файлът") + " " + PathInMessage(path) + " " +
                          Tr("беше въведен успешно"));
    return true;
  }
  // Keeping none of the records would empty the hierarchy.
  if (report.Entered == 0) {
    Dialogs().ShowMessage(RefusedRecordsText(report) + "\r\n" +
                              Tr("Нито един запис не е въведен; досегашната йерархия остава "
                                 "непроменена."),
                          Severity::Warning);
    return false;
  }
  return Dialogs().Confirm(RefusedRecordsText(report) + "\r\n" +
                               Tr("Да се запазят ли въведените записи вместо досегашната "
                                  "йерархия? Иначе досегашната йерархия остава непроменена."),
                           DefaultAnswer::No);
}

// One recorded command: its edit taken back or done again, when the tree
// is still what the command left (or found). A command that wrote values
// alone (a department's type) has no edit of the tree.
class TreeUndoCommand final : public QUndoCommand {
 public:
  TreeUndoCommand(TtreeSet_f& window, std::optional<TreeEdit> edit, const QString& name,
                  TtreeSet_f::StepWrites writes)
      : QUndoCommand(name), w_(window), edit_(std::move(edit)), writes_(std::move(writes)) {}
  void undo() override { Apply(true); }
  void redo() override {
    if (std::exchange(pushed_, false)) return;  // done already by the command itself
    Apply(false);
  }

 private:
  void Apply(bool undo) {
    Hierarchy& h = w_.H();
    if (w_.ChangedOutsideSteps()) {
      // Changed by something not recorded: the steps no longer fit the tree.
      Dialogs().ShowMessage(Tr("Дървото е променено извън отменяните команди; отмяната не "
                               "е възможна."),
                            Severity::Warning);
      QTimer::singleShot(0, &w_, [this] { w_.UndoStack().clear(); });
      return;
    }
    if (edit_ && undo)
      edit_->Undo(h);
    else if (edit_)
      edit_->Redo(h);
    w_.StepDone();
    const bool written = writes_.Database && writes_.Database(undo);
    w_.UndoneOrRedone(text(), undo, written, writes_);
  }

  TtreeSet_f& w_;
  std::optional<TreeEdit> edit_;
  TtreeSet_f::StepWrites writes_;
  bool pushed_ = true;
};

QString WithoutMnemonic(QString text) { return text.remove(QLatin1Char('&')).trimmed(); }

// A command's name for the undo items: what it is, and the node it is on.
QString NamedAfter(const QString& what, const TreeNode* node) {
  const QString name = WithoutMnemonic(what);
  return node ? name + QStringLiteral(" „") + ToQ(node->Text()) + QStringLiteral("“") : name;
}

DragSource SourceOf(const QDropEvent& event, const Ui::TtreeSet_f& ui) {
  const QObject* source = event.source();
  if (source == ui.TV) return DragSource::Tree;
  if (source == ui.dblResols) return DragSource::UserList;
  return DragSource::Other;
}

}  // namespace

TtreeSet_f::TtreeSet_f(TDM& dm, QWidget* parent)
    : QDialog(parent),
      dm_(dm),
      lists_(dm.db_data, *this, UsersShown::OfDepartment),
      layout_(*this),
      longWork_(*layout_.ui().mmLogs, *layout_.ui().pb) {
  if (!dm_.DBMan) throw Error(Tr("Редакторът се отваря само с диспечера на базата данни"));
  longWork_.WaitingForWriters = [this] {
    Status(Tr("Чакане: друга работна станция записва …"));
    layout_.statusPanel(1)->repaint();  // the wait holds the event loop
  };
  BindViews();
  SetUpSeekDropDown();
  SetUpDefDestDropDown();
  ConnectHandlers();
  ConnectCommands();
  SetUpUndo();
  FormCreate();
  SetUpKeyboard();
}

TtreeSet_f::~TtreeSet_f() {
  // FormDestroy. The views let go of the models before the models and the
  // queries they show go.
  h_.Pool.FNodeInfo.clear();
  ui().TV->setModel(nullptr);
  ui().dblDest->setModel(nullptr);
  ui().dblResols->setModel(nullptr);
}

void TtreeSet_f::BindViews() {
  treeModel_ = std::make_unique<TreeModel>(h_.TV, TreeImages());
  destModel_ = std::make_unique<QueryListModel>(lists_.DestTable(), "DEST_ID", "DEST_TXT");
  usersModel_ = std::make_unique<QueryListModel>(lists_.Users(), "RES_ID", "RES_TXT");
  destModel_->AfterScroll = [this] { Dest_TBLAfterScroll(); };
  BindTreeView(*ui().TV, *treeModel_);
  KeepSelectionShown(*ui().TV, *treeModel_);
  new TreeColumnFit(*ui().TV);    // owned by the view
  new TreeCaptionTips(*ui().TV);  // owned by the view
  treeDrag_ =
      std::make_unique<TreeDragAssist>(*ui().TV, *treeModel_, [this] { return Options().DDMode; });
  BindListView(*ui().dblDest, *destModel_);
  BindListView(*ui().dblResols, *usersModel_);
  // Owned by the lists.
  new EarlierRowsAtTop(*ui().dblResols, *usersModel_);
  new ListEndKeys(
      *ui().dblResols, *usersModel_,
      [this] { Guarded([this] { lists_.ShowUsers(UsersShown::ByName); }); },
      [this] { Guarded([this] { lists_.UsersToEnd(); }); });
  new ListEndKeys(*ui().dblDest, *destModel_, nullptr,
                  [this] { Guarded([this] { lists_.DestTable().Last(); }); });
  MeasureRowsAlike(ui());

  // Users leave the list by dragging once the pointer has moved 6 pixels.
  QListView& users = *ui().dblResols;
  new ListDragStarter(users, [&users] { StartListDrag(users); });  // owned by the list
  ui().dblDest->setAcceptDrops(true);
  ui().dblDest->viewport()->setAcceptDrops(true);
  ui().TV->setAcceptDrops(true);
  ui().TV->viewport()->setAcceptDrops(true);
  ui().TV->installEventFilter(this);
  ui().TV->viewport()->installEventFilter(this);
  ui().dblDest->viewport()->installEventFilter(this);
}

void TtreeSet_f::ConnectHandlers() {
  const auto& u = ui();
  connect(u.tcPerGroup, &QTabBar::currentChanged, this,
          [this] { Guarded([this] { tcPerGroupChange(); }); });
  // Long work shows the wait cursor and says what runs.
  const auto busy = [this](QAbstractButton* button, void (TtreeSet_f::*handler)(),
                           const char* what) {
    connect(button, &QAbstractButton::clicked, this,
            [this, handler, what] { RunBusy(what, handler); });
  };
  // The commands that change the tree, each a step to undo.
  const auto recorded = [this](QAbstractButton* button, void (TtreeSet_f::*handler)(),
                               const char* what) {
    connect(button, &QAbstractButton::clicked, this, [this, button, handler, what] {
      RunBusy(what,
              [&] { Recorded(NamedAfter(button->text(), nullptr), [&] { (this->*handler)(); }); });
    });
  };
  busy(u.Exit_SB, &TtreeSet_f::Exit_SBClick, "Записване …");
  busy(u.BitBtn1, &TtreeSet_f::BitBtn1Click, "Попълване на вложеността …");
  busy(u.sbSaveTree, &TtreeSet_f::sbSaveTreeClick, "Записване …");
  // A read loads the tree anew from the file's rows: one step all the same.
  connect(u.sbReadtree, &QAbstractButton::clicked, this, [this] {
    RunBusy("Въвеждане …", [this] {
      Recorded(
          NamedAfter(ui().sbReadtree->text(), nullptr), [this] { sbReadtreeClick(); }, {},
          Refill::IsAStep);
    });
  });
  recorded(u.ReCr_SB, &TtreeSet_f::ReCr_SBClick, "Построяване …");
  recorded(u.sbAutoAdd, &TtreeSet_f::sbAutoAddClick, "Построяване …");
  recorded(u.sbAddNoActive, &TtreeSet_f::sbAddNoActiveClick, "Построяване …");
  recorded(u.sbaDelNoActive, &TtreeSet_f::sbaDelNoActiveClick, "Построяване …");
  recorded(u.sbFileSelect, &TtreeSet_f::sbFileSelectClick, "Въвеждане …");
  recorded(u.sbImport, &TtreeSet_f::sbImportClick, "Въвеждане …");
  connect(u.cbInDest, &QCheckBox::clicked, this, [this] { cbInDestClick(); });
  connect(u.cbInspecDest, &QCheckBox::clicked, this, [this] { cbInspecDestClick(); });
  auto on = [this](auto* sender, auto signal, void (TtreeSet_f::*handler)()) {
    connect(sender, signal, this,
            [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
  };
  connect(u.lbActMiss, &QListWidget::doubleClicked, this,
          [this] { RunRecorded(&TtreeSet_f::lbActMissDblClick); });
  on(u.sbseek, &QToolButton::clicked, &TtreeSet_f::sbseekClick);
  on(u.edSeek, &QLineEdit::returnPressed, &TtreeSet_f::sbseekClick);
  on(u.sbChart, &QPushButton::clicked, &TtreeSet_f::miChartClick);
  on(u.sbChanges, &QPushButton::clicked, &TtreeSet_f::sbChangesClick);
  connect(u.PageControl1, &QTabWidget::currentChanged, this,
          [this](int index) { Guarded([this, index] { PageControl1Change(index); }); });
}

void TtreeSet_f::RunBusy(const char* what, void (TtreeSet_f::*handler)()) {
  RunBusy(what, [this, handler] { (this->*handler)(); });
}

void TtreeSet_f::RunBusy(const char* what, const std::function<void()>& work) {
  const BusyScope scope(*layout_.statusPanel(1), *ui().pb, QString::fromStdString(TrUtf8(what)),
                        HeldDuringWork());
  Guarded(work);
}

std::vector<QWidget*> TtreeSet_f::HeldDuringWork() const {
  const auto& u = ui();
  std::vector<QWidget*> held = {u.Panel1, u.Panel4, u.gb1, u.ReCr_SB, u.sbAutoAdd};
  // The import page's controls one by one, not the page: a disabled page
  // would disable the stop button a running import enables. The import
  // button keeps the state the page's commands give it.
  for (QWidget* w : u.TabSheet2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w != u.sbStop && w != u.sbImport) held.push_back(w);
  return held;
}

void TtreeSet_f::ConnectCommands() {
  const TreePopupMenu& menu = Popup();
  auto on = [this](QAction* action, void (TtreeSet_f::*handler)()) {
    connect(action, &QAction::triggered, this, [this, action, handler] {
      RunRecorded(handler, NamedAfter(action->text(), h_.TV.Selected()));
    });
  };
  on(menu.N1, &TtreeSet_f::N1Click);
  on(menu.Delete_MI, &TtreeSet_f::Delete_MIClick);
  connect(menu.miSetName, &QAction::triggered, this,
          [this] { Guarded([this] { RenameRecorded(); }); });
  on(menu.miNewDest, &TtreeSet_f::miNewDestClick);
  on(menu.miDestChef, &TtreeSet_f::miDestChefClick);
  on(menu.miPlaceinDest, &TtreeSet_f::miPlaceinDestClick);
  on(menu.miChart, &TtreeSet_f::miChartClick);
  on(menu.miStaffList, &TtreeSet_f::miStaffListClick);
  connect(menu.miChanges, &QAction::triggered, this,
          [this] { Guarded([this] { sbChangesClick(); }); });
  connect(ui().TV, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ShowTreePopup(pos); });
  connect(ui().dblDest, &QAbstractItemView::doubleClicked, this,
          [this] { RunRecorded(&TtreeSet_f::Dest_DBLCDblClick); });
  connect(ui().dblResols, &QAbstractItemView::doubleClicked, this,
          [this] { RunRecorded(&TtreeSet_f::Res_DBLCBDblClick); });
}

void TtreeSet_f::RunRecorded(void (TtreeSet_f::*handler)()) {
  const TreePopupMenu& menu = Popup();
  QString name;
  if (handler == &TtreeSet_f::Delete_MIClick)
    name = NamedAfter(menu.Delete_MI->text(), h_.TV.Selected());
  else if (handler == &TtreeSet_f::miNewDestClick)
    name = NamedAfter(menu.miNewDest->text(), h_.TV.Selected());
  else if (handler == &TtreeSet_f::Dest_DBLCDblClick)
    name = QString::fromStdString(TrUtf8("добавяне на отдел"));
  else if (handler == &TtreeSet_f::Res_DBLCBDblClick)
    name = QString::fromStdString(TrUtf8("поставяне на потребител"));
  else if (handler == &TtreeSet_f::lbActMissDblClick)
    name = QString::fromStdString(TrUtf8("поставяне на липсващ потребител"));
  RunRecorded(handler, name);
}

void TtreeSet_f::RunRecorded(void (TtreeSet_f::*handler)(), const QString& name) {
  Guarded([&] {
    Recorded(
        name, [&] { (this->*handler)(); }, {}, Refill::StartsAnew, Heard::Families);
  });
}

// Each command's outcome goes to the status line, read from what it did to the tree.
void TtreeSet_f::N1Click() {
  const TreeChangeWatch watch(*treeModel_);
  TreeCommands(Parts()).AddVirtualGroup();
  Status(GroupStatus(watch));
}
void TtreeSet_f::Delete_MIClick() {
  const std::string caption = h_.TV.Selected() ? h_.TV.Selected()->Text() : std::string();
  const TreeChangeWatch watch(*treeModel_);
  TreeCommands(Parts()).DeleteSelected();
  Status(DeleteStatus(watch, caption));
}
void TtreeSet_f::miSetNameClick() {
  const std::string caption = h_.TV.Selected() ? h_.TV.Selected()->Text() : std::string();
  TreeCommands(Parts()).RenameSelected();
  Status(RenameStatus(caption, h_.TV.Selected()));
}
void TtreeSet_f::miNewDestClick() {
  const TreeChangeWatch watch(*treeModel_);
  TreeCommands(Parts()).AddDepartmentByName();
  Status(DepartmentStatus(watch, h_.TV.Selected()));
}
void TtreeSet_f::miDestChefClick() {
  TreeCommands(Parts()).MakeSelectedUserChief();
  Status(ChiefStatus(h_, h_.TV.Selected()));
}
void TtreeSet_f::miPlaceinDestClick() {
  TreeCommands(Parts()).SetUserDepartmentFromTree();
  Status(UserDepartmentStatus(h_, h_.TV.Selected()));
}
void TtreeSet_f::Dest_DBLCDblClick() {
  const TreeChangeWatch watch(*treeModel_);
  DragDrop(Parts()).AddCurrentDepartment();
  Status(DepartmentStatus(watch, h_.TV.Selected()));
}
void TtreeSet_f::Res_DBLCBDblClick() {
  const TreeChangeWatch watch(*treeModel_);
  DragDrop(Parts()).PlaceCurrentUser();
  Status(UserStatus(watch, h_.TV.Selected()));
}
void TtreeSet_f::TVDragDrop(DragSource source, TreeNode* target) {
  const TreeNode* dragged = source == DragSource::Tree ? h_.TV.Selected() : nullptr;
  const TreeChangeWatch watch(*treeModel_);
  DragDrop(Parts()).DropOnTree(source, target);
  Status(DropStatus(watch, source, dragged, target, h_.TV.Selected()));
}
void TtreeSet_f::dblDestDragDrop(DragSource source) {
  DragDrop(Parts()).DropOnDepartmentList(source);
}

void TtreeSet_f::FormCreate() {
  TranslateWidgetTexts(this);
  lists_.Open();  // Dest_TBL's first AfterScroll opens qrRes for the first department
  h_.Pool.FNodeInfo.resize(kInitialPoolSlots);
  // WQ lets go of the rows once the tree holds them: they would stay for the
  // window's life.
  TellEmptyRows(LoadStoredTree(h_, dm_.WQ));
  KeepLoadedShape();
  h_.TV.SetSelected(h_.TV.First());  // a first double-click in a list places under the root
  {
    const QSignalBlocker quiet(ui().tcPerGroup);
    ui().tcPerGroup->setCurrentIndex(0);
  }
  ui().PageControl1->setCurrentIndex(0);
  ui().mm->clear();
  ui().mmLogs->clear();
  cbInDestClick();
  h_.FModified = false;
  BuildDestTypeMenu();
}

void TtreeSet_f::BuildDestTypeMenu() {
  destTypeGroup_ = new QActionGroup(this);
  destTypeGroup_->setObjectName(QStringLiteral("miDesttypeGroup"));
  destTypeGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  Query* types = dm_.DBMan->GetDS("wq", kDestTypesSql, true, false);
  if (!types || !types->Active()) return;
  const TreePopupMenu& menu = Popup();
  for (types->First(); !types->Eof(); types->Next()) {
    QAction* item =
        AddMenuItem(menu.TV_PP, menu.miDesttype, ToQ(types->FieldByName("DSTNT_TYPE").AsString()),
                    types->FieldByName("DSTNT_ID").AsInteger(),
                    [this](QAction* clicked) { DestTypeItemClick(clicked); });
    item->setCheckable(true);
    destTypeGroup_->addAction(item);
  }
}

// The item checked is the type the database holds, whatever the click did.
void TtreeSet_f::DestTypeItemClick(QAction* item) {
  Guarded([&] {
    const QString what = Popup().miDesttype->title() + QStringLiteral(" ") + item->text();
    Recorded(
        NamedAfter(what, h_.TV.Selected()),
        [&] { TreeCommands(Parts()).SetDepartmentType(ActionTag(item)); }, {}, Refill::StartsAnew,
        Heard::Families);
    CheckCurrentDestType();
  });
}

void TtreeSet_f::CheckCurrentDestType() {
  const TreeNode* node = h_.TV.Selected();
  int type = 0;  // no DSTNT_ID: nothing checked
  if (node && IsDepartment(node)) {
    Query q(dm_.db_data);
    q.SetSQL("select dest_type from destination_nom where dest_id = :id");
    q.ParamByName("id").SetInteger(h_.Info(node).DestId);
    q.Open();
    if (!q.IsEmpty() && !q.Fields(0).IsNull()) type = q.Fields(0).AsInteger();
  }
  for (QAction* item : destTypeGroup_->actions()) item->setChecked(ActionTag(item) == type);
}

void TtreeSet_f::ShowTreePopup(const QPoint& pos) {
  const TreePopupMenu& menu = Popup();
  if (const auto enabling = PopupEnablingFor(h_.TV.Selected())) {
    menu.N1->setEnabled(enabling->N1);
    menu.Delete_MI->setEnabled(enabling->Delete_MI);
    menu.miSetName->setEnabled(enabling->miSetName);
    menu.miNewDest->setEnabled(enabling->miNewDest);
    menu.miDestChef->setEnabled(enabling->miDestChef);
    menu.miPlaceinDest->setEnabled(enabling->miPlaceinDest);
    menu.miDesttype->menuAction()->setEnabled(enabling->miDesttype);
  }
  menu.miReload->setEnabled(!h_.FModified);  // a reload would throw the changes away
  Guarded([this] { CheckCurrentDestType(); });
  menu.miChart->setEnabled(h_.TV.First() != nullptr);
  menu.miStaffList->setEnabled(h_.TV.First() != nullptr);
  menu.TV_PP->popup(ui().TV->viewport()->mapToGlobal(pos));
}

// ---- the lists ----

int TtreeSet_f::TabIndexByName(const char* caption) const {
  const QString translated = QString::fromStdString(TrUtf8(caption));
  const QString plain = QString::fromUtf8(caption);
  const QTabBar& tabs = *ui().tcPerGroup;
  for (int i = 0; i < tabs.count(); ++i) {
    if (tabs.tabText(i) == translated || tabs.tabText(i) == plain) return i;
  }
  return -1;
}

bool TtreeSet_f::ByNameTabActive() const {
  return ui().tcPerGroup->currentIndex() == TabIndexByName(kTabByName);
}

void TtreeSet_f::tcPerGroupChange() {
  const bool byName = ByNameTabActive();
  lists_.ShowUsers(byName ? UsersShown::ByName : UsersShown::OfDepartment);
  ui().dblDest->setVisible(!byName);
}

void TtreeSet_f::Dest_TBLAfterScroll() {
  if (!ByNameTabActive()) lists_.FollowDepartment();
}

void TtreeSet_f::PositionOnUser(int userId) {
  ui().PageControl1->setCurrentIndex(0);
  {
    const QSignalBlocker quiet(ui().tcPerGroup);
    ui().tcPerGroup->setCurrentIndex(TabIndexByName(kTabByName));
  }
  tcPerGroupChange();
  ui().dblResols->setFocus();
  lists_.LocateListedUser(userId);
}

// ---- options, log ----

const EditorOptions& TtreeSet_f::Options() {
  EditorOptions& options = lists_.Options();
  options.DelDeActive = ui().cbDelDeActive->isChecked();
  options.OneDest = ui().cbOneDest->isChecked();
  options.DragRes = ui().cbDragRes->isChecked();
  options.DDMode = ui().rbInsertInto->isChecked() ? 1 : 0;
  options.InspecDest = ui().cbInspecDest->isChecked();
  options.InDest = ui().cbInDest->isChecked();
  options.RemDest = ui().cbRemDest->isChecked();
  return options;
}

// The commands read the options the panel shows as they start.
EditorParts TtreeSet_f::Parts() {
  Options();
  return EditorParts{h_, lists_, dm_};
}

void TtreeSet_f::Log(const std::string& line) { longWork_.Log(line); }

void TtreeSet_f::ProcessEvents() { longWork_.Step(); }

void TtreeSet_f::Status(const std::string& text) {
  QLabel& panel = *layout_.statusPanel(1);
  panel.setText(ToQ(text));
  panel.setToolTip(panel.text());  // the whole text where the panel cuts it
}

void TtreeSet_f::cbInDestClick() {
  const auto& u = ui();
  u.cbInspecDest->setChecked(!u.cbInDest->isChecked());
  u.cbRemDest->setEnabled(!u.cbInDest->isChecked());
  u.cbRemDest->setChecked(u.cbInspecDest->isChecked());
}

void TtreeSet_f::cbInspecDestClick() {
  const auto& u = ui();
  u.cbInDest->setChecked(!u.cbInspecDest->isChecked());
  u.cbRemDest->setEnabled(u.cbInspecDest->isChecked());
  u.cbRemDest->setChecked(u.cbInspecDest->isChecked());
}

// ---- the hierarchy file ----

void TtreeSet_f::sbSaveTreeClick() {
  const bool outline = ui().chkTextExport->isChecked();
  const std::string path = Dialogs().SaveFileName(
      {},
      HierarchyFileDialog(ProposedName(outline ? kOutlineFileExtension : kHierarchyFileExtension)));
  if (path.empty()) return;
  // Checked before the tree is stored for the file: a file that cannot be
  // written used to fail only after the tree was saved.
  if (const std::optional<int> problem = FolderProblem(path)) {
    Dialogs().ShowMessage(SError + " : " + PathInMessage(path) + ": " + std::strerror(*problem) +
                              "\r\n" + Tr("Файлът не е записан."),
                          Severity::Error);
    return;
  }
  RememberFolder(FileKind::Hierarchy, path);
  if (outline) {
    WriteSnapshot([&] { ExportTreeOutline(h_.TV, path); });
  } else if (!h_.FModified || StoreTreeForFile()) {
    WriteSnapshot([&] { ExportHierarchyFile(dm_.WQ, path); });
  }
}

// The file is written from IGROUP, so unsaved changes go there first. A tree
// the table did not take stops the save: the old rows would pass for it.
bool TtreeSet_f::StoreTreeForFile() {
  ProgressBarSteps progress(longWork_);
  switch (SaveTree(h_.TV, h_.Pool, dm_.WQ, dm_.db_data, &progress)) {
    case SaveResult::Written:
      KeepLoadedShape();  // the saved tree is the new starting point
      Status(SavedStatus(h_.TV.Count()));
      return true;
    case SaveResult::NothingToSave:
      return true;
    case SaveResult::StrayNode:
    case SaveResult::BeyondKeyLimits:
    case SaveResult::KeptEditing:
    case SaveResult::Busy:
    case SaveResult::Failed:
      break;
  }
  Dialogs().ShowMessage(Tr("Дървото не е записано в базата данни, затова файлът не е записан."),
                        Severity::Warning);
  return false;
}

void TtreeSet_f::sbReadtreeClick() {
  FileDialogOptions options = HierarchyFileDialog();
  options.Folder = StartFolder(FileKind::Hierarchy);
  const std::string path = Dialogs().OpenFileName({}, options);
  if (path.empty() || !IsExistingFile(path)) return;
  RememberFolder(FileKind::Hierarchy, path);
  // The file as a whole first: one whose records form no tree asks nothing
  // and leaves IGROUP as it is.
  std::vector<IgtRecord> records;
  try {
    records = ReadHierarchyFile(path);
  } catch (const FileError& e) {
    Dialogs().ShowMessage(SError + " : " + e.what() + " " + Tr("файлът не е въведен") + " ",
                          Severity::Error);
    return;
  }
  if (!ReadConfirmed(path, records.size())) return;
  RestoreFile(path, records);
  // The read is a step to undo (when recorded): the stack goes on.
  ReloadTree(UndoSteps::Keep);
}

// The question before a read names the counts; a file that empties the
// hierarchy asks a second time, naming that.
bool TtreeSet_f::ReadConfirmed(const std::string& path, std::size_t records) {
  const std::int64_t stored = ReadStoredVersions(dm_.db_data).Rows;
  std::string question = " " +
                         Tr("Текущото дърво на йерархия ще бъде изтрито и ще бъде въведено "
                            "записаното в файл") +
                         " : " + PathInMessage(path) + "\r\n" +
                         ReplacementCountText(records, stored);
  // A file cut short, or the wrong one.
  if (records > 0 && ShrinksByHalf(records, stored))
    question +=
        "\r\n" + Tr("Внимание: файлът съдържа по-малко от половината от записаните редове.");
  if (!Dialogs().Confirm(question, DefaultAnswer::No)) return false;
  return records > 0 || Dialogs().Confirm(EmptyingQuestion(stored), DefaultAnswer::No);
}

// Replaces IGROUP by the records in one transaction, with the nesting table
// and the audit record; any error leaves the old rows and is shown.
void TtreeSet_f::RestoreFile(const std::string& path, const std::vector<IgtRecord>& records) {
  try {
    RestoreHierarchy(
        dm_.db_data, dm_.WQ, records,
        [&path](const RestoreReport& report) { return KeepRestored(report, path); }, nullptr,
        [this] { WriteStoredNestingAndRecord(dm_, Record()); });
  } catch (const DbError& e) {
    Dialogs().ShowMessage(DbFailureMessage(Tr("Файлът не е въведен."), e), Severity::Error);
  } catch (const std::exception& e) {
    Dialogs().ShowMessage(SError + " : " + e.what() + " " + Tr("файлът не е въведен") + " ",
                          Severity::Error);
  }
}

// The tree as the table now holds it, whatever the restore did.
void TtreeSet_f::ReloadTree(UndoSteps steps) {
  TellEmptyRows(LoadStoredTree(h_, dm_.WQ, kReloadTreeSql));
  KeepLoadedShape(steps);
  h_.TV.SetSelected(h_.TV.First());
}

// ---- leaving ----

NestingFeedback TtreeSet_f::NestingLog() {
  NestingFeedback feedback;
  feedback.Log = [this](const std::string& line) { Log(line); };
  feedback.ProcessEvents = [this] { ProcessEvents(); };
  return feedback;
}

ReplacementRecord TtreeSet_f::Record() { return {NestingLog(), ui().PageControl1->currentIndex()}; }

bool TtreeSet_f::BuildNesting() {
  const LongWorkPaint::Work work(longWork_);
  return orgtree::BuildNesting(h_, *dm_.DBMan, NestingLog());
}

void TtreeSet_f::BitBtn1Click() {
  ui().PageControl1->setCurrentIndex(1);
  Status(NestingStatus(BuildNesting()));
}

// The tree, its nesting table and the audit record in one transaction;
// false when the window must stay open (the failure was shown).
bool TtreeSet_f::StoreOnExit() {
  const LongWorkPaint::Work work(longWork_);
  if (h_.FModified) {
    ProgressBarSteps progress(longWork_);
    SaveOptions options;
    options.Progress = &progress;
    options.BeforeOverwriteQuestion = [this] { OfferStoredDifference(); };
    const SaveResult saved = SaveHierarchy(h_, dm_, options, Record());
    if (saved == SaveResult::Written) return true;
    // Any other result but an empty tree stored nothing and said so: the
    // changes stay in the window.
    if (saved != SaveResult::NothingToSave) return false;
  }
  return RebuildNestingAndRecord(h_, dm_, Record());
}

void TtreeSet_f::Exit_SBClick() {
  ui().Exit_SB->setEnabled(false);
  exiting_ = true;
  // The window stays open; the button may be pressed again.
  const auto stayOpen = [this] {
    exiting_ = false;
    ui().Exit_SB->setEnabled(true);
  };
  try {
    // After a lost server the exit tries again on a new connection.
    ReattachIfLost(dm_.db_data);
    if (h_.FModified && !ReviewedBeforeSave()) return stayOpen();
    if (!StoreOnExit()) return stayOpen();
    h_.FModified = false;
  } catch (...) {
    stayOpen();
    throw;
  }
  exiting_ = false;
  accept();
}

void TtreeSet_f::KeepLoadedShape(UndoSteps steps) {
  loaded_ = ShapeOf(h_.TV, h_.Pool);
  if (steps == UndoSteps::Keep) return;
  // The tree as loaded or saved is where undo starts.
  undo_->clear();
  ++undoStarts_;
  StepDone();
}

void TtreeSet_f::SetUpUndo() {
  changes_ = std::make_unique<TreeChangeCount>(h_.TV);
  undo_ = new QUndoStack(this);
  undoAction_ = undo_->createUndoAction(this, QString::fromStdString(TrUtf8("Отмени")));
  undoAction_->setObjectName(QStringLiteral("miUndo"));
  undoAction_->setShortcut(QKeySequence::Undo);
  redoAction_ = undo_->createRedoAction(this, QString::fromStdString(TrUtf8("Повтори")));
  redoAction_->setObjectName(QStringLiteral("miRedo"));
  redoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  for (QAction* action : {undoAction_, redoAction_}) {
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
  }
  Popup().TV_PP->addSeparator();
  Popup().TV_PP->addAction(undoAction_);
  Popup().TV_PP->addAction(redoAction_);
}

void TtreeSet_f::Recorded(const QString& name, const std::function<void()>& command,
                          const std::function<DatabaseStep()>& database, Refill refill,
                          Heard heard) {
  // A change no recorded command made: the steps kept no longer fit. Steps
  // undone are dropped by the push alone; those before them still fit, as
  // their undo left the tree as they had it.
  if (ChangedOutsideSteps()) undo_->clear();
  TreeShape before;
  std::vector<TNodeInfo> records;
  std::optional<CommandFamilies> families;
  if (heard == Heard::Families) {
    families.emplace(h_);
  } else {
    before = ShapeOf(h_.TV, h_.Pool);
    records = TreeEdit::RecordsOf(h_.Pool);
  }
  const WrittenMark mark = MarkOf(lists_.Written());
  const std::uint64_t starts = undoStarts_;
  const auto keep = [&] {
    StepDone();
    if (undoStarts_ != starts) return;  // saved meanwhile: the new starting point
    // Refilled (its slots handed out again from the start) by a new
    // hierarchy: that starts anew.
    const bool refilled = families ? families->Refilled()
                                   : h_.Pool.FNodeCount < static_cast<int>(records.size()) ||
                                         !SameNodes(before, h_.Pool);
    if (refilled && (refill == Refill::StartsAnew || families)) {
      undo_->clear();
      return;
    }
    std::optional<TreeEdit> edit =
        families ? TreeEdit::Of(*families, h_) : TreeEdit::Between(before, records, h_);
    StepWrites writes;
    writes.Part = WrittenSince(lists_.Written(), mark);
    if (!edit && writes.Part.Values.empty()) return;
    writes.Reloaded = refill == Refill::IsAStep;
    writes.Database = WritingBack(writes.Part, database ? database() : DatabaseStep());
    undo_->push(new TreeUndoCommand(*this, std::move(edit), name, writes));
  };
  try {
    command();
  } catch (...) {
    keep();
    throw;
  }
  keep();
}

TtreeSet_f::DatabaseStep TtreeSet_f::WritingBack(const WrittenChanges& part, DatabaseStep rename) {
  const WrittenChanges deactivated = DeactivationsOf(part);
  const bool deactivates =
      !deactivated.InactiveUserIds.empty() || !deactivated.InactiveDepartmentIds.empty();
  WrittenChanges valued;
  valued.Values = part.Values;
  if (!rename && !deactivates && valued.Values.empty()) return {};
  WrittenChanges renamed;
  renamed.RenamedDepartments = part.RenamedDepartments;
  // What was written back is no longer what stays written, and comes again
  // with a redo.
  const auto keepTrack = [this](const WrittenChanges& what, bool undo) {
    undo ? WithdrawWritten(lists_.Written(), what) : AppendWritten(lists_.Written(), what);
  };
  return [=, this](bool undo) {
    bool written = false;
    if (rename && rename(undo)) {
      keepTrack(renamed, undo);
      written = true;
    }
    if (deactivates && WriteDeactivationsBack(dm_.WQ, deactivated, undo)) {
      keepTrack(deactivated, undo);
      Query& dest = lists_.DestTable();
      lists_.ReopenUsers();
      lists_.ReopenDestTable(
          dest.Active() && !dest.IsEmpty() ? dest.FieldByName("DEST_ID").AsInteger() : 0);
      written = true;
    }
    if (!valued.Values.empty() && WriteValuesBack(dm_.WQ, valued.Values, undo, &keptElsewhere_)) {
      keepTrack(valued, undo);
      lists_.ReopenUsers();
      written = true;
    }
    return written;
  };
}

void TtreeSet_f::UndoneOrRedone(const QString& name, bool undone, bool databaseToo,
                                const StepWrites& writes) {
  Status(UndoStatusText(FromQ(name), undone, writes.Part, databaseToo, writes.Reloaded) +
         KeptElsewhereText(std::exchange(keptElsewhere_, {})));
}

void TtreeSet_f::RenameRecorded() {
  TreeNode* node = h_.TV.Selected();
  const bool department = node && IsDepartment(node);
  const int destId = department ? h_.Info(node).DestId : 0;
  const std::string before = node ? node->Text() : std::string();
  Recorded(
      NamedAfter(Popup().miSetName->text(), node), [this] { miSetNameClick(); },
      [=, this]() -> DatabaseStep {
        const std::string after = node ? node->Text() : before;
        if (!department || after == before) return {};
        // The old name goes back to DESTINATION_NOM, and the new one again.
        return [this, destId, before, after](bool undo) {
          const bool written = RenameDepartmentRow(dm_.WQ, destId, undo ? before : after);
          if (written) lists_.ReopenDestTable(destId);
          return written;
        };
      },
      Refill::StartsAnew, Heard::Families);
}

void TtreeSet_f::SelectNodeAt(int index) {
  if (index >= 0 && index < h_.TV.Count()) h_.TV.SetSelected(h_.TV.Item(index));
}

void TtreeSet_f::sbChangesClick() {
  const TreeShape now = ShapeOf(h_.TV, h_.Pool);
  const TreeDifference d = DiffWithLoaded(loaded_, now, h_.Pool);
  ChangesDialog review(loaded_, now, d, ChangesDialog::Mode::Review, {}, this);
  review.ShowWritten(lists_.Written());
  review.SelectNode = [this](int index) { SelectNodeAt(index); };
  review.exec();
}

bool TtreeSet_f::ReviewedBeforeSave() {
  const bool always = AlwaysReviewOnExit();
  // Most exits remove little: they save without building the difference.
  if (!always && SameNodes(loaded_, h_.Pool) &&
      !RemovesTooMuch(LoadedNodesGone(loaded_, h_.TV, h_.Pool), loaded_.Nodes.size()))
    return true;
  const TreeShape now = ShapeOf(h_.TV, h_.Pool);
  const TreeDifference d = DiffWithLoaded(loaded_, now, h_.Pool);
  const std::size_t replaced = loaded_.Nodes.size();
  const bool tooMuch = RemovesTooMuch(d, replaced);
  if (!tooMuch && !always) return true;
  ChangesDialog review(loaded_, now, d, ChangesDialog::Mode::BeforeSave,
                       tooMuch ? RemovalWarning(d, replaced) : std::string(), this);
  review.ShowWritten(lists_.Written());
  review.SelectNode = [this](int index) { SelectNodeAt(index); };
  return review.exec() == QDialog::Accepted;
}

void TtreeSet_f::OfferStoredDifference() {
  if (!Dialogs().Confirm(
          Tr("Йерархията в базата данни е записана отново, след като този прозорец я зареди. "
             "Да бъде ли показана разликата между заредената и записаната сега, преди да "
             "изберете?")))
    return;
  Hierarchy stored;
  Query q(dm_.db_data);
  TellEmptyRows(LoadStoredTree(stored, q));
  const TreeShape now = ShapeOf(stored.TV, stored.Pool);
  const TreeDifference d = DiffTrees(loaded_, now, Matching::ByKindAndIds);
  // Its lines name nodes of the stored tree, which the window does not show.
  ChangesDialog review(loaded_, now, d, ChangesDialog::Mode::Review,
                       Tr("Записаното сега спрямо зареденото от този прозорец:"), this);
  review.exec();
}

// No, the default, keeps the work; the question names what stays written
// whatever the answer.
bool TtreeSet_f::FormCloseQuery() {
  if (!h_.FModified) return true;
  std::string question = Tr("Направените промени ще бъдат загубени! Сигурни ли сте") + " ?";
  if (const std::string written = WrittenChangesText(lists_.Written()); !written.empty())
    question += "\r\n\r\n" + written;
  return Dialogs().Confirm(question, DefaultAnswer::No);
}

void TtreeSet_f::reject() {
  if (exiting_) return;  // the exit closes the window itself
  bool canClose = false;
  Guarded([&] { canClose = FormCloseQuery(); });
  if (canClose) QDialog::reject();
}

// Enter and Escape do not close the window: it has no default or cancel button.
void TtreeSet_f::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->ignore();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

// The lists were positioned before the window had its size: bring their
// current rows into view now.
void TtreeSet_f::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  for (QListView* list : {ui().dblDest, ui().dblResols}) {
    if (list->currentIndex().isValid()) {
      list->scrollTo(list->currentIndex(), QAbstractItemView::PositionAtCenter);
    }
  }
}

// ---- tree keys, drag and drop ----

bool TtreeSet_f::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) return HandleKey(watched, *static_cast<QKeyEvent*>(event));
  return HandleDrag(watched, event) || QDialog::eventFilter(watched, event);
}

// The tree and the department list take drags themselves: the commands
// decide what a drop means, so the views' own item moves never run.
bool TtreeSet_f::HandleDrag(QObject* watched, QEvent* event) {
  const bool onTree = watched == ui().TV->viewport();
  const bool onDest = watched == ui().dblDest->viewport();
  if (!onTree && !onDest) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      const DragSource source = SourceOf(*drag, ui());
      if (onTree) treeDrag_->Moved(drag->position().toPoint(), source);
      if (onTree ? TreeAcceptsDrag(source) : DepartmentListAcceptsDrag(source)) {
        drag->acceptProposedAction();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::DragLeave:
      if (onTree) treeDrag_->Ended();
      return false;
    case QEvent::Drop: {
      if (onTree) treeDrag_->Ended();
      auto* drop = static_cast<QDropEvent*>(event);
      const DragSource source = SourceOf(*drop, ui());
      Guarded([&] {
        if (onTree) {
          TreeNode* target = treeModel_->nodeOf(ui().TV->indexAt(drop->position().toPoint()));
          const QString name =
              source == DragSource::Tree
                  ? NamedAfter(QString::fromStdString(TrUtf8("преместване на")), h_.TV.Selected())
                  : QString::fromStdString(TrUtf8("поставяне на потребител"));
          Recorded(
              name, [&] { TVDragDrop(source, target); }, {}, Refill::StartsAnew, Heard::Families);
        } else {
          dblDestDragDrop(source);
        }
      });
      // Reported as a copy, so that the source removes nothing; a source that
      // offers no copy is told that nothing was done with its data.
      drop->setDropAction(drop->possibleActions() & Qt::CopyAction ? Qt::CopyAction
                                                                   : Qt::IgnoreAction);
      drop->accept();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace orgtree
