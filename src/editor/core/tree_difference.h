#pragma once
// The difference between two hierarchies: the tree as loaded and the tree in
// the window, the stored tree and a hierarchy file, the stored tree and the
// tree an import would save. Nodes are paired by identity (their pool slot)
// when both shapes come from one load, else the roots; what is left is
// paired by kind and ids (a user's RES_ID, a department's DEST_ID), then by
// key, then by kind and caption.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hierarchy/hierarchy.h"
#include "hierarchy/node_info.h"
#include "hierarchy/tree.h"

namespace orgtree {

// One node as the difference sees it, in the tree's pre-order. Parent is the
// index of the parent in the same shape, -1 for a top-level node; Position
// counts among the siblings from 0.
struct ShapeNode {
  int Slot = 0;  // the node's Data
  int Parent = -1;
  int Position = 0;
  int Image = 0;
  int ResId = 0;
  int DestId = 0;
  std::string Caption;  // Windows-1251
  std::string Key;      // as loaded or saved; empty for a node never saved
  int SelectedImage = 0;
  bool operator==(const ShapeNode&) const = default;
};

struct TreeShape {
  std::vector<ShapeNode> Nodes;
};

// The shape of tree, with ids and keys from pool.
TreeShape ShapeOf(const Tree& tree, const NodePool& pool);

// SlotsOnly pairs the nodes themselves and nothing else (what undo needs).
enum class Matching { ByIdentity, ByKindAndIds, SlotsOnly };

// Whether the pool still holds the nodes of the load that gave loaded: every
// loaded slot handed out and carrying its loaded key. A whole load or a new
// hierarchy refills the pool, and then identity means nothing.
bool SameNodes(const TreeShape& loaded, const NodePool& pool);

enum class ChangeKind {
  Removed,
  Added,
  SecondDepartment,  // a user added beside a node of the same user elsewhere
  Moved,
  Renamed,
  KindChanged,
};

// Before and After index the nodes of the two shapes; -1 where the change has
// no node on that side.
struct TreeChange {
  ChangeKind What = ChangeKind::Added;
  int Before = -1;
  int After = -1;
};

// The changes in a stable order: the removed nodes in the first tree's
// pre-order, then the other changes in the second tree's pre-order (a node
// both moved and renamed gives one change of each).
struct TreeDifference {
  std::vector<TreeChange> Changes;
  // For each node of the first tree, its node in the second; -1 when removed.
  std::vector<int> Paired;
  bool Empty() const { return Changes.empty(); }
  std::size_t Count(ChangeKind what) const;
};

// In time linear in the nodes, but for the order of siblings that stayed
// under one parent (n log n over each such family).
TreeDifference DiffTrees(const TreeShape& before, const TreeShape& after, Matching matching);

// One line per change (Windows-1251, translated), in the difference's order.
std::string ChangeLine(const TreeShape& before, const TreeShape& after, const TreeChange& change);
std::vector<std::string> DifferenceLines(const TreeShape& before, const TreeShape& after,
                                         const TreeDifference& difference);
// The lines of the difference between two trees whose pools share their
// nodes (a tree and a copy of it, CopyHierarchy), by identity.
std::vector<std::string> TreeChangeLines(const Hierarchy& before, const Hierarchy& after);
// A hash of every node's slot, place, kind and caption: two shapes of one
// pool with the same hash are, in all likelihood, the same tree.
std::uint64_t ShapeHash(const TreeShape& shape);

// The window's tree against the tree as it loaded it: by identity while the
// pool holds the loaded nodes (SameNodes), else by kind and ids.
TreeDifference DiffWithLoaded(const TreeShape& loaded, const TreeShape& now, const NodePool& pool);

// The accidental-deletion guard: a save that removes more than this many
// nodes, or more than a tenth of the tree it replaces, is reviewed first;
// the tenth counts from a few nodes on, so that deleting one user of a
// small tree saves as before.
inline constexpr std::size_t kRemovalsSavedUnasked = 100;
inline constexpr std::size_t kFewestRemovalsGuarded = 10;
bool RemovesTooMuch(const TreeDifference& difference, std::size_t replacedNodes);
bool RemovesTooMuch(std::size_t removed, std::size_t replacedNodes);
// The loaded nodes no longer in tree, counted by identity (valid while
// SameNodes holds): never fewer than the difference's removed nodes, and
// cheap, so that an exit computes the difference only when it may ask.
std::size_t LoadedNodesGone(const TreeShape& loaded, const Tree& tree, const NodePool& pool);
// The warning the review opens with then (Windows-1251, translated).
std::string RemovalWarning(const TreeDifference& difference, std::size_t replacedNodes);

// The translated name of a kind of change, plural ("Премахнати").
std::string ChangeKindName(ChangeKind what);
// The node of the second tree a change stands at: its own, or for a removed
// node the nearest of its old ancestors that stays; -1 when none does.
int NodeAfter(const TreeShape& before, const TreeDifference& difference, const TreeChange& change);

}  // namespace orgtree
