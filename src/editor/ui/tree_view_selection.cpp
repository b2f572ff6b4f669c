/*
 * When a collapse hides the selected node, the selection moves up to the collapsed one.
 */
#include "editor/ui/tree_view_selection.h"

#include <QTreeView>

#include "editor/ui/tree_model.h"

namespace orgtree {

void KeepSelectionShown(QTreeView& view, TreeModel& model) {
  QObject::connect(&view, &QTreeView::collapsed, &model, [&model](const QModelIndex& index) {
    // Collapses signalled during a structural change are ignored, as the selection may be in
    // transit.
    if (model.changing()) return;
    TreeNode* collapsed = model.nodeOf(index);
    Tree& tree = model.tree();
    const TreeNode* selected = tree.Selected();
    if (collapsed && selected && selected != collapsed && selected->IsInBranchOf(collapsed))
      tree.SetSelected(collapsed);
  });
}

}  // namespace orgtree
