#include "editor/core/tree_edit.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace orgtree {

namespace {

bool SameRecord(const TNodeInfo& a, const TNodeInfo& b) {
  return a.Name.str() == b.Name.str() && a.DestName.str() == b.DestName.str() &&
         a.Key.str() == b.Key.str() && a.ResId == b.ResId && a.DestId == b.DestId &&
         a.Depth == b.Depth && a.IsChief == b.IsChief && a.StoredType == b.StoredType;
}

// Each node's previous sibling in the shape; -1 for a first child.
std::vector<int> PreviousSiblings(const TreeShape& shape) {
  std::vector<int> prev(shape.Nodes.size(), -1);
  std::vector<int> lastChild(shape.Nodes.size() + 1, -1);  // by parent + 1
  for (int i = 0; i < static_cast<int>(shape.Nodes.size()); ++i) {
    int& last = lastChild[shape.Nodes[i].Parent + 1];
    prev[i] = last;
    last = i;
  }
  return prev;
}

// The touched nodes of one side, in its pre-order.
template <class Placed>
std::vector<Placed> PlacedNodes(const TreeShape& shape, std::vector<int> nodes) {
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  const std::vector<int> prev = PreviousSiblings(shape);
  std::vector<Placed> out;
  out.reserve(nodes.size());
  for (int i : nodes) {
    const ShapeNode& n = shape.Nodes[i];
    out.push_back({n.Slot, n.Parent < 0 ? -1 : shape.Nodes[n.Parent].Slot,
                   prev[i] < 0 ? -1 : shape.Nodes[prev[i]].Slot, n.Caption, n.Image,
                   n.SelectedImage});
  }
  return out;
}

// Moves node right after prev under parent (first when prev is none).
void PlaceAfter(Tree& tree, TreeNode* node, TreeNode* parent, TreeNode* prev) {
  TreeNode* next = prev                  ? prev->NextSibling()
                   : parent              ? parent->FirstChild()
                   : tree.TopCount() > 0 ? tree.Top(0)
                                         : nullptr;
  if (next == node) return;
  if (next)
    tree.MoveBefore(node, next);
  else
    tree.MoveToLastChild(node, parent);
}

// Up to this many touched nodes the view follows each change (keeping what
// it shows open); more come as one reset.
constexpr std::size_t kStepByStep = 200;

}  // namespace

std::vector<TNodeInfo> TreeEdit::RecordsOf(const NodePool& pool) {
  return {pool.FNodeInfo.begin(), pool.FNodeInfo.begin() + pool.FNodeCount};
}

std::optional<TreeEdit> TreeEdit::Between(const TreeShape& before,
                                          const std::vector<TNodeInfo>& recordsBefore,
                                          const Hierarchy& h) {
  const TreeShape after = ShapeOf(h.TV, h.Pool);
  const TreeDifference d = DiffTrees(before, after, Matching::SlotsOnly);
  TreeEdit edit;
  std::vector<int> touchedBefore, touchedAfter;
  for (const TreeChange& c : d.Changes) {
    if (c.What == ChangeKind::Removed) edit.after_.Gone.push_back(before.Nodes[c.Before].Slot);
    if (c.Before < 0) edit.before_.Gone.push_back(after.Nodes[c.After].Slot);
    if (c.Before >= 0) touchedBefore.push_back(c.Before);
    if (c.After >= 0) touchedAfter.push_back(c.After);
  }
  // The difference leaves out a selected image alone; a refilled pool may
  // pair nodes that differ only there.
  for (int b = 0; b < static_cast<int>(d.Paired.size()); ++b) {
    const int a = d.Paired[b];
    if (a < 0 || before.Nodes[b].SelectedImage == after.Nodes[a].SelectedImage) continue;
    touchedBefore.push_back(b);
    touchedAfter.push_back(a);
  }
  edit.before_.Nodes = PlacedNodes<Placed>(before, touchedBefore);
  edit.after_.Nodes = PlacedNodes<Placed>(after, touchedAfter);
  const TNodeInfo empty;
  const int slots = std::max(static_cast<int>(recordsBefore.size()), h.Pool.FNodeCount);
  for (int s = 0; s < slots; ++s) {
    const TNodeInfo& old = s < static_cast<int>(recordsBefore.size()) ? recordsBefore[s] : empty;
    const TNodeInfo& now = s < h.Pool.FNodeCount ? h.Pool[s] : empty;
    if (SameRecord(old, now)) continue;
    edit.before_.Records.emplace_back(s, old);
    edit.after_.Records.emplace_back(s, now);
  }
  edit.before_.SlotCount = static_cast<int>(recordsBefore.size());
  edit.after_.SlotCount = h.Pool.FNodeCount;
  if (touchedBefore.empty() && touchedAfter.empty() && edit.before_.Records.empty() &&
      edit.before_.SlotCount == edit.after_.SlotCount)
    return std::nullopt;
  return edit;
}

void TreeEdit::MakeLike(Hierarchy& h, const Side& side) {
  std::optional<TreeUpdateScope> update;
  if (side.Nodes.size() + side.Gone.size() > kStepByStep) update.emplace(h.TV);
  std::unordered_map<int, TreeNode*> bySlot;
  bySlot.reserve(static_cast<std::size_t>(h.TV.Count()) + side.Nodes.size());
  for (TreeNode* n : h.TV.Items()) bySlot.emplace(n->Data(), n);
  const auto at = [&bySlot](int slot) -> TreeNode* {
    const auto it = bySlot.find(slot);
    return slot < 0 || it == bySlot.end() ? nullptr : it->second;
  };
  // In pre-order, so that a parent and a previous sibling stand in place
  // before the nodes placed by them.
  for (const Placed& p : side.Nodes) {
    TreeNode* parent = at(p.ParentSlot);
    TreeNode* node = at(p.Slot);
    if (!node) {
      node = h.TV.AddChild(parent, p.Caption);
      h.TV.SetData(node, p.Slot);
      bySlot[p.Slot] = node;
    }
    PlaceAfter(h.TV, node, parent, at(p.PrevSlot));
    if (node->Text() != p.Caption) h.TV.SetText(node, p.Caption);
    if (node->ImageIndex() != p.Image) h.TV.SetImageIndex(node, p.Image);
    if (node->SelectedIndex() != p.SelectedImage) h.TV.SetSelectedIndex(node, p.SelectedImage);
  }
  // What stays has its place now: a node to go holds only nodes to go.
  const std::unordered_set<int> gone(side.Gone.begin(), side.Gone.end());
  std::vector<TreeNode*> tops;
  for (int slot : side.Gone) {
    TreeNode* node = at(slot);
    if (node && !(node->Parent() && gone.count(node->Parent()->Data()))) tops.push_back(node);
  }
  for (TreeNode* node : tops) h.TV.Delete(node);
  if (h.Pool.Length() < side.SlotCount) h.Pool.FNodeInfo.resize(side.SlotCount);
  for (const auto& [slot, record] : side.Records) h.Pool[slot] = record;
  // The next node takes the slot it would have taken then: a slot handed
  // out again would be another node's.
  h.Pool.FNodeCount = side.SlotCount;
  h.FModified = true;
}

}  // namespace orgtree
