// The difference of two 100,000-node trees that differ in 1,000 moves,
// against loading the two trees it compares; 1,000 drags undone against
// doing them as the window does (each recorded as a step).
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_org.h"
#include "editor/core/tree_difference.h"
#include "editor/core/tree_edit.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/node_kind.h"
#include "hierarchy/tree_node_kind.h"

namespace orgtree::bench {
namespace {

constexpr int kNodes = 100000;
constexpr int kMoves = 1000;

// Moves kMoves users, spread over the tree, to the last place of another
// user's department.
void MoveUsers(Hierarchy& h) {
  std::vector<TreeNode*> users;
  for (TreeNode* n : h.TV.Items())
    if (IsActiveUser(n)) users.push_back(n);
  Expect(static_cast<int>(users.size()) > 2 * kMoves, "too few users to move");
  const std::size_t step = users.size() / kMoves;
  for (int i = 0; i < kMoves; ++i) {
    TreeNode* user = users[i * step];
    TreeNode* to = users[(i * step + users.size() / 2) % users.size()]->Parent();
    if (to == user->Parent()) to = users[(i * step + step / 2) % users.size()]->Parent();
    h.TV.MoveToLastChild(user, to);
  }
}

// A step as the window records it: the shape and records before, the
// command, the edit between.
TreeEdit RecordedMove(Hierarchy& h, TreeNode* node, TreeNode* to) {
  const TreeShape before = ShapeOf(h.TV, h.Pool);
  const std::vector<TNodeInfo> records = TreeEdit::RecordsOf(h.Pool);
  h.TV.MoveToLastChild(node, to);
  std::optional<TreeEdit> edit = TreeEdit::Between(before, records, h);
  Expect(edit.has_value(), "a move changed nothing");
  return *edit;
}

}  // namespace

// On 10,000 nodes: every step of either side looks at the whole tree once
// (the window's record of a step, the check of the tree before an undo).
ORGTREE_BENCH(TreeUndo) {
  constexpr int kUndoNodes = 10000;
  StoredOrganisation o({}, kUndoNodes);
  Hierarchy& h = o.h;
  std::vector<TreeNode*> users;
  for (TreeNode* n : h.TV.Items())
    if (IsActiveUser(n)) users.push_back(n);
  const TreeShape start = ShapeOf(h.TV, h.Pool);
  std::vector<TreeEdit> edits;
  edits.reserve(kMoves);
  const double doing = Seconds([&] {
    for (int i = 0; i < kMoves; ++i) {
      TreeNode* user = users[(i * 7) % users.size()];
      TreeNode* to = users[(i * 7 + users.size() / 2) % users.size()]->Parent();
      edits.push_back(RecordedMove(h, user, to));
    }
  });
  const double undoing = Seconds([&] {
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
      (void)ShapeHash(ShapeOf(h.TV, h.Pool));  // the window's check that the step fits
      it->Undo(h);
    }
  });
  Expect(ShapeOf(h.TV, h.Pool).Nodes == start.Nodes, "the undone tree is not the first one");
  report.Ratio("undo_1000", undoing, doing);
}

ORGTREE_BENCH(TreeDifference) {
  StoredOrganisation o({}, kNodes);
  {
    Query wq(o.db);
    Save(o, wq);
  }
  auto before = std::make_unique<Hierarchy>();
  auto after = std::make_unique<Hierarchy>();
  Query q(o.db);
  double loads = 0;
  for (Hierarchy* h : {before.get(), after.get()}) loads += Seconds([&] { LoadStoredTree(*h, q); });
  MoveUsers(*after);
  std::size_t moved = 0;
  // Matched as for a file (by kind and ids), the slower of the two ways.
  const double ours = Seconds([&] {
    const TreeShape a = ShapeOf(before->TV, before->Pool), b = ShapeOf(after->TV, after->Pool);
    moved = DiffTrees(a, b, Matching::ByKindAndIds).Count(ChangeKind::Moved);
  });
  Expect(moved >= static_cast<std::size_t>(kMoves) - 10 && moved <= kMoves,
         "the difference found " + std::to_string(moved) + " moves");
  report.Ratio("tree_diff_100k", ours, loads);
}

}  // namespace orgtree::bench
