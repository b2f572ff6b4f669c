// The difference of two 100,000-node trees that differ in 1,000 moves,
// against loading the two trees it compares.
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_org.h"
#include "editor/core/tree_difference.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/node_kind.h"

namespace orgtree::bench {
namespace {

constexpr int kNodes = 100000;
constexpr int kMoves = 1000;

// Moves kMoves users, spread over the tree, to the last place of another
// user's department.
void MoveUsers(Hierarchy& h) {
  std::vector<TreeNode*> users;
  for (TreeNode* n : h.TV.Items())
    if (n->ImageIndex() == NodeImage::User) users.push_back(n);
  Expect(static_cast<int>(users.size()) > 2 * kMoves, "too few users to move");
  const std::size_t step = users.size() / kMoves;
  for (int i = 0; i < kMoves; ++i) {
    TreeNode* user = users[i * step];
    TreeNode* to = users[(i * step + users.size() / 2) % users.size()]->Parent();
    if (to == user->Parent()) to = users[(i * step + step / 2) % users.size()]->Parent();
    h.TV.MoveToLastChild(user, to);
  }
}

}  // namespace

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
