#include "editor/core/nesting_rows.h"

#include <cstddef>
#include <unordered_map>

#include "editor/core/nesting.h"
#include "hierarchy/tree_walk.h"

namespace orgtree {

namespace {

// The table as the rebuild fills it, with its rows found by HNN_NODEID as
// the copy statement finds them.
class NestingTable {
 public:
  void Add(const NestingRow& row) {
    byNode_[row.NodeId].push_back(rows_.size());
    rows_.push_back(row);
  }

  // One insert-from-select reads only the rows that were there before it,
  // so the copies are taken before any is added.
  void AddPair(int parentId, int childId, int parentLevel) {
    std::vector<NestingRow> copies;
    if (const auto it = byNode_.find(parentId); it != byNode_.end()) {
      copies.reserve(it->second.size());
      for (std::size_t index : it->second) {
        const NestingRow& above = rows_[index];
        copies.push_back({above.ParentId, childId, above.Distance + 1, above.Level});
      }
    }
    for (const NestingRow& copy : copies) Add(copy);
    Add({parentId, childId, 1, parentLevel});
  }

  std::vector<NestingRow> Take() { return std::move(rows_); }

 private:
  std::vector<NestingRow> rows_;
  std::unordered_map<int, std::vector<std::size_t>> byNode_;
};

// The walk of the rebuild from one top-level node: depth first, children in
// order, into department children only.
void WalkFrom(const Hierarchy& h, const TreeNode* top, NestingTable& table) {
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
    if (!IsDepartmentNode(child)) continue;
    if (IsDepartmentNode(at)) table.AddPair(h.Info(at).DestId, h.Info(child).DestId, level);
    stack.push_back({child, level + 1, 0});
  }
}

}  // namespace

std::vector<NestingRow> NestingRows(const Hierarchy& h) {
  NestingTable table;
  for (int i = 0; i < h.TV.TopCount(); ++i) WalkFrom(h, h.TV.Top(i), table);
  WalkPreOrder(h.TV, [&](const TreeNode* node, int level) {
    if (IsDepartmentNode(node)) {
      const int id = h.Info(node).DestId;
      table.Add({id, id, 0, level});
    }
    return true;
  });
  return table.Take();
}

}  // namespace orgtree
