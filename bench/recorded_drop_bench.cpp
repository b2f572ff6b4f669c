// One user dropped on another department of a 1,000,000-node tree, recorded
// as an undo step from the two families the drop changes, against the same
// drop not recorded; and the step as it was recorded before, from the whole
// tree before and after, for the scale of what that cost.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bench_common.h"
#include "editor/core/command_families.h"
#include "editor/core/tree_difference.h"
#include "editor/core/tree_edit.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/node_kind.h"

namespace orgtree::bench {
namespace {

constexpr int kDepartments = 5000;
constexpr int kUsersEach = 199;  // with the departments and the root: 1,000,001 nodes
constexpr int kDrops = 1000;

std::vector<TreeNode*> BuildOrganisation(Hierarchy& h) {
  h.AddNode(NodeKind::Department, true, "Root", "", 0, 0);
  std::vector<TreeNode*> departments;
  departments.reserve(kDepartments);
  for (int d = 0; d < kDepartments; ++d) {
    h.TV.SetSelected(h.TV.First());
    departments.push_back(
        h.AddNode(NodeKind::Department, true, "Department " + std::to_string(d), "", 0, d + 1));
    for (int u = 0; u < kUsersEach; ++u)
      h.AddNode(NodeKind::User, false, "User " + std::to_string(u), "", d * kUsersEach + u, d + 1);
  }
  return departments;
}

// The i-th drop: the first user of one department to the end of another.
void Drop(Hierarchy& h, const std::vector<TreeNode*>& departments, int i) {
  TreeNode* from = departments[(i * 7) % kDepartments];
  TreeNode* to = departments[(i * 7 + kDepartments / 2) % kDepartments];
  if (from->HasChildren()) h.TV.MoveToLastChild(from->FirstChild(), to);
}

}  // namespace

ORGTREE_BENCH(RecordedDrop) {
  Hierarchy h;
  const std::vector<TreeNode*> departments = BuildOrganisation(h);
  Expect(h.TV.Count() == 1 + kDepartments * (1 + kUsersEach), "the tree is not 1,000,001 nodes");
  int next = 0;
  std::vector<TreeEdit> steps;
  steps.reserve(kDrops);
  Compare(
      report, "recorded_drop_1m (1,000 drops each side)", 3, [&] { steps.clear(); },
      [&] {
        for (int i = 0; i < kDrops; ++i) {
          const CommandFamilies heard(h);
          Drop(h, departments, next++);
          std::optional<TreeEdit> edit = TreeEdit::Of(heard, h);
          Expect(edit.has_value(), "a drop changed nothing");
          steps.push_back(std::move(*edit));
        }
      },
      [&] {
        for (int i = 0; i < kDrops; ++i) Drop(h, departments, next++);
      });
  // What one recording holds while the step is made, beyond the tree.
  std::size_t peak = 0;
  {
    const std::size_t before = HeapInUse();
    const CommandFamilies heard(h);
    Drop(h, departments, next++);
    const std::optional<TreeEdit> edit = TreeEdit::Of(heard, h);
    peak = HeapInUse() - before;
  }
  report.Memory("recorded_drop_1m_memory_peak (one drop's recording)", peak);

  // The whole-tree recording of one drop, once, for comparison.
  std::size_t wholePeak = 0;
  double whole = 0, alone = 0;
  whole = Seconds([&] {
    const std::size_t before = HeapInUse();
    const TreeShape shape = ShapeOf(h.TV, h.Pool);
    const std::vector<TNodeInfo> records = TreeEdit::RecordsOf(h.Pool);
    Drop(h, departments, next++);
    const std::optional<TreeEdit> edit = TreeEdit::Between(shape, records, h);
    wholePeak = HeapInUse() - before;
  });
  alone = Seconds([&] { Drop(h, departments, next++); });
  report.Ratio("recorded_drop_1m_whole_tree (the same drop recorded from the whole tree, once)",
               whole, alone);
  report.Memory("recorded_drop_1m_whole_tree_memory (held at the step's end)", wholePeak);
}

}  // namespace orgtree::bench
