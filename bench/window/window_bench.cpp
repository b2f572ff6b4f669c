// The editor window on a large organisation, against the work it cannot do
// without: opening it (lists and tree loaded, shown and painted) against
// LoadTree of the same rows, and the nesting button with its log memo against
// the rebuild without feedback. Also the window's peak memory per node.
#include <malloc.h>
#include <stdlib.h>

#include <QApplication>
#include <QEvent>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeView>
#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_org.h"
#include "data/data_module.h"
#include "data/db_man.h"
#include "data/query.h"
#include "editor/core/editor_lists.h"
#include "editor/core/nesting.h"
#include "editor/core/tree_store.h"
#include "editor/ui/treeset.h"
#include "hierarchy/hierarchy.h"
#include "ui_treeset.h"

namespace orgtree::bench {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "orgtree-window-bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication app(argc, argv);
  return app;
}

// The scratch database with the organisation stored, and a data module
// connected to it as a session has it.
class Session {
 public:
  explicit Session(int nodes) {
    scratch_.Connect(dm_.db_data);
    dm_.DBMan = std::make_unique<tBDEMan>(dm_.db_data);
    Hierarchy h;
    BuildOrganisation(h, dm_.db_data, nodes);
    SaveTree(h.TV, h.Pool, dm_.WQ, dm_.db_data);
  }
  TDM& Data() { return dm_; }

 private:
  ScratchDatabase scratch_;
  TDM dm_;
};

// Counts the widgets painted since it was made; a window counts as painted
// when its tree and lists all were.
class PaintWatch final : public QObject {
 public:
  explicit PaintWatch(const std::set<QWidget*>& widgets) : waiting_(widgets) {
    for (QWidget* w : widgets) w->installEventFilter(this);
  }
  bool AllPainted() const { return waiting_.empty(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) waiting_.erase(static_cast<QWidget*>(watched));
    return false;
  }

 private:
  std::set<QWidget*> waiting_;
};

// Shows the window and handles its events until the tree and both lists
// have been painted.
void ShowAndPaint(TtreeSet_f& w) {
  const Ui::TtreeSet_f& ui = w.ui();
  PaintWatch watch({ui.TV->viewport(), ui.dblDest->viewport(), ui.dblResols->viewport()});
  w.show();
  for (int i = 0; i < 1000 && !watch.AllPainted(); ++i) QApplication::processEvents();
  if (!watch.AllPainted()) throw std::runtime_error("the window was never painted");
}

std::unique_ptr<TtreeSet_f> OpenWindow(TDM& dm) {
  auto w = std::make_unique<TtreeSet_f>(dm);
  ShowAndPaint(*w);
  return w;
}

std::unique_ptr<Hierarchy> LoadRows(Database& db) {
  auto h = std::make_unique<Hierarchy>();
  Query q(db);
  q.SetSQL(std::string(kLoadTreeSql));
  q.Open();
  LoadTree(h->TV, q, h->Pool);
  return h;
}

// Nothing the last round left behind is collected by the next one.
void Sweep(Database& db, const char* table) {
  Query q(db);
  q.SetSQL(std::string("select count(*) from ") + table);
  q.Open();
}

std::size_t PeakResidentBytes() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}

// The peak from now on (Linux keeps one per process; 5 resets it).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string NodesName(int nodes) {
  return nodes >= 1000000 ? std::to_string(nodes / 1000000) + "m"
                          : std::to_string(nodes / 1000) + "k";
}

// Large blocks are mapped on their own and counted apart.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The memory the window takes above what the process held before, freed
// memory given back first so that the window cannot reuse it unseen: at its
// peak (the load) and what it keeps while it is open.
void ReportWindowMemory(BenchReport& report, TDM& dm, int nodes) {
  Sweep(dm.db_data, "IGROUP");
  malloc_trim(0);
  const std::size_t before = ResidentBytes();
  const std::size_t heapBefore = HeapInUse();
  ResetPeak();
  const auto w = OpenWindow(dm);
  const std::size_t peak = PeakResidentBytes() - before;
  const std::size_t kept = HeapInUse() - heapBefore;
  const std::string name = "window_open_" + NodesName(nodes);
  report.Memory(name + "_peak", peak);
  report.Note("peak per node: " + std::to_string(peak / nodes) + " bytes");
  report.Memory(name + "_heap_kept", kept);
  report.Note("kept per node while open: " + std::to_string(kept / nodes) + " bytes");
}

// The user list on the tab by name, shown and then scrolled to its end so
// that every active user is in it, against opening its statement alone.
void UsersByName(BenchReport& report, TDM& dm, int nodes) {
  const auto w = OpenWindow(dm);
  QTabBar& tabs = *w->ui().tcPerGroup;
  const int byName = w->TabIndexByName(kTabByName);
  Query users(dm.db_data);
  const std::string sql = UsersSql(UsersShown::ByName);
  Compare(
      report, "users_tab_by_name_" + NodesName(nodes), 3,
      [&] {
        tabs.setCurrentIndex(0);
        QApplication::processEvents();
        users.Close();
      },
      [&] {
        PaintWatch watch({w->ui().dblResols->viewport()});
        tabs.setCurrentIndex(byName);
        for (int i = 0; i < 1000 && !watch.AllPainted(); ++i) QApplication::processEvents();
        w->Lists().Users().FetchAllRows();
        w->ui().dblResols->scrollToBottom();
        QApplication::processEvents();
      },
      [&] {
        users.SetSQL(sql);
        users.Open();
      });
  report.Note("users on the tab: " + std::to_string(w->ui().dblResols->model()->rowCount()));
}

void WindowOpen(BenchReport& report, int nodes, int rounds) {
  Session session(nodes);
  TDM& dm = session.Data();
  ReportWindowMemory(report, dm, nodes);
  // What each side built is freed before the next round, untimed.
  std::unique_ptr<TtreeSet_f> window;
  std::unique_ptr<Hierarchy> loaded;
  int windowNodes = 0, loadedNodes = 0;
  Compare(
      report, "window_open_" + NodesName(nodes), rounds,
      [&] {
        window.reset();
        loaded.reset();
        Sweep(dm.db_data, "IGROUP");
      },
      [&] {
        window = OpenWindow(dm);
        windowNodes = window->H().TV.Count();
      },
      [&] {
        loaded = LoadRows(dm.db_data);
        loadedNodes = loaded->TV.Count();
      });
  report.Note("nodes: window " + std::to_string(windowNodes) + ", baseline " +
              std::to_string(loadedNodes));
  window.reset();
  loaded.reset();
  UsersByName(report, dm, nodes);
}

void NestingButton(BenchReport& report, int nodes) {
  Session session(nodes);
  TDM& dm = session.Data();
  const auto w = OpenWindow(dm);
  QPlainTextEdit& log = *w->ui().mmLogs;
  Compare(
      report, "nesting_button_" + NodesName(nodes), 15,
      [&] {
        log.clear();
        Sweep(dm.db_data, "HNESTEDNODES");
      },
      [&] {
        w->ui().BitBtn1->click();
        QApplication::processEvents();  // what the button left to paint
      },
      [&] { BuildNesting(w->H(), *dm.DBMan); });
  // Both sides must have written the same table.
  w->ui().BitBtn1->click();
  const std::string ours = RowsDigest(dm.db_data, kNestingRowsSql);
  BuildNesting(w->H(), *dm.DBMan);
  const std::string baseline = RowsDigest(dm.db_data, kNestingRowsSql);
  report.Note("log lines: " + std::to_string(log.document()->blockCount()) + "; ours " + ours +
              (ours == baseline ? ", as the baseline" : ", MISMATCH: baseline " + baseline) +
              (dm.DBMan->LastError.empty() ? "" : ", error: " + dm.DBMan->LastError));
}

// The orgtree program from its start to its editor shown (rendered
// offscreen, on the user it opens on by default), against LoadTree of the
// same embedded database in a process of its own; the program's peak memory
// beside it.
void WindowStart(BenchReport& report, int nodes, int rounds) {
  StoredOrganisation o({.ForcedWrites = true}, nodes);
  const std::string name = "window_start_" + NodesName(nodes);
  NoteDatabase(report, o.db, name + " (" + o.scratch.Describe() + ")");
  {
    Query wq(o.db);
    Save(o, wq);
  }
  o.db.Disconnect();  // the embedded engine lets one process open the file
  const std::string path = o.scratch.Path();
  const std::string shown = path + ".png", loaded = path + ".loaded";
  const std::vector<std::string> program = {ProgramDir() + "/orgtree", "--database", path, "--user",
                                            "SYSDBA"};
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "ORGTREE_SCREENSHOT=" + shown};
  const std::vector<std::string> load = {ProgramDir() + "/orgtree-bench", kLoadTreeCommand, path,
                                         loaded};
  std::size_t peak = 0;
  Compare(
      report, name, rounds, nullptr,
      [&] { peak = std::max(peak, RunChild(program, env, shown).PeakBytes); },
      [&] { RunChild(load, {}, loaded); });
  report.Memory(name + "_peak", peak);
  std::ifstream count(loaded);
  int loadedNodes = 0;
  count >> loadedNodes;
  Expect(loadedNodes == nodes, "the baseline loaded " + std::to_string(loadedNodes) + " nodes");
}

}  // namespace

ORGTREE_BENCH(WindowStart) {
  WindowStart(report, 100000, 5);
  WindowStart(report, 1000000, 3);
}

ORGTREE_BENCH(WindowOpen) {
  App();
  WindowOpen(report, 100000, 3);
  // The million-node window takes about a minute to build and open.
  if (getenv("ORGTREE_BENCH_1M")) WindowOpen(report, 1000000, 1);
}

ORGTREE_BENCH(NestingButton) {
  App();
  NestingButton(report, 100000);
}

}  // namespace orgtree::bench
