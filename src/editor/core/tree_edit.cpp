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

// One family as one side has it: its parent's slot (-1: the top level) and
// its children's slots in order.
struct Listed {
  int ParentSlot = -1;
  std::vector<int> Children;
};

// The families in an order where a family comes after the one that holds
// its parent.
std::vector<const Listed*> ParentsFirst(const std::vector<Listed>& families) {
  std::unordered_map<int, std::size_t> holding;  // child slot -> family
  for (std::size_t i = 0; i < families.size(); ++i)
    for (int child : families[i].Children) holding.emplace(child, i);
  std::vector<char> seen(families.size(), 0);
  std::vector<const Listed*> out;
  out.reserve(families.size());
  for (std::size_t i = 0; i < families.size(); ++i) {
    std::vector<std::size_t> chain;
    for (std::size_t f = i; !seen[f];) {
      seen[f] = 1;
      chain.push_back(f);
      const auto it = holding.find(families[f].ParentSlot);
      if (families[f].ParentSlot < 0 || it == holding.end()) break;
      f = it->second;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) out.push_back(&families[*it]);
  }
  return out;
}

std::vector<int> ChildSlots(const Tree& tree, const TreeNode* parent) {
  const int count = parent ? parent->Count() : tree.TopCount();
  std::vector<int> slots;
  slots.reserve(static_cast<std::size_t>(count));
  for (int row = 0; row < count; ++row)
    slots.push_back((parent ? parent->Child(row) : tree.Top(row))->Data());
  return slots;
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

std::optional<TreeEdit> TreeEdit::Of(const CommandFamilies& heard, const Hierarchy& h) {
  // The families that differ, as they were and as they are.
  std::vector<Listed> was, is;
  std::unordered_map<int, TreeNode*> live;  // slot -> node, for the families there now
  for (const CommandFamilies::Family& f : heard.families_) {
    std::vector<int> now;
    if (f.Alive) now = ChildSlots(h.TV, f.Parent);
    if (f.ParentWasThere && f.Alive && now == f.Before) continue;
    if (f.ParentWasThere) was.push_back({f.ParentSlot, f.Before});
    if (!f.Alive) continue;
    for (int row = 0; row < static_cast<int>(now.size()); ++row) {
      TreeNode* child = f.Parent ? f.Parent->Child(row) : h.TV.Top(row);
      live.emplace(child->Data(), child);
    }
    is.push_back({f.ParentSlot, std::move(now)});
  }
  TreeEdit edit;
  std::unordered_set<int> placedBefore, placedAfter;
  for (const Listed* f : ParentsFirst(was))
    for (std::size_t i = 0; i < f->Children.size(); ++i) {
      const int slot = f->Children[i];
      const auto kept = heard.was_.find(slot);
      // A child not kept was never touched: it is where it was, as it was.
      const CommandFamilies::Was w =
          kept != heard.was_.end() ? kept->second : CommandFamilies::Was::Of(*live.at(slot));
      edit.before_.Nodes.push_back(
          {slot, f->ParentSlot, i ? f->Children[i - 1] : -1, w.Caption, w.Image, w.SelectedImage});
      placedBefore.insert(slot);
    }
  for (const Listed* f : ParentsFirst(is))
    for (std::size_t i = 0; i < f->Children.size(); ++i) {
      const int slot = f->Children[i];
      const TreeNode* n = live.at(slot);
      edit.after_.Nodes.push_back({slot, f->ParentSlot, i ? f->Children[i - 1] : -1, n->Text(),
                                   n->ImageIndex(), n->SelectedIndex()});
      placedAfter.insert(slot);
    }
  edit.AddChangedInPlace(heard, placedBefore, placedAfter);
  for (const TreeNode* n : heard.added_) edit.before_.Gone.push_back(n->Data());
  edit.after_.Gone = heard.removed_;
  edit.AddRecords(heard, h.Pool);
  if (edit.Empty()) return std::nullopt;
  return edit;
}

// The nodes whose caption or images alone changed, in the place they keep.
void TreeEdit::AddChangedInPlace(const CommandFamilies& heard,
                                 const std::unordered_set<int>& placedBefore,
                                 const std::unordered_set<int>& placedAfter) {
  for (const auto& [slot, n] : heard.changed_) {
    const CommandFamilies::Was& w = heard.was_.at(slot);
    if (w.Caption == n->Text() && w.Image == n->ImageIndex() &&
        w.SelectedImage == n->SelectedIndex())
      continue;
    const int parent = n->Parent() ? n->Parent()->Data() : -1;
    const int prev = n->PrevSibling() ? n->PrevSibling()->Data() : -1;
    if (!placedBefore.count(slot))
      before_.Nodes.push_back({slot, parent, prev, w.Caption, w.Image, w.SelectedImage});
    if (!placedAfter.count(slot))
      after_.Nodes.push_back({slot, parent, prev, n->Text(), n->ImageIndex(), n->SelectedIndex()});
  }
}

// The records kept that changed, and those of the slots handed out.
void TreeEdit::AddRecords(const CommandFamilies& heard, const NodePool& pool) {
  std::vector<std::pair<int, TNodeInfo>> old(heard.records_.begin(), heard.records_.end());
  const TNodeInfo empty;
  for (int s = heard.slotsBefore_; s < pool.FNodeCount; ++s) old.emplace_back(s, empty);
  std::sort(old.begin(), old.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [slot, record] : old) {
    const TNodeInfo& now = slot < pool.FNodeCount ? pool[slot] : empty;
    if (SameRecord(record, now)) continue;
    before_.Records.emplace_back(slot, record);
    after_.Records.emplace_back(slot, now);
  }
  before_.SlotCount = heard.slotsBefore_;
  after_.SlotCount = pool.FNodeCount;
}

bool TreeEdit::Empty() const {
  return before_.Nodes.empty() && after_.Nodes.empty() && before_.Gone.empty() &&
         after_.Gone.empty() && before_.Records.empty() && before_.SlotCount == after_.SlotCount;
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
