/*
 * Compares two flat pre-order snapshots of a tree and turns what differs into typed changes and
 * translated lines. ShapeOf takes a snapshot; DiffTrees pairs the nodes of two snapshots in
 * passes, from the strongest evidence to the weakest, and reads removals, additions, moves,
 * renames and kind changes from the finished pairing. A pass takes only nodes still free on both
 * sides, so the order of the passes decides the result. Changes hold indexes, not nodes: the text
 * functions and NodeAfter need the same shapes that were compared.
 */
#include "editor/core/tree_difference.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "hierarchy/node_kind.h"
#include "support/i18n.h"

namespace orgtree {

namespace {

// The nodes of both sides and which node of the other side each one is.
struct Pairing {
  // Keeps references to the shapes' vectors, so both shapes must outlive the pairing. In toAfter
  // and toBefore -1 means not paired.
  Pairing(const TreeShape& b, const TreeShape& a)
      : before(b.Nodes),
        after(a.Nodes),
        toAfter(b.Nodes.size(), -1),
        toBefore(a.Nodes.size(), -1) {}
  // Writes both directions without a check. The passes test Free first; pairing a node twice would
  // leave its former partner pointing at it and the two arrays would disagree.
  void Pair(int b, int a) {
    toAfter[b] = a;
    toBefore[a] = b;
  }
  bool Free(int b, int a) const { return toAfter[b] < 0 && toBefore[a] < 0; }
  int BeforeCount() const { return static_cast<int>(before.size()); }
  int AfterCount() const { return static_cast<int>(after.size()); }

  const std::vector<ShapeNode>& before;
  const std::vector<ShapeNode>& after;
  std::vector<int> toAfter, toBefore;
};

// The id a node is known by across two trees: a user (active or not) by its
// RES_ID, a department by its DEST_ID; 0 for a node without one.
std::uint64_t IdOf(const ShapeNode& n) {
  // The upper half tags the kind of id, so user 7 and department 7 give different values, and no
  // real id gives 0. The cast to 32 bits keeps a negative id from spreading its sign over the tag.
  if (IsUserImage(n.Image) && n.ResId != 0)
    return (1ULL << 32) | static_cast<std::uint32_t>(n.ResId);
  if (KindOfImage(n.Image) == NodeKind::Department && n.DestId != 0)
    return (2ULL << 32) | static_cast<std::uint32_t>(n.DestId);
  return 0;
}

// Two nodes that carry different ids are different nodes whatever their keys.
bool IdsAllow(const ShapeNode& b, const ShapeNode& a) {
  const std::uint64_t ib = IdOf(b), ia = IdOf(a);
  // Equal ids are refused too, which loses nothing after PairByIds: it leaves no id free on both
  // sides. Ids of different kinds pass, so a user and a department under one key can pair and show
  // as a kind change.
  return ib == 0 || ia == 0 || (ib >> 32) != (ia >> 32);
}

// Pairs by slot alone, whatever the caption, image or parent, so that differences in those become
// changes of one node instead of a removal and an addition.
void PairByIdentity(Pairing& p) {
  std::unordered_map<int, int> bySlot;
  bySlot.reserve(p.after.size());
  for (int a = 0; a < p.AfterCount(); ++a) bySlot.emplace(p.after[a].Slot, a);
  for (int b = 0; b < p.BeforeCount(); ++b) {
    const auto it = bySlot.find(p.before[b].Slot);
    if (it != bySlot.end() && p.Free(b, it->second)) p.Pair(b, it->second);
  }
}

// Nodes with one id: the node at the same key first (a user placed twice
// stays where it was), then the others in pre-order.
void PairByIds(Pairing& p, const std::unordered_map<std::string, int>& afterByKey) {
  for (int b = 0; b < p.BeforeCount(); ++b) {
    const std::uint64_t id = IdOf(p.before[b]);
    const auto it = afterByKey.find(p.before[b].Key);
    // An empty key finds nothing, as PairLeftovers leaves empty keys out of the map. The ids must
    // be equal here; a key match with another id is left for the steps below.
    if (id && it != afterByKey.end() && p.Free(b, it->second) && IdOf(p.after[it->second]) == id)
      p.Pair(b, it->second);
  }
  // Free nodes of one id are dealt out in pre-order, with a cursor per id in next. If user 5 is
  // free at 3 and 8 before and at 2, 6 and 9 after, 3 pairs with 2 and 8 with 6; 9 stays unpaired
  // and becomes a SecondDepartment.
  std::unordered_map<std::uint64_t, std::vector<int>> afterById;
  for (int a = 0; a < p.AfterCount(); ++a)
    if (const std::uint64_t id = IdOf(p.after[a]); id && p.toBefore[a] < 0)
      afterById[id].push_back(a);
  std::unordered_map<std::uint64_t, std::size_t> next;
  for (int b = 0; b < p.BeforeCount(); ++b) {
    const std::uint64_t id = IdOf(p.before[b]);
    if (!id || p.toAfter[b] >= 0) continue;
    const auto it = afterById.find(id);
    if (it == afterById.end()) continue;
    std::size_t& i = next[id];
    if (i < it->second.size()) p.Pair(b, it->second[i++]);
  }
}

// What ids leave unpaired: the same key (a renamed group, a kind changed).
void PairByKey(Pairing& p, const std::unordered_map<std::string, int>& afterByKey) {
  for (int b = 0; b < p.BeforeCount(); ++b) {
    const ShapeNode& n = p.before[b];
    if (n.Key.empty()) continue;
    const auto it = afterByKey.find(n.Key);
    if (it != afterByKey.end() && p.Free(b, it->second) && IdsAllow(n, p.after[it->second]))
      p.Pair(b, it->second);
  }
}

// Nodes without ids moved elsewhere (a virtual group): kind and caption.
void PairByCaption(Pairing& p) {
  // The image number ends at the first colon, so a caption that has colons or digits cannot be
  // confused with another image's.
  const auto name = [](const ShapeNode& n) { return std::to_string(n.Image) + ":" + n.Caption; };
  std::unordered_map<std::string, std::vector<int>> afterByName;
  for (int a = 0; a < p.AfterCount(); ++a)
    if (p.toBefore[a] < 0 && !IdOf(p.after[a])) afterByName[name(p.after[a])].push_back(a);
  // Groups with the same image and caption cannot be told apart, so they pair in pre-order, first
  // with first.
  std::unordered_map<std::string, std::size_t> next;
  for (int b = 0; b < p.BeforeCount(); ++b) {
    if (p.toAfter[b] >= 0 || IdOf(p.before[b])) continue;
    const std::string key = name(p.before[b]);
    const auto it = afterByName.find(key);
    if (it == afterByName.end()) continue;
    std::size_t& i = next[key];
    if (i < it->second.size()) p.Pair(b, it->second[i++]);
  }
}

// What is left unpaired: by ids, by key, then by kind and caption.
void PairLeftovers(Pairing& p) {
  std::unordered_map<std::string, int> afterByKey;
  afterByKey.reserve(p.after.size());
  // Nodes never saved share the empty key and must not match through it. Where a key occurs twice,
  // emplace keeps the first node in pre-order.
  for (int a = 0; a < p.AfterCount(); ++a)
    if (!p.after[a].Key.empty()) afterByKey.emplace(p.after[a].Key, a);
  PairByIds(p, afterByKey);
  PairByKey(p, afterByKey);
  PairByCaption(p);
}

// The positions of seq outside one longest increasing run: the fewest
// siblings that must have moved for the others to keep their order.
std::vector<bool> OutsideLongestRun(const std::vector<int>& seq) {
  // tails[k] is the smallest value that ends an increasing run of k + 1 items, tailAt[k] its
  // position in seq, and prev links an item to the one before it in its run. For 1, 2, 3, 0 the 0
  // replaces tails[0], but the links from 3 still lead to 2 and 1, so only the last position is
  // outside.
  std::vector<int> tails, tailAt, prev(seq.size(), -1);
  for (int i = 0; i < static_cast<int>(seq.size()); ++i) {
    const auto pos = std::lower_bound(tails.begin(), tails.end(), seq[i]) - tails.begin();
    if (pos == static_cast<long>(tails.size())) {
      tails.push_back(seq[i]);
      tailAt.push_back(i);
    } else {
      tails[pos] = seq[i];
      tailAt[pos] = i;
    }
    // The link is stored now because a later item may replace tailAt[pos - 1].
    prev[i] = pos > 0 ? tailAt[pos - 1] : -1;
  }
  std::vector<bool> outside(seq.size(), true);
  // Walks the longest run back from its last item; an empty seq has none and the loop does not
  // start.
  for (int i = tailAt.empty() ? -1 : tailAt.back(); i >= 0; i = prev[i]) outside[i] = false;
  return outside;
}

// A paired node moved when its parent is not its old parent's pair, or when
// it left the order of the siblings that stayed with it.
std::vector<bool> MovedNodes(const Pairing& p) {
  std::vector<bool> moved(p.after.size(), false);
  // The shift by one gives top-level nodes, whose parent is -1, the family at index 0.
  std::vector<std::vector<int>> families(p.after.size() + 1);  // by parent + 1
  for (int a = 0; a < p.AfterCount(); ++a) {
    const int b = p.toBefore[a];
    if (b < 0) continue;
    const int oldParent = p.before[b].Parent;
    const int pairedParent = oldParent < 0 ? -1 : p.toAfter[oldParent];
    // pairedParent is -1 both for an old top-level node and for one whose old parent was removed.
    // The first test tells them apart, so a child that rises to the top level when its parent goes
    // counts as moved.
    if ((oldParent >= 0 && pairedParent < 0) || pairedParent != p.after[a].Parent)
      moved[a] = true;
    else
      families[p.after[a].Parent + 1].push_back(a);
  }
  for (const std::vector<int>& family : families) {
    if (family.size() < 2) continue;
    // Pairing is one to one, so a family here also had one old parent and its old positions are
    // distinct. Only their order counts: 0, 2, 5 still increases, so siblings removed or added in
    // between move nobody.
    std::vector<int> oldPositions;
    oldPositions.reserve(family.size());
    for (int a : family) oldPositions.push_back(p.before[p.toBefore[a]].Position);
    const std::vector<bool> outside = OutsideLongestRun(oldPositions);
    for (std::size_t i = 0; i < family.size(); ++i)
      if (outside[i]) moved[family[i]] = true;
  }
  return moved;
}

// An unpaired node gives a single change; a paired one gives up to three, in the order moved,
// renamed, kind changed. A difference in SelectedImage alone gives none.
void AddChangesOf(const Pairing& p, int a, bool moved, TreeDifference& d,
                  const std::unordered_map<int, int>& userNodes) {
  const ShapeNode& n = p.after[a];
  const int b = p.toBefore[a];
  if (b < 0) {
    const auto users = userNodes.find(n.ResId);
    // The count includes this node, so more than 1 means the user also stands elsewhere in the
    // second tree.
    const bool twice = IsUserImage(n.Image) && users != userNodes.end() && users->second > 1;
    d.Changes.push_back({twice ? ChangeKind::SecondDepartment : ChangeKind::Added, -1, a});
    return;
  }
  if (moved) d.Changes.push_back({ChangeKind::Moved, b, a});
  if (p.before[b].Caption != n.Caption) d.Changes.push_back({ChangeKind::Renamed, b, a});
  if (p.before[b].Image != n.Image) d.Changes.push_back({ChangeKind::KindChanged, b, a});
}

std::string KindName(int image) {
  // An image that stands for no kind gets a neutral word, so that a line can still be built.
  const std::optional<NodeKind> kind = KindOfImage(image);
  if (!kind) return Tr("възел");
  switch (*kind) {
    case NodeKind::Root:
      return Tr("корен");
    case NodeKind::Department:
      return Tr("отдел");
    case NodeKind::User:
      return Tr("потребител");
    case NodeKind::VirtualGroup:
      return Tr("виртуална група");
    case NodeKind::InactiveUser:
      return Tr("неактивен потребител");
  }
  return Tr("възел");
}

// Captions are Windows-1251, so the quotes are single bytes of that code page; UTF-8 quotes would
// mix two encodings in one line.
std::string Quoted(const std::string& text) { return "\x84" + text + "\x93"; }  // „…“

std::string Described(const ShapeNode& n) { return KindName(n.Image) + " " + Quoted(n.Caption); }

// node is an index into this very shape; an index from the other side would name another node's
// parent.
std::string ParentName(const TreeShape& shape, int node) {
  const int parent = shape.Nodes[node].Parent;
  return parent < 0 ? Tr("горното ниво") : Quoted(shape.Nodes[parent].Caption);
}

// Position counts from 0, the text from 1.
std::string PositionOf(const TreeShape& shape, int node) {
  return std::to_string(shape.Nodes[node].Position + 1);
}

}  // namespace

// Caption and images come from the tree, ids and key from the pool record at the node's Data,
// which must be a valid slot since it is not checked here.
TreeShape ShapeOf(const Tree& tree, const NodePool& pool) {
  TreeShape shape;
  const std::vector<TreeNode*>& items = tree.Items();
  shape.Nodes.reserve(items.size());
  for (const TreeNode* node : items) {
    const TNodeInfo& info = pool[node->Data()];
    const TreeNode* parent = node->Parent();
    // The values are matched to ShapeNode's fields by position; many are plain ints, so reordering
    // the fields there would mix them up without an error.
    shape.Nodes.push_back({node->Data(), parent ? tree.AbsoluteIndex(parent) : -1, node->Index(),
                           node->ImageIndex(), info.ResId, info.DestId, node->Text(),
                           info.Key.str(), node->SelectedIndex()});
  }
  return shape;
}

// The range is tested before the pool is read. Captions are not compared, so a renamed node is
// still the same node; an empty shape gives true.
bool SameNodes(const TreeShape& loaded, const NodePool& pool) {
  for (const ShapeNode& n : loaded.Nodes)
    if (n.Slot < 0 || n.Slot >= pool.FNodeCount || pool[n.Slot].Key.str() != n.Key) return false;
  return true;
}

// Marks the slots the tree still uses, then counts loaded nodes without a mark. A slot outside the
// pool counts as gone.
std::size_t LoadedNodesGone(const TreeShape& loaded, const Tree& tree, const NodePool& pool) {
  std::vector<bool> present(static_cast<std::size_t>(pool.Length()), false);
  for (const TreeNode* node : tree.Items())
    if (node->Data() >= 0 && node->Data() < pool.Length()) present[node->Data()] = true;
  std::size_t gone = 0;
  for (const ShapeNode& n : loaded.Nodes)
    if (n.Slot < 0 || n.Slot >= pool.Length() || !present[n.Slot]) ++gone;
  return gone;
}

std::uint64_t ShapeHash(const TreeShape& shape) {
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a over the fields
  const auto mix = [&h](std::uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8) h = (h ^ (v & 0xFF)) * 1099511628211ULL;
  };
  // Position needs no mixing: nodes come in pre-order with their parents, which fixes the order of
  // siblings. Ids and keys are left out, so a change in them alone keeps the hash.
  for (const ShapeNode& n : shape.Nodes) {
    mix(static_cast<std::uint32_t>(n.Slot));
    mix(static_cast<std::uint32_t>(n.Parent));
    mix(static_cast<std::uint32_t>(n.Image) | (static_cast<std::uint64_t>(n.SelectedImage) << 32));
    // std::hash is only sure to repeat within one run of the program, so the result must not be
    // stored and compared later.
    mix(std::hash<std::string>{}(n.Caption));
  }
  return h;
}

std::size_t TreeDifference::Count(ChangeKind what) const {
  return static_cast<std::size_t>(std::count_if(
      Changes.begin(), Changes.end(), [&](const TreeChange& c) { return c.What == what; }));
}

TreeDifference DiffTrees(const TreeShape& before, const TreeShape& after, Matching matching) {
  Pairing p(before, after);
  // ByIdentity and SlotsOnly both start from slots. Between separate loads slots say nothing, so
  // only the roots are paired up front, whatever their captions or keys.
  if (matching != Matching::ByKindAndIds)
    PairByIdentity(p);
  else if (!before.Nodes.empty() && !after.Nodes.empty())
    p.Pair(0, 0);  // the root is the first node of either tree
  // A node taken out and put back elsewhere (an import places a user anew)
  // is the same user, department or group moved.
  if (matching != Matching::SlotsOnly) PairLeftovers(p);
  TreeDifference d;
  for (int b = 0; b < p.BeforeCount(); ++b)
    if (p.toAfter[b] < 0) d.Changes.push_back({ChangeKind::Removed, b, -1});
  std::unordered_map<int, int> userNodes;  // RES_ID -> user nodes after
  for (const ShapeNode& n : after.Nodes)
    if (IsUserImage(n.Image)) ++userNodes[n.ResId];
  // Needs the complete pairing, and must run before toAfter is moved out below.
  const std::vector<bool> moved = MovedNodes(p);
  for (int a = 0; a < p.AfterCount(); ++a) AddChangesOf(p, a, moved[a], d, userNodes);
  d.Paired = std::move(p.toAfter);
  return d;
}

// Removed reads only the first shape and Added and SecondDepartment only the second, because the
// other index is -1. A node both moved and renamed appears under its new caption in the line for
// the move.
std::string ChangeLine(const TreeShape& before, const TreeShape& after, const TreeChange& c) {
  switch (c.What) {
    case ChangeKind::Removed:
      return TrArgs("Премахнат: %1 от %2, позиция %3",
                    {Described(before.Nodes[c.Before]), ParentName(before, c.Before),
                     PositionOf(before, c.Before)});
    case ChangeKind::Added:
      return TrArgs("Добавен: %1 в %2, позиция %3",
                    {Described(after.Nodes[c.After]), ParentName(after, c.After),
                     PositionOf(after, c.After)});
    case ChangeKind::SecondDepartment:
      return TrArgs("Във втори отдел: %1 в %2, позиция %3",
                    {Described(after.Nodes[c.After]), ParentName(after, c.After),
                     PositionOf(after, c.After)});
    case ChangeKind::Moved:
      return TrArgs(
          "Преместен: %1 от %2, позиция %3, в %4, позиция %5",
          {Described(after.Nodes[c.After]), ParentName(before, c.Before),
           PositionOf(before, c.Before), ParentName(after, c.After), PositionOf(after, c.After)});
    case ChangeKind::Renamed:
      return TrArgs("Преименуван: %1 %2 на %3",
                    {KindName(after.Nodes[c.After].Image), Quoted(before.Nodes[c.Before].Caption),
                     Quoted(after.Nodes[c.After].Caption)});
    case ChangeKind::KindChanged:
      return TrArgs("Сменен вид: %1 от %2 на %3",
                    {Quoted(after.Nodes[c.After].Caption), KindName(before.Nodes[c.Before].Image),
                     KindName(after.Nodes[c.After].Image)});
  }
  return {};
}

std::vector<std::string> DifferenceLines(const TreeShape& before, const TreeShape& after,
                                         const TreeDifference& difference) {
  std::vector<std::string> lines;
  lines.reserve(difference.Changes.size());
  for (const TreeChange& c : difference.Changes) lines.push_back(ChangeLine(before, after, c));
  return lines;
}

int NodeAfter(const TreeShape& before, const TreeDifference& difference, const TreeChange& change) {
  if (change.After >= 0) return change.After;
  // Climbs from the removed node to the first ancestor with a pair. If a group and its user were
  // both removed from a department that stays, the user's change leads to that department.
  for (int b = change.Before; b >= 0; b = before.Nodes[b].Parent)
    if (difference.Paired[b] >= 0) return difference.Paired[b];
  return -1;
}

std::vector<std::string> TreeChangeLines(const Hierarchy& before, const Hierarchy& after) {
  const TreeShape b = ShapeOf(before.TV, before.Pool), a = ShapeOf(after.TV, after.Pool);
  return DifferenceLines(b, a, DiffTrees(b, a, Matching::ByIdentity));
}

// pool must be the one now was taken from, since its slots are what identity compares.
TreeDifference DiffWithLoaded(const TreeShape& loaded, const TreeShape& now, const NodePool& pool) {
  return DiffTrees(loaded, now,
                   SameNodes(loaded, pool) ? Matching::ByIdentity : Matching::ByKindAndIds);
}

bool RemovesTooMuch(const TreeDifference& difference, std::size_t replacedNodes) {
  return RemovesTooMuch(difference.Count(ChangeKind::Removed), replacedNodes);
}

bool RemovesTooMuch(std::size_t removed, std::size_t replacedNodes) {
  // With 10 removed, a tree of 99 nodes is over the limit (100 > 99) and one of 100 is not; 9
  // removed never are, and 101 always are. Multiplying avoids the rounding a division would bring.
  return removed > kRemovalsSavedUnasked ||
         (removed >= kFewestRemovalsGuarded && removed * 10 > replacedNodes);
}

// Only builds the text; it does not test the limits, which is RemovesTooMuch's part.
std::string RemovalWarning(const TreeDifference& difference, std::size_t replacedNodes) {
  return TrArgs(
      "Записът ще премахне %1 от %2 възела на записаното дърво. Прегледайте промените, преди да "
      "запишете.",
      {std::to_string(difference.Count(ChangeKind::Removed)), std::to_string(replacedNodes)});
}

// There is no default case, so a compiler can warn when a new ChangeKind has no name here.
std::string ChangeKindName(ChangeKind what) {
  switch (what) {
    case ChangeKind::Removed:
      return Tr("Премахнати");
    case ChangeKind::Added:
      return Tr("Добавени");
    case ChangeKind::SecondDepartment:
      return Tr("Във втори отдел");
    case ChangeKind::Moved:
      return Tr("Преместени");
    case ChangeKind::Renamed:
      return Tr("Преименувани");
    case ChangeKind::KindChanged:
      return Tr("Сменен вид");
  }
  return {};
}

}  // namespace orgtree
