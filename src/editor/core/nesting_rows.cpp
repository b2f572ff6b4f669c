#include "editor/core/nesting_rows.h"

#include "editor/core/nesting.h"
#include "hierarchy/tree_node_kind.h"
#include "hierarchy/tree_walk.h"

namespace orgtree {

void NestingTable::Add(const NestingRow& row) {
  byNode_[row.NodeId].push_back(row);
  sink_.Row(row);
}

// A copy reads only the rows that were there before it, so the copies are
// taken before any is added (the parent's id may be the child's).
void NestingTable::AddPair(int parentId, int childId, int parentLevel) {
  std::vector<NestingRow> copies;
  if (const auto it = byNode_.find(parentId); it != byNode_.end()) {
    copies.reserve(it->second.size());
    for (const NestingRow& above : it->second)
      copies.push_back({above.ParentId, childId, above.Distance + 1, above.Level});
  }
  for (const NestingRow& copy : copies) Add(copy);
  Add({parentId, childId, 1, parentLevel});
}

namespace {

// Depth first, children in order, without recursion: an imported tree may
// be deeper than the key scheme allows.
void WalkFrom(const Hierarchy& h, const TreeNode* top, NestingTable& table, NestingSink& sink) {
  // Below the top, only departments lead further down.
  WalkBranch(top, [&](const TreeNode* node, int level) {
    if (node == top) return BranchStep::Into;
    if (!IsDepartment(node)) return BranchStep::Over;
    const TreeNode* parent = node->Parent();
    if (IsDepartment(parent)) {
      sink.Pair(parent, node);
      table.AddPair(h.Info(parent).DestId, h.Info(node).DestId, level - 1);
    }
    return BranchStep::Into;
  });
}

class RowCollector : public NestingSink {
 public:
  void Pair(const TreeNode*, const TreeNode*) override {}
  void WalkedFrom(const TreeNode*) override {}
  void Row(const NestingRow& row) override { rows.push_back(row); }
  std::vector<NestingRow> rows;
};

}  // namespace

void WalkNesting(const Hierarchy& h, NestingSink& sink) {
  NestingTable table(sink);
  for (int i = 0; i < h.TV.TopCount(); ++i) {
    const TreeNode* top = h.TV.Top(i);
    WalkFrom(h, top, table, sink);
    sink.WalkedFrom(top);
  }
  WalkPreOrder(h.TV, [&](const TreeNode* node, int level) {
    if (IsDepartment(node)) {
      const int id = h.Info(node).DestId;
      sink.Row({id, id, 0, level});
    }
    return true;
  });
}

std::vector<NestingRow> NestingRows(const Hierarchy& h) {
  RowCollector collector;
  WalkNesting(h, collector);
  return std::move(collector.rows);
}

}  // namespace orgtree
