#pragma once
// The rows of HNESTEDNODES that a rebuild (BuildNesting) writes for a tree,
// computed in memory: the rebuild writes them, and the check compares the
// table with them without rewriting it.
#include <compare>
#include <unordered_map>
#include <vector>

#include "hierarchy/hierarchy.h"

namespace orgtree {

struct NestingRow {
  int ParentId = 0;  // HNN_PARENTNODEID
  int NodeId = 0;    // HNN_NODEID
  int Distance = 0;  // HNN_DISTANCE
  int Level = 0;     // HNN_LEVEL
  auto operator<=>(const NestingRow&) const = default;
};

// What the walk of a rebuild meets, in its order: each linked pair of
// departments before its rows, each top-level node once the walk below it
// is done, and every row.
class NestingSink {
 public:
  virtual ~NestingSink() = default;
  virtual void Pair(const TreeNode* parent, const TreeNode* child) = 0;
  virtual void WalkedFrom(const TreeNode* top) = 0;
  virtual void Row(const NestingRow& row) = 0;
};

// The rows written so far, found by HNN_NODEID as a copy of the table's rows
// would find them; each row added goes on to the sink.
class NestingTable {
 public:
  explicit NestingTable(NestingSink& sink) : sink_(sink) {}
  void Add(const NestingRow& row);
  // The child gets the rows then held for the parent, one step further, and
  // the parent itself at distance 1.
  void AddPair(int parentId, int childId, int parentLevel);

 private:
  NestingSink& sink_;
  std::unordered_map<int, std::vector<NestingRow>> byNode_;
};

// Walks h as the rebuild does: from each top-level node depth first into
// department children only, a pair for every department under a department,
// then every department with itself in pre-order. A pair gives the child
// the rows then held for the parent's DEST_ID, one step further, wherever
// that department stands, so repeated ids give what a copy of the table's
// rows would, and the parent itself at distance 1.
void WalkNesting(const Hierarchy& h, NestingSink& sink);

// The rows of WalkNesting in its order.
std::vector<NestingRow> NestingRows(const Hierarchy& h);

}  // namespace orgtree
