/*
 * Makes one hierarchy equal to another by copying the pool whole and rebuilding the tree node by
 * node in pre-order. Each Data is a slot index, so it stays right in the copied pool without
 * renumbering.
 */
#include "hierarchy/hierarchy_copy.h"

namespace orgtree {

void CopyHierarchy(const Hierarchy& from, Hierarchy& to) {
  // One reset for a view of to, not one insertion per node.
  TreeUpdateScope update(to.TV);
  to.TV.Clear();
  to.Pool = from.Pool;
  to.FModified = from.FModified;
  struct Copier {
    const Tree& src;
    Tree& dst;
    void Branch(const TreeNode* node, TreeNode* parent) {
      TreeNode* copy = dst.AddChild(parent, node->Text());
      dst.SetData(copy, node->Data());
      dst.SetImageIndex(copy, node->ImageIndex());
      dst.SetSelectedIndex(copy, node->SelectedIndex());
      // The selection points into the source tree, so its counterpart is set when the walk reaches
      // that node.
      if (src.Selected() == node) dst.SetSelected(copy);
      for (int i = 0; i < node->Count(); ++i) Branch(node->Child(i), copy);
    }
  } copier{from.TV, to.TV};
  for (int i = 0; i < from.TV.TopCount(); ++i) copier.Branch(from.TV.Top(i), nullptr);
}

}  // namespace orgtree
