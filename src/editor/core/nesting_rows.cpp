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
  struct Frame {
    const TreeNode* node;
    int level;
    int next;
  };
  std::vector<Frame> stack{{top, 0, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next >= frame.node->Count()) {
      stack.pop_back();
      continue;
    }
    const TreeNode* at = frame.node;
    const int level = frame.level;
    const TreeNode* child = at->Child(frame.next++);
    if (!IsDepartment(child)) continue;
    if (IsDepartment(at)) {
      sink.Pair(at, child);
      table.AddPair(h.Info(at).DestId, h.Info(child).DestId, level);
    }
    stack.push_back({child, level + 1, 0});
  }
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
