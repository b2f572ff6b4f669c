#pragma once
// TtreeSet_f, the modal window in which the hierarchy is built and edited:
// the tree TV beside the department and user lists, the bulk, import and
// missing-users pages, and the bottom panels with the options and buttons.
// The handlers are thin: the work is done by the Qt-free units they call.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/data_module.h"
#include "data/query.h"
#include "editor/core/drag_drop.h"
#include "editor/core/editor_context.h"
#include "editor/core/editor_lists.h"
#include "editor/core/hierarchy_replacement.h"
#include "editor/core/list_sql.h"
#include "editor/core/nesting.h"
#include "editor/core/tree_change_count.h"
#include "editor/core/tree_commands.h"
#include "editor/core/tree_difference.h"
#include "editor/ui/long_work_paint.h"
#include "editor/ui/treeset_layout.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/hierarchy_file.h"
#include "readers/import_source.h"

class QAction;
class QActionGroup;
class QKeyEvent;
class QListView;
class QUndoStack;

namespace orgtree {

class BulkBuild;
struct BulkOutcome;
class QueryListModel;
struct ImportFile;
class TreeDragAssist;
class TreeModel;

// The tabs of tcPerGroup.
inline constexpr const char* kTabByDest = "По отдели";
inline constexpr const char* kTabByName = "По име(азбучен ред)";

class TtreeSet_f final : public QDialog, private ListsFeedback {
  Q_OBJECT

 public:
  // Builds the window on the session's data module (its connection, work
  // query WQ and manager DBMan) and runs FormCreate. A database error while
  // opening the lists or the tree leaves the constructor.
  explicit TtreeSet_f(TDM& dm, QWidget* parent = nullptr);
  // FormDestroy: the pool is freed.
  ~TtreeSet_f() override;

  // The department and user lists, with the options of the bottom panel.
  EditorLists& Lists() { return lists_; }
  // The options as the bottom panel's controls show them now.
  const EditorOptions& Options();
  // During long work the log's lines and the repaints wait for the
  // throttle of longWork_.
  void Log(const std::string& line) override;
  void ProcessEvents() override;
  // Shown in status panel 1; panel 0 belongs to the search.
  void Status(const std::string& text) override;

  // The tree TV with its pool and FModified.
  Hierarchy& H() { return h_; }
  TDM& Data() const { return dm_; }
  Ui::TtreeSet_f& ui() const { return layout_.ui(); }
  const TreePopupMenu& Popup() const { return layout_.popup(); }
  TreeModel& TreeViewModel() const { return *treeModel_; }
  QueryListModel& DestListModel() const { return *destModel_; }
  QueryListModel& UsersListModel() const { return *usersModel_; }
  // The tree view's scrolling and drop mark during a drag.
  TreeDragAssist& TreeDrag() const { return *treeDrag_; }
  // The department-type items of miDesttype, one exclusive radio group.
  QActionGroup* DestTypeGroup() const { return destTypeGroup_; }
  // The tab of tcPerGroup with this (untranslated) caption; -1 when absent.
  int TabIndexByName(const char* caption) const;

  void PositionOnUser(int userId);
  void tcPerGroupChange();
  void Dest_TBLAfterScroll();
  void Exit_SBClick();
  // True when the window may close; asks first when the tree has changed.
  bool FormCloseQuery();
  void BitBtn1Click();
  // False when the rebuild failed (shown; the old table stays).
  bool BuildNesting();
  bool StoreOnExit();
  // "Промени": the review of the window's tree against the tree as loaded.
  void sbChangesClick();
  // Before the exit's save: the review, when it is always asked for or the
  // save would remove much; false when the administrator keeps editing.
  bool ReviewedBeforeSave();
  // Before the question whether to overwrite another workstation's save:
  // offers the difference between the tree this window loaded and the tree
  // stored now.
  void OfferStoredDifference();
  // The tree as loaded, read, or last saved, that the review compares with.
  const TreeShape& LoadedShape() const { return loaded_; }
  // Undo and redo of the commands that change the tree (Ctrl+Z,
  // Ctrl+Shift+Z, the last items of the tree's menu).
  QUndoStack& UndoStack() const { return *undo_; }
  QAction* UndoAction() const { return undoAction_; }
  QAction* RedoAction() const { return redoAction_; }
  // Runs a command that may change the tree and keeps what it did on the
  // stack under name (UTF-8), in place of the steps undone before it (they
  // can no longer be redone; those before them can still be undone); a save
  // starts the stack anew, and so does a command that refills the pool (a
  // new hierarchy) unless refill says it is a step (a file read).
  // A step whose command also wrote a row that a compensating statement can
  // write back: database(true) after its undo, database(false) after its
  // redo, each false when the statement failed (shown). The users and
  // departments a command made inactive are written back without it.
  using DatabaseStep = std::function<bool(bool undo)>;
  enum class Refill { StartsAnew, IsAStep };
  // How a step learns what its command did: by comparing the whole tree
  // before and after (any command), or from the families the command was
  // heard changing (a command that changes a few nodes one by one; one that
  // refills the tree then starts the stack anew).
  enum class Heard { WholeTree, Families };
  void Recorded(const QString& name, const std::function<void()>& command,
                const std::function<DatabaseStep()>& database = {},
                Refill refill = Refill::StartsAnew, Heard heard = Heard::WholeTree);
  // A change of the tree since the last recorded command, undo or redo that
  // none of them made; an undo or redo notes that it has made its own.
  bool ChangedOutsideSteps() const { return changes_->Count() != stepChanges_; }
  void StepDone() { stepChanges_ = changes_->Count(); }
  // What a step's command wrote at once, and how its undo writes it back.
  struct StepWrites {
    WrittenChanges Part;
    bool Reloaded = false;  // the command loaded the tree anew from its rows
    DatabaseStep Database;
  };
  // After an undo or redo: the status line says what it took back, what it
  // wrote back to the database, and what stays written there.
  void UndoneOrRedone(const QString& name, bool undone, bool databaseToo, const StepWrites& writes);
  // Rename as a step: a department's DEST_TXT is given back by its undo.
  void RenameRecorded();
  // The rebuild's log lines in the memo; with the page, what a replacement
  // of the stored tree writes beside it.
  NestingFeedback NestingLog();
  ReplacementRecord Record();
  void cbInDestClick();
  void cbInspecDestClick();
  // The bulk commands of the first page, each after its question.
  void ReCr_SBClick();
  void sbAutoAddClick();
  void sbAddNoActiveClick();
  void sbaDelNoActiveClick();
  // Page 2 lists the users missing from the tree; a double-click places one.
  void PageControl1Change(int index);
  void lbActMissDblClick();
  // The search of edSeek's text (also Enter in the field).
  void sbseekClick();
  void DestTypeItemClick(QAction* item);
  // Checks the item of the selected department's type in miDesttype.
  void CheckCurrentDestType();
  // The popup menu's items, the lists' double-clicks and the drops: each
  // calls the command of the core that does it.
  void N1Click();
  void Delete_MIClick();
  void miSetNameClick();
  void miNewDestClick();
  void miDestChefClick();
  void miPlaceinDestClick();
  // The chart and the staff list of the selected branch (treeset_chart.cpp).
  void miChartClick();
  void miStaffListClick();
  void Dest_DBLCDblClick();
  void Res_DBLCBDblClick();
  void TVDragDrop(DragSource source, TreeNode* target);
  void dblDestDragDrop(DragSource source);
  // The hierarchy file: a snapshot of IGROUP (or, with chkTextExport, the
  // text outline of the tree) written to a file, and a snapshot read back.
  void sbSaveTreeClick();
  void sbReadtreeClick();
  // The import page: a file into mm or, for spreadsheets, straight into the
  // tables and the tree; the text of mm imported with edSep's separator.
  void sbFileSelectClick();
  void sbImportClick();
  // F5: the tree and the lists read again, when the tree holds no changes.
  void ReloadFromDatabase();

  // Closing by any way but the exit button asks FormCloseQuery.
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void BuildDestTypeMenu();
  bool ByNameTabActive() const;
  void BindViews();
  void ConnectHandlers();
  // edSeek offers the captions of the matching nodes as the user types;
  // edDefDest drops down the active departments.
  void SetUpSeekDropDown();
  void SetUpDefDestDropDown();
  void RunBulkCommand(BulkOutcome (BulkBuild::*command)());
  // Selects node, shows it and tells it in status panel 0, as a search does.
  void ShowFound(TreeNode* node);
  void ConnectCommands();
  void ShowTreePopup(const QPoint& pos);
  bool HandleDrag(QObject* watched, QEvent* event);
  void SetUpKeyboard();
  // Runs a long command with the wait cursor, what (a UTF-8 msgid) in the
  // status line and HeldDuringWork() disabled.
  void RunBusy(const char* what, void (TtreeSet_f::*handler)());
  void RunBusy(const char* what, const std::function<void()>& work);
  // The controls disabled while long work holds input back.
  std::vector<QWidget*> HeldDuringWork() const;
  // True when key ran a command of the window.
  bool HandleKey(QObject* watched, const QKeyEvent& key);
  // Runs a command of the tree's menu or of a list's placing (a
  // double-click, Enter or Ins) as a step to undo, named after what it
  // does; the first form names the delete, the new department and the
  // lists' placings itself.
  void RunRecorded(void (TtreeSet_f::*handler)());
  void RunRecorded(void (TtreeSet_f::*handler)(), const QString& name);
  EditorParts Parts();
  bool StoreTreeForFile();
  bool ReadConfirmed(const std::string& path, std::size_t records);
  void RestoreFile(const std::string& path, const std::vector<IgtRecord>& records);
  // Whether a new tree starts the undo steps anew.
  enum class UndoSteps { StartAnew, Keep };
  void ReloadTree(UndoSteps steps = UndoSteps::StartAnew);
  void RunImportAndReport(const std::vector<ImportFile>& files);
  void KeepLoadedShape(UndoSteps steps = UndoSteps::StartAnew);
  // The undo of what part wrote at once, with the rename's step when any.
  DatabaseStep WritingBack(const WrittenChanges& part, DatabaseStep rename);
  void SetUpUndo();
  void SelectNodeAt(int index);
  void LoadTextFile(const std::string& path);
  ImportSource MemoOrFileSource(const std::string& separator);

  TDM& dm_;
  EditorLists lists_;
  TreeSetLayout layout_;
  // The log memo, the progress bar and the repaints during long work.
  LongWorkPaint longWork_;
  Hierarchy h_;
  bool exiting_ = false;
  TreeShape loaded_;
  QUndoStack* undo_ = nullptr;
  QAction* undoAction_ = nullptr;
  QAction* redoAction_ = nullptr;
  // The tree's changes counted, and the count the last step (recorded,
  // undone or redone) left: a change made outside them makes the stack's
  // steps meaningless.
  std::unique_ptr<TreeChangeCount> changes_;
  std::uint64_t stepChanges_ = 0;
  // The rows the last write back found changed elsewhere, for its status.
  std::vector<std::string> keptElsewhere_;
  // Counts the starts of the stack anew (a load, a save).
  std::uint64_t undoStarts_ = 0;
  // The text file last loaded into mm: how it is written, and its path when
  // mm shows only its beginning (the import then reads the file itself).
  TextFormat memoFormat_;
  std::string previewedFile_;
  QActionGroup* destTypeGroup_ = nullptr;
  // Declared after what they show, so that they go first.
  std::unique_ptr<TreeModel> treeModel_;
  std::unique_ptr<QueryListModel> destModel_;
  std::unique_ptr<QueryListModel> usersModel_;
  std::unique_ptr<TreeDragAssist> treeDrag_;
};

}  // namespace orgtree
