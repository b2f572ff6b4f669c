#pragma once
// The tree's selected node is always a row the user sees and the view
// highlights: a collapse that hides it selects the collapsed node, as desktop
// tree views do (a node a command selects inside a closed branch is opened
// by the view itself, which scrolls to its current row). Delete, the popup
// menu and the lists act on the selected node, so never on one out of sight.
class QTreeView;

namespace orgtree {

class TreeModel;

// Binds view, which shows model, so for as long as both live.
void KeepSelectionShown(QTreeView& view, TreeModel& model);

}  // namespace orgtree
