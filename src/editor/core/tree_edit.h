#pragma once
// What one command did to the window's tree and pool, kept small enough to
// take it back and do it again: the nodes it touched with their place
// (parent and previous sibling, by pool slot), caption and images on either
// side, the nodes only one side has, the records it changed and the slots
// handed out. Nodes keep their slots, so a node put back is the same node to
// the review and the save; a command that refilled the pool (a file read)
// gives back every node and record, and the pool's count with them.
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "editor/core/command_families.h"
#include "editor/core/tree_difference.h"
#include "hierarchy/hierarchy.h"

namespace orgtree {

class TreeEdit {
 public:
  // The pool's records before a command, slots [0, FNodeCount).
  static std::vector<TNodeInfo> RecordsOf(const NodePool& pool);
  // The edit from before (shape and records, taken before the command) to
  // h as it is now; none when the command changed nothing.
  static std::optional<TreeEdit> Between(const TreeShape& before,
                                         const std::vector<TNodeInfo>& recordsBefore,
                                         const Hierarchy& h);
  // The same edit from what one command was heard doing (families, not
  // Refilled) to h as it is now: in time and memory proportional to the
  // families, branches and records it touched.
  static std::optional<TreeEdit> Of(const CommandFamilies& heard, const Hierarchy& h);
  void Undo(Hierarchy& h) const { MakeLike(h, before_); }
  void Redo(Hierarchy& h) const { MakeLike(h, after_); }

 private:
  struct Placed {
    int Slot = 0;
    int ParentSlot = -1;  // -1: the top level
    int PrevSlot = -1;    // -1: the first child
    std::string Caption;
    int Image = 0;
    int SelectedImage = 0;
  };
  struct Side {
    std::vector<Placed> Nodes;  // in that side's pre-order
    std::vector<int> Gone;      // the slots the other side has and this one not
    std::vector<std::pair<int, TNodeInfo>> Records;
    int SlotCount = 0;  // the pool's FNodeCount
  };
  static void MakeLike(Hierarchy& h, const Side& side);
  void AddChangedInPlace(const CommandFamilies& heard, const std::unordered_set<int>& placedBefore,
                         const std::unordered_set<int>& placedAfter);
  void AddRecords(const CommandFamilies& heard, const NodePool& pool);
  bool Empty() const;

  Side before_, after_;
};

}  // namespace orgtree
