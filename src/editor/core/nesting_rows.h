#pragma once
// The rows of HNESTEDNODES that a rebuild (BuildNesting) writes for a tree,
// computed in memory, so that the table can be checked without rewriting it.
#include <compare>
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

// The rows in the order the rebuild inserts them: the pairs of the walk from
// each top-level node, then every department with itself. As in the rebuild,
// a pair copies the rows then held for the parent's DEST_ID, wherever that
// department stands, so repeated ids give what the table would hold.
std::vector<NestingRow> NestingRows(const Hierarchy& h);

}  // namespace orgtree
