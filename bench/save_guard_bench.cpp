// The save of a 100,000-node hierarchy with the check that the stored rows
// are still those the tree was loaded from, against the same save without it.
#include <string>
#include <vector>

#include "bench_common.h"
#include "data/query.h"
#include "editor/core/save_guard.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "support/text.h"

namespace orgtree::bench {
namespace {

constexpr int kNodes = 100000;
constexpr int kDepartments = 200;  // below the root
constexpr int kSectionsEach = 4;   // below each department
// Every node within the 213 children the key scheme gives it.

// Root, departments with sections, users spread over the sections.
void BuildTree(Hierarchy& h) {
  TreeNode* root = h.AddNode(NodeKind::VirtualGroup, true, Utf8ToWin1251("Организация"), "", 0, 0);
  h.TV.SetImageIndex(root, NodeImage::Root);
  h.TV.SetSelectedIndex(root, NodeImage::RootSelected);
  const std::string deptWord = Utf8ToWin1251("Отдел ");
  std::vector<TreeNode*> sections;
  int destId = 0;
  auto addDept = [&](TreeNode* parent) {
    h.TV.SetSelected(parent);
    const std::string name = deptWord + std::to_string(++destId);
    return h.AddNode(NodeKind::Department, false, name, name, 0, destId);
  };
  for (int d = 0; d < kDepartments; ++d) {
    TreeNode* dept = addDept(root);
    for (int s = 0; s < kSectionsEach; ++s) sections.push_back(addDept(dept));
  }
  const std::string userWord = Utf8ToWin1251("Служител Иванов Петров ");
  for (int resId = 1; h.TV.Count() < kNodes; ++resId) {
    TreeNode* section = sections[resId % sections.size()];
    h.TV.SetSelected(section);
    h.AddNode(NodeKind::User, false, userWord + std::to_string(resId), section->Text(), resId,
              h.Info(section).DestId);
  }
}

}  // namespace

ORGTREE_BENCH(SaveGuard) {
  ScratchDatabase scratch;
  Database db;
  scratch.Connect(db);
  Query wq(db);
  Hierarchy h;
  BuildTree(h);
  // Before each side the table holds the tree's rows, as after a load, with
  // the old versions collected; the checked side knows their stamps, as a
  // window does after loading or saving them.
  StoredRowsStamp stored;
  auto storeTree = [&] {
    h.Pool.Stored.reset();
    h.Pool.Slots.reset();
    SaveTree(h.TV, h.Pool, wq, db);
    stored = *h.Pool.Stored;
    Query sweep(db);
    sweep.SetSQL("select count(*) from IGroup");
    sweep.Open();
  };
  // More rounds than the other benchmarks: the difference is small beside
  // the save, so the fastest of each side needs more tries to show it.
  Compare(
      report, "save_guard_100k", 8, storeTree,
      [&] {
        h.Pool.Stored = stored;
        h.Pool.Slots.reset();  // both sides replace every row
        if (SaveTree(h.TV, h.Pool, wq, db) != SaveResult::Written) throw Error("not saved");
      },
      [&] {
        h.Pool.Stored.reset();
        h.Pool.Slots.reset();
        if (SaveTree(h.TV, h.Pool, wq, db) != SaveResult::Written) throw Error("not saved");
      });
  // The slower check of a save whose table was written since: the rows
  // themselves, read on a table whose old versions are collected.
  storeTree();
  const double rows = Seconds([&] { ReadStoredStamp(wq); });
  const double versions = Seconds([&] { ReadStoredVersions(db); });
  report.Note("comparing the rows: " + std::to_string(rows) +
              " s; their versions: " + std::to_string(versions) + " s");
}

}  // namespace orgtree::bench
