/*
 * Tests the caption tree, the branch walk, the node kinds and sort keys, and the hierarchy that
 * pairs tree nodes with records in a pool. Structure is checked against a second, simpler model:
 * random edits go to both the tree and plain id lists, and branch walks are compared with a
 * recursion. Exact sequences of notices, keys and messages are spelled out where order matters. In
 * the hierarchy tests the current selection decides where the next node goes, so the order of the
 * calls that select and add nodes is part of the setup. Captions holding Cyrillic are converted to
 * Windows-1251 on the way in, and messages back to UTF-8 before they are compared.
 */
#include "hierarchy/tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "hierarchy/hierarchy.h"
#include "hierarchy/hierarchy_copy.h"
#include "hierarchy/node_info.h"
#include "hierarchy/tree_keys.h"
#include "hierarchy/tree_node_kind.h"
#include "hierarchy/tree_walk.h"
#include "support/i18n.h"
#include "support/text.h"

namespace orgtree {
namespace {

// ---- Tree structure against an independent model -------------------------

// The same tree as plain parent and child lists of ids; a node's caption is its id.
struct ShadowTree {
  // Ids are handed out in rising order and not reused, so this, children and alive grow together
  // and an id stays a valid index after its node is deleted.
  std::vector<int> parent;                 // -1 for the top level
  std::vector<std::vector<int>> children;  // index = id; slot children[id]
  std::vector<int> top;
  // Cleared by Kill and by the whole-tree clear in the random test; pick draws only from ids still
  // set here.
  std::vector<bool> alive;

  // The reference points into children or top. NewId appends to children and may move its storage,
  // so take the reference after NewId, as the callers here do.
  std::vector<int>& Siblings(int p) { return p < 0 ? top : children[p]; }
  // Records the parent but does not link the id into a sibling list; the caller puts it at the row
  // the tested operation calls for.
  int NewId(int p) {
    parent.push_back(p);
    children.emplace_back();
    alive.push_back(true);
    return static_cast<int>(parent.size()) - 1;
  }
  // Linear search. An id missing from its list would give the list's size, so callers such as
  // Unlink need the id to be linked.
  int Row(int id) {
    auto& s = Siblings(parent[id]);
    return static_cast<int>(std::find(s.begin(), s.end(), id) - s.begin());
  }
  // Climbs the parent links up to the top level. A node counts as inside its own branch, so
  // InBranch(a, a) is true; the move checks below rely on that.
  bool InBranch(int id, int ancestor) {
    for (int n = id; n >= 0; n = parent[n])
      if (n == ancestor) return true;
    return false;
  }
  // Finds the list through parent[id], so it must run before the parent is changed. The id keeps
  // its own children list, and so a moved branch travels whole.
  void Unlink(int id) {
    auto& s = Siblings(parent[id]);
    s.erase(s.begin() + Row(id));
  }
  // Only marks the branch as dead. The links below it stay, but after Unlink nothing reachable
  // from top leads to them.
  void Kill(int id) {
    alive[id] = false;
    for (int c : children[id]) Kill(c);
  }
  // Appends pairs of id and level, a node before its children, which is the order the tree's
  // Items() must give.
  void PreOrder(const std::vector<int>& nodes, int level, std::vector<std::pair<int, int>>& out) {
    for (int n : nodes) {
      out.emplace_back(n, level);
      PreOrder(children[n], level + 1, out);
    }
  }
};

// std::stoi throws on a caption that is not a number, so this serves only trees whose captions are
// ids.
int IdOf(const TreeNode* n) { return std::stoi(n->Text()); }

// Compares the whole tree with the model. The ASSERT macros return from this function only, so a
// caller that must stop as well has to check for a fatal failure itself.
void ExpectSame(const Tree& tree, ShadowTree& shadow) {
  std::vector<std::pair<int, int>> want;
  shadow.PreOrder(shadow.top, 0, want);
  const std::vector<TreeNode*>& items = tree.Items();
  // The counts come first: the loop below indexes want by the tree's positions and would run past
  // its end if the tree held more nodes.
  ASSERT_EQ(static_cast<int>(want.size()), tree.Count());
  ASSERT_EQ(want.size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TreeNode* n = items[i];
    // Fatal on purpose: once the ids differ, the remaining checks would compare facts about two
    // different nodes.
    ASSERT_EQ(want[i].first, IdOf(n)) << "at " << i;
    EXPECT_EQ(want[i].second, n->Level());
    EXPECT_EQ(static_cast<int>(i), tree.AbsoluteIndex(n));
    EXPECT_EQ(shadow.Row(IdOf(n)), n->Index());
    const int p = shadow.parent[IdOf(n)];
    EXPECT_EQ(p, n->Parent() ? IdOf(n->Parent()) : -1);
    EXPECT_EQ(shadow.children[IdOf(n)].size(), static_cast<std::size_t>(n->Count()));
  }
  ASSERT_EQ(shadow.top.size(), static_cast<std::size_t>(tree.TopCount()));
}

TEST(Tree, LazyPreOrderFollowsRandomEdits) {
  // The fixed seed repeats the same sequence of edits on each run, so the step number printed on a
  // failure can be reached again.
  std::mt19937 rng(20240611);
  Tree tree;
  ShadowTree shadow;
  // Maps an id to its tree node. Each NewId must be followed by exactly one push_back here, or
  // later ids point to the wrong nodes. Entries of deleted nodes stay but are no longer picked.
  std::vector<TreeNode*> byId;
  auto pick = [&]() -> int {  // a living id, or -1 when none
    std::vector<int> live;
    for (std::size_t i = 0; i < shadow.alive.size(); ++i)
      if (shadow.alive[i]) live.push_back(static_cast<int>(i));
    if (live.empty()) return -1;
    return live[std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(rng)];
  };
  // Turns the model's -1 into the null pointer that the tree takes for the top level.
  auto node = [&](int id) { return id < 0 ? nullptr : byId[id]; };

  for (int step = 0; step < 3000; ++step) {
    const int op = std::uniform_int_distribution<int>(0, 99)(rng);
    const int a = pick();
    // With no living node any op lands here, so the branches below can rely on a being a real id.
    // An op divisible by 4 also adds at the top level, 8 of the 30 values.
    if (op < 30 || a < 0) {  // add last child (or top level)
      const int p = op % 4 == 0 ? -1 : a;
      const int id = shadow.NewId(p);
      shadow.Siblings(p).push_back(id);
      byId.push_back(tree.AddChild(node(p), std::to_string(id)));
    } else if (op < 40) {  // add first child
      const int id = shadow.NewId(a);
      shadow.children[a].insert(shadow.children[a].begin(), id);
      byId.push_back(tree.AddChildFirst(node(a), std::to_string(id)));
    } else if (op < 50) {  // insert before a sibling
      const int p = shadow.parent[a];
      const int id = shadow.NewId(p);
      auto& s = shadow.Siblings(p);
      // The new id takes a's row and pushes a one place on, which is what inserting before a
      // means.
      s.insert(s.begin() + shadow.Row(a), id);
      byId.push_back(tree.Insert(node(a), std::to_string(id)));
    } else if (op < 65) {  // move before another node
      const int b = pick();
      // False also when a equals b, since a node is in its own branch; the model then stays as it
      // is.
      const bool allowed = !shadow.InBranch(b, a);
      if (allowed && a != b) {
        shadow.Unlink(a);
        shadow.parent[a] = shadow.parent[b];
        auto& s = shadow.Siblings(shadow.parent[b]);
        // Row(b) is read after a was unlinked, so the gap is already closed. With siblings a x b,
        // b is then at row 1 and the result is x a b.
        s.insert(s.begin() + shadow.Row(b), a);
      }
      // Moving a node before itself changes nothing yet must report success, while a target inside
      // the node's own branch must be refused.
      EXPECT_EQ(allowed || a == b, tree.MoveBefore(node(a), node(b)));
    } else if (op < 80) {  // move to last child (or the end of the top level)
      // Ops 65, 70 and 75 aim at the top level, which can take any node, so InBranch is asked only
      // for a real target.
      const int b = op % 5 == 0 ? -1 : pick();
      const bool allowed = b < 0 || !shadow.InBranch(b, a);
      if (allowed) {
        shadow.Unlink(a);
        shadow.parent[a] = b;
        shadow.Siblings(b).push_back(a);
      }
      // Unlike MoveBefore, a node given itself as the target is refused here, because it would
      // become its own child.
      EXPECT_EQ(allowed, tree.MoveToLastChild(node(a), node(b)));
    } else if (op < 95) {  // delete a branch
      shadow.Unlink(a);
      shadow.Kill(a);
      tree.Delete(node(a));
    } else if (op < 97) {  // a bulk update of several additions
      // The model has no notion of an update; the additions inside one must end in the same
      // structure as those made outside.
      tree.BeginUpdate();
      for (int k = 0; k < 5; ++k) {
        const int id = shadow.NewId(a);
        shadow.children[a].push_back(id);
        byId.push_back(tree.AddChild(node(a), std::to_string(id)));
      }
      tree.EndUpdate();
    } else if (op == 99 && step % 7 == 0) {
      // Reached only for op 99 on a step divisible by 7, some four times in 3000 steps, so the
      // tree has time to grow between clears. Ops 97 and 98 change nothing.
      tree.Clear();
      shadow.top.clear();
      // Clearing top and the flags is enough: the old parent and children entries remain but
      // cannot be reached any more.
      std::fill(shadow.alive.begin(), shadow.alive.end(), false);
    }
    // Read the pre-order only now and then, so that several changes pile up.
    if (step % 5 == 0) {
      // Ends the test at the first fatal mismatch. Going on would apply edits to two structures
      // that no longer agree.
      ASSERT_NO_FATAL_FAILURE(ExpectSame(tree, shadow)) << "step " << step;
    }
  }
  // The last check in the loop is at step 2995, so this one covers the edits of steps 2996 to
  // 2999.
  ExpectSame(tree, shadow);
}

TEST(Tree, MoveIntoOwnBranchIsRefused) {
  Tree tree;
  TreeNode* a = tree.AddChild(nullptr, "a");
  TreeNode* b = tree.AddChild(a, "b");
  TreeNode* c = tree.AddChild(b, "c");
  EXPECT_FALSE(tree.MoveToLastChild(a, c));
  EXPECT_FALSE(tree.MoveToLastChild(a, a));
  // Placing a node before c makes it a child of b. For a that is inside its own branch, and for b
  // on the next line it is b itself, so both are refused.
  EXPECT_FALSE(tree.MoveBefore(a, c));
  EXPECT_FALSE(tree.MoveBefore(b, c));
  // The refused moves must leave no trace: the order and the parent are still those of the chain
  // a, b, c.
  EXPECT_EQ(a, tree.Item(0));
  EXPECT_EQ(b, tree.Item(1));
  EXPECT_EQ(c, tree.Item(2));
  EXPECT_EQ(b, c->Parent());
  EXPECT_TRUE(tree.MoveBefore(c, b));  // out of its own parent is fine
  EXPECT_EQ(a, c->Parent());
  EXPECT_EQ(0, c->Index());
}

// Records what the tree tells its observer, and checks that every notice
// pair matches and reports rows that hold at the time.
class RecordingObserver : public TreeObserver {
 public:
  explicit RecordingObserver(Tree& tree) : tree_(tree) {}
  std::vector<std::string> events;

  // Only the place can be reported, since the new node is not in the tree yet; AfterInsert adds
  // its caption.
  void BeforeInsert(TreeNode* p, int row) override { Add("+" + Where(p, row)); }
  // Looks the node up at the reported row, so a notice sent before the node is linked, or with a
  // wrong row, shows up as a wrong caption or a failed lookup.
  void AfterInsert(TreeNode* p, int row) override {
    Add("+done " + (p ? p->Child(row) : tree_.Top(row))->Text());
  }
  // Reads the caption through parent and row, which works only while the node is still linked.
  // AfterRemove can therefore report no more than the place.
  void BeforeRemove(TreeNode* p, int row) override {
    Add("-" + Where(p, row) + " " + (p ? p->Child(row) : tree_.Top(row))->Text());
  }
  void AfterRemove(TreeNode* p, int row) override { Add("-done " + Where(p, row)); }
  // The target row counts in the list as it stands before the move, with the moving node still in
  // it.
  void BeforeMove(TreeNode* p, int row, TreeNode* dp, int drow) override {
    Add("move " + Where(p, row) + " to " + Where(dp, drow));
  }
  void AfterMove() override { Add("move done"); }
  void BeforeReset() override { Add("reset"); }
  void AfterReset() override { Add("reset done"); }
  void NodeChanged(TreeNode* n) override { Add("changed " + n->Text()); }
  void SelectionChanged(TreeNode* n) override { Add("selected " + (n ? n->Text() : "none")); }

 private:
  static std::string Where(TreeNode* p, int row) {
    return (p ? p->Text() : "top") + ":" + std::to_string(row);
  }
  void Add(std::string e) { events.push_back(std::move(e)); }
  Tree& tree_;
  // Last member on purpose: members are built in the order they are declared and destroyed in
  // reverse, so events and tree_ exist for as long as notices can arrive.
  TreeObservation observation_{tree_, *this};
};

TEST(Tree, ObserverHearsEveryChange) {
  Tree tree;
  RecordingObserver seen(tree);
  TreeNode* r = tree.AddChild(nullptr, "r");
  TreeNode* a = tree.AddChild(r, "a");
  TreeNode* b = tree.AddChild(r, "b");
  TreeNode* c = tree.AddChildFirst(r, "c");
  tree.Insert(b, "d");         // r: c a d b
  // b stands at row 3 while c is still at row 0, so the notice says r:0 to r:3, although c ends up
  // at row 2.
  tree.MoveBefore(c, b);       // r: a d c b
  // The end of the list is row 4, the number of children with a still among them; a ends up at row
  // 3.
  tree.MoveToLastChild(a, r);  // r: d c b a
  tree.MoveToLastChild(a, r);  // already last: nothing to announce
  tree.SetText(b, "bb");
  tree.SetImageIndex(b, 3);
  tree.SetSelected(c);
  // The order in r is d c b a, so the notice names row 1. The new selection, b with its caption
  // now bb, is announced only after the removal is done.
  tree.Delete(c);  // selection passes to the next sibling
  const std::vector<std::string> want = {"+top:0",
                                         "+done r",
                                         "+r:0",
                                         "+done a",
                                         "+r:1",
                                         "+done b",
                                         "+r:0",
                                         "+done c",
                                         "+r:2",
                                         "+done d",
                                         "move r:0 to r:3",
                                         "move done",
                                         "move r:0 to r:4",
                                         "move done",
                                         "changed bb",
                                         "changed bb",
                                         "selected c",
                                         "-r:1 c",
                                         "-done r:1",
                                         "selected bb"};
  EXPECT_EQ(want, seen.events);
  EXPECT_EQ(b, tree.Selected());

  seen.events.clear();
  // Inside an update the single notices give way to one reset pair: the opening half comes with
  // the outermost BeginUpdate, the closing half with the EndUpdate that matches it.
  tree.BeginUpdate();
  tree.BeginUpdate();
  tree.AddChild(a, "e");
  tree.Delete(a);
  tree.EndUpdate();
  // The inner EndUpdate must stay silent, and neither the addition nor the deletion may have been
  // announced on its own.
  EXPECT_EQ(std::vector<std::string>{"reset"}, seen.events);
  tree.EndUpdate();
  EXPECT_EQ((std::vector<std::string>{"reset", "reset done"}), seen.events);
  seen.events.clear();
  // Clear sends the same reset pair by itself. The selection on b is lost without a notice of its
  // own, so an observer has to read it again after a reset.
  tree.Clear();
  EXPECT_EQ((std::vector<std::string>{"reset", "reset done"}), seen.events);
  EXPECT_EQ(nullptr, tree.Selected());
  EXPECT_EQ(0, tree.Count());
}

// Observers come and go without knowing of each other: each hears every
// change while its observation lasts, in the order they came.
TEST(Tree, EachObserverHearsWhileItsObservationLasts) {
  Tree tree;
  RecordingObserver first(tree);
  TreeNode* r = tree.AddChild(nullptr, "r");
  TreeNode* a = nullptr;
  {
    // Joins after r was added and leaves at the end of the block, so it hears only the three
    // changes between, while first hears those and the later deletion too.
    RecordingObserver second(tree);
    a = tree.AddChild(r, "a");
    tree.SetText(a, "aa");
    EXPECT_EQ((std::vector<std::string>{"+r:0", "+done a", "changed aa"}), second.events);
  }
  tree.Delete(a);
  EXPECT_EQ((std::vector<std::string>{"+top:0", "+done r", "+r:0", "+done a", "changed aa",
                                      "-r:0 aa", "-done r:0"}),
            first.events);

  // Overrides one notice and leaves the others to the base class, so that the log shows nothing
  // but who was called and in what order.
  struct Named : TreeObserver {
    Named(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void NodeChanged(TreeNode*) override { log.push_back(name); }
    std::vector<std::string>& log;
    std::string name;
  };
  std::vector<std::string> log;
  Named one(log, "one"), two(log, "two");
  // Held by pointer so that the earlier observation can end before the later one, which plain
  // scoping would not allow.
  auto watchOne = std::make_unique<TreeObservation>(tree, one);
  TreeObservation watchTwo(tree, two);
  tree.SetText(r, "r1");
  watchOne.reset();
  tree.SetText(r, "r2");
  // The first change reaches both in the order they came; the second reaches only two, whose place
  // is not upset by the departure of one.
  EXPECT_EQ((std::vector<std::string>{"one", "two", "two"}), log);
}

TEST(Tree, DeletingTheSelectionSelectsLikeATreeView) {
  // r has children x y z; x has child x1. Selected node, deleted node, next selection.
  struct Case {
    const char* selected;
    const char* deleted;
    const char* next;  // "" for none
  } cases[] = {
      {"x", "x", "y"},   // next sibling
      {"z", "z", "r"},   // the last child: its parent
      {"x1", "x", "y"},  // the selection inside the deleted branch
      {"y", "x", "y"},   // the selection elsewhere stays
      {"r", "r", "q"},   // a top-level node without a next sibling: the previous one
      {"q", "q", "r"},
  };
  // A fresh tree for each case, because the deletion changes it.
  for (const Case& c : cases) {
    Tree tree;
    TreeNode* q = tree.AddChild(nullptr, "q");
    TreeNode* r = tree.AddChild(nullptr, "r");
    TreeNode* x = tree.AddChild(r, "x");
    tree.AddChild(x, "x1");
    tree.AddChild(r, "y");
    tree.AddChild(r, "z");
    (void)q;
    auto find = [&](const std::string& t) { return FindNodeByText(tree, t); };
    tree.SetSelected(find(c.selected));
    // When the selection lies inside the deleted branch, the replacement is looked for around the
    // deleted node: with x1 selected and x deleted it is y, the next sibling of x.
    tree.Delete(find(c.deleted));
    EXPECT_EQ(std::string(c.next), tree.Selected() ? tree.Selected()->Text() : "")
        << c.selected << " / " << c.deleted;
  }
  // With no sibling and no parent left to take over, the selection becomes null.
  Tree single;
  single.SetSelected(single.AddChild(nullptr, "only"));
  single.Delete(single.First());
  EXPECT_EQ(nullptr, single.Selected());
}

// Regression: freeing a branch recursively overflowed the stack on a long chain.
TEST(Tree, LongChainIsWalkedAndFreedWithoutRecursion) {
  constexpr int kLength = 200000;
  auto tree = std::make_unique<Tree>();
  // Adds kLength - 1 nodes, each below the one before, and returns the deepest. Together with the
  // node passed in the chain is kLength long.
  auto chain = [&](TreeNode* n) {
    for (int i = 1; i < kLength; ++i) n = tree->AddChild(n, std::to_string(i));
    return n;
  };
  TreeNode* last = chain(tree->AddChild(nullptr, "0"));
  EXPECT_EQ(kLength, tree->Count());
  EXPECT_EQ(last, tree->Item(kLength - 1));
  EXPECT_EQ(kLength - 1, last->Level());
  // Frees all but the first node in one call, a branch 199999 levels deep.
  tree->Delete(tree->Item(1));
  EXPECT_EQ(1, tree->Count());
  // Builds the chain again so that the tree's destructor, run by the reset below, has to free a
  // long one too.
  chain(tree->First());
  tree.reset();
}

// ---- Branch walk -------------------------------------------------------------

// The walk a recursion makes: pre-order below top, nothing below a node whose
// id ends in 3, nothing after the stopAt-th visit; false when it stopped.
bool RecursiveWalk(const TreeNode* n, int level, std::size_t stopAt,
                   std::vector<std::pair<int, int>>& out) {
  out.emplace_back(IdOf(n), level);
  // The size is at least 1 here, so a stopAt of 0 never matches and the walk runs to its end.
  if (out.size() == stopAt) return false;
  // Returns true because passing over a node's children does not end the walk; its siblings still
  // follow.
  if (IdOf(n) % 10 == 3) return true;
  for (int i = 0; i < n->Count(); ++i)
    if (!RecursiveWalk(n->Child(i), level + 1, stopAt, out)) return false;
  return true;
}

// Every node as the top of a walk, with passes and stops, against a
// recursion: the walk keeps to the branch (siblings and the top's next
// sibling stay out) and levels count from the top.
TEST(TreeWalk, BranchWalkIsTheRecursionsPreOrder) {
  std::mt19937 random(7);
  Tree tree;
  std::vector<TreeNode*> nodes;
  for (int id = 0; id < 400; ++id) {
    // About one node in eight goes to the top level and the others below a random earlier node,
    // which gives several trees of uneven depth.
    TreeNode* parent =
        nodes.empty() || random() % 8 == 0 ? nullptr : nodes[random() % nodes.size()];
    nodes.push_back(tree.AddChild(parent, std::to_string(id)));
  }
  // 0 never stops, 1 stops at the top node itself, and 25 stops inside the larger branches while
  // the smaller ones still finish.
  for (const std::size_t stopAt : {std::size_t{0}, std::size_t{1}, std::size_t{25}}) {
    for (const TreeNode* top : nodes) {
      std::vector<std::pair<int, int>> want, got;
      const bool finished = RecursiveWalk(top, 0, stopAt, want);
      const bool walked = WalkBranch(top, [&](const TreeNode* n, int level) {
        got.emplace_back(IdOf(n), level);
        // Asked before the rule for ids ending in 3, as in the recursion, so a node that meets
        // both conditions stops the walk.
        if (got.size() == stopAt) return BranchStep::Stop;
        return IdOf(n) % 10 == 3 ? BranchStep::Over : BranchStep::Into;
      });
      ASSERT_EQ(want, got) << "from " << top->Text() << ", stop at " << stopAt;
      EXPECT_EQ(finished, walked) << "from " << top->Text();
    }
  }
}

TEST(TreeWalk, BranchWalkGoesDownALongChainWithoutRecursion) {
  constexpr int kLength = 200000;
  Tree tree;
  TreeNode* top = tree.AddChild(nullptr, "0");
  TreeNode* n = top;
  for (int i = 1; i < kLength; ++i) n = tree.AddChild(n, "n");
  // A next sibling of the top node; the walk must end without reaching it, so the count stays at
  // kLength.
  tree.AddChild(nullptr, "after");
  int count = 0, deepest = 0;
  // A callback that returns nothing lets the walk go into every node. On a single chain the last
  // level seen is also the deepest.
  EXPECT_TRUE(WalkBranch(top, [&](TreeNode*, int level) {
    ++count;
    deepest = level;
  }));
  EXPECT_EQ(kLength, count);
  EXPECT_EQ(kLength - 1, deepest);
}

// ---- Node kinds --------------------------------------------------------------

// Each question answers yes for its own kinds only; an image no kind has (the
// root's selected image among them) is none of them.
TEST(TreeNodeKind, EachQuestionAnswersForItsOwnKindsOnly) {
  struct Case {
    int image;
    std::optional<NodeKind> kind;
    bool root, department, group, user, active, inactive;
  } cases[] = {
      {NodeImage::Root, NodeKind::Root, true, false, false, false, false, false},
      {NodeImage::Department, NodeKind::Department, false, true, false, false, false, false},
      {NodeImage::User, NodeKind::User, false, false, false, true, true, false},
      {NodeImage::VirtualGroup, NodeKind::VirtualGroup, false, false, true, false, false, false},
      {NodeImage::InactiveUser, NodeKind::InactiveUser, false, false, false, true, false, true},
      {NodeImage::RootSelected, std::nullopt, false, false, false, false, false, false},
      {0, std::nullopt, false, false, false, false, false, false},
      {7, std::nullopt, false, false, false, false, false, false},
  };
  Tree tree;
  // The nodes all stand at the top level of one tree, so IsRoot has to go by the image and not by
  // the place.
  for (const Case& c : cases) {
    TreeNode* n = tree.AddChild(nullptr, "n");
    tree.SetImageIndex(n, c.image);
    EXPECT_EQ(c.kind, KindOf(n)) << c.image;
    EXPECT_EQ(c.root, IsRoot(n)) << c.image;
    EXPECT_EQ(c.department, IsDepartment(n)) << c.image;
    EXPECT_EQ(c.group, IsVirtualGroup(n)) << c.image;
    EXPECT_EQ(c.department || c.group, IsGroupLike(n)) << c.image;
    EXPECT_EQ(c.user, IsUser(n)) << c.image;
    EXPECT_EQ(c.user, IsUserImage(c.image)) << c.image;
    EXPECT_EQ(c.active, IsActiveUser(n)) << c.image;
    EXPECT_EQ(c.inactive, IsInactiveUser(n)) << c.image;
  }
}

// ---- Keys ------------------------------------------------------------------

TEST(TreeKeys, KindLetters) {
  // Images 2, 3, 5 and 6 are those AddNode gives to the letters G, R, V and X; the other numbers
  // here fall back to G.
  const std::pair<int, char> cases[] = {{0, 'G'}, {1, 'G'}, {2, 'G'}, {3, 'R'},
                                        {4, 'G'}, {5, 'V'}, {6, 'X'}, {7, 'G'}};
  for (auto [image, letter] : cases) EXPECT_EQ(letter, KindLetter(image)) << image;
}

TEST(TreeKeys, NextKeySkipsTheNineCharacters) {
  // Only the last character is raised, past any skipped ones: after # come $ and %, both skipped,
  // so & follows. The step from 0x7F to 0x80 has to count in unsigned bytes, and an empty key
  // stays empty.
  const std::pair<std::string, std::string> cases[] = {
      {"###\"", "####"}, {"####", "###&"},       {"###&", "###("}, {"###/", "###0"},
      {"###]", "###`"},  {"###\x7f", "###\x80"}, {"A*", "A."},     {"", ""}};
  for (const auto& [key, next] : cases) EXPECT_EQ(next, NextKey(key)) << key;
}

TEST(TreeKeys, ChildCharactersRunThroughAllTwoHundredThirteen) {
  // The quote is the character just before the first usable one. From 0x23 to 0xFF there are 221
  // values, and eight of the skipped characters lie among them, which leaves 213.
  std::string key = "###\"";
  std::string chars;
  for (int i = 0; i < kMaxChildren; ++i) {
    key = NextKey(key);
    chars += key.back();
  }
  EXPECT_EQ("#&()*./0", chars.substr(0, 8));
  EXPECT_EQ('\xff', chars.back());
  // Strictly rising order also rules out repeats. The casts matter because plain char may be
  // signed, and 0x80 would then compare below 0x7F.
  for (std::size_t i = 1; i < chars.size(); ++i)
    EXPECT_LT(static_cast<unsigned char>(chars[i - 1]), static_cast<unsigned char>(chars[i]));
  for (char skipped : std::string("',+-_\"^%$"))
    EXPECT_EQ(std::string::npos, chars.find(skipped)) << skipped;
}

TEST(TreeKeys, AssignedKeysSortInPreOrder) {
  Hierarchy h;
  std::mt19937 rng(7);
  // Stays selected, so the 150 nodes below become its children. The characters up to 0x7F serve
  // only 85 children, so the later ones need the upper half.
  TreeNode* root = h.AddNode(NodeKind::VirtualGroup, true, "root", "", 0, 0);
  std::vector<TreeNode*> nodes{root};
  // A wide node (keys beyond 0x7F) and random depth up to the limit.
  for (int i = 0; i < 150; ++i) h.AddNode(NodeKind::Department, false, "w", "", 0, 0);
  for (int i = 0; i < 600; ++i) {
    TreeNode* p = h.TV.Item(std::uniform_int_distribution<int>(0, h.TV.Count() - 1)(rng));
    // Nodes at a limit get no more children, so that every node can be given a key of its own.
    if (p->Level() >= kMaxLevel || p->Count() >= kMaxChildren) continue;
    // AddNode puts the new node below the selected one, so selecting p is what chooses the parent.
    h.TV.SetSelected(p);
    h.AddNode(NodeKind::Department, false, "n", "", 0, 0);
  }
  // Set before AssignKeys, since the keys below start with the root's three characters.
  h.Info(root).Key = kRootKey;
  AssignKeys(root, h.Pool);
  std::vector<std::string> keys;
  for (const TreeNode* n : h.TV.Items()) {
    keys.push_back(h.Info(n).Key.str());
    // Each level adds one character. At the deepest level, 17, that makes 20, which is just the
    // capacity of Key.
    EXPECT_EQ(3u + n->Level(), keys.back().size());
  }
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());  // std::string compares as unsigned bytes
  // The keys were collected in pre-order, so being sorted already means that sorting by key gives
  // back the order of the tree.
  EXPECT_EQ(sorted, keys);
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ("####", h.Info(root->Child(0)).Key.str());
  EXPECT_EQ("###&", h.Info(root->Child(1)).Key.str());
  EXPECT_EQ("###(", h.Info(root->Child(2)).Key.str());
  EXPECT_EQ("###0", h.Info(root->Child(7)).Key.str());
}

TEST(TreeKeys, LimitsNameTheFirstNodeBeyondThem) {
  // The first case sits exactly on both limits and must pass; each of the others goes one beyond a
  // single limit.
  struct Case {
    int children;  // of the node "wide" under the root
    int depth;     // levels of the chain "deep" below the root
    const char* breach;
    bool tooDeep;
  } cases[] = {
      {213, 17, "", false},
      {214, 17, "wide", false},
      {10, 18, "level18", true},
  };
  for (const Case& c : cases) {
    Tree tree;
    TreeNode* root = tree.AddChild(nullptr, "root");
    TreeNode* wide = tree.AddChild(root, "wide");
    for (int i = 0; i < c.children; ++i) tree.AddChild(wide, "child");
    TreeNode* n = root;
    for (int level = 1; level <= c.depth; ++level)
      n = tree.AddChild(n, "level" + std::to_string(level));
    const auto breach = FindKeyLimitBreach(tree);
    // An empty name in the table stands for a tree that must be accepted.
    if (!*c.breach) {
      EXPECT_FALSE(breach.has_value());
      continue;
    }
    ASSERT_TRUE(breach.has_value()) << c.breach;
    EXPECT_EQ(c.breach, breach->Node->Text());
    EXPECT_EQ(c.tooDeep, breach->What == KeyLimitBreach::Kind::TooDeep);
    const std::string message = Win1251ToUtf8(KeyLimitMessage(*breach));
    EXPECT_NE(std::string::npos, message.find(std::string("\"") + c.breach + "\"")) << message;
    EXPECT_NE(std::string::npos, message.find(c.tooDeep ? "17" : "213")) << message;
  }
}

// Each refusal is one sentence of the catalogue with the values in it, so
// that a translation may put them in its own order: the English one names
// the count before the node.
class KeyLimitTexts : public ::testing::Test {
 protected:
  // Locale and environment belong to the whole process, so they are put back and the catalogue is
  // loaded again for the tests that run later.
  void TearDown() override {
    unsetenv("LANGUAGE");
    std::setlocale(LC_ALL, "C");
    InitCatalogue();
  }
  // gettext translates only under a locale other than C; LANGUAGE picks the
  // catalogue, which the test finds in the build folder.
  static void English() {
    setenv("LANGUAGE", "en", 1);
    // On failure this leaves only English(), before the catalogue is loaded again; the test itself
    // carries on.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    InitCatalogue();
  }
  static std::string MessageFor(bool tooDeep) {
    Tree tree;
    TreeNode* n = tree.AddChild(nullptr, "root");
    if (tooDeep) {
      // Goes one level past the limit, to 18, and leaves n at the deepest node, which then gets
      // the caption the message must quote.
      for (int level = 1; level <= kMaxLevel + 1; ++level) n = tree.AddChild(n, "level");
      tree.SetText(n, Utf8ToWin1251("Дълбок"));
    } else {
      n = tree.AddChild(n, Utf8ToWin1251("Широк"));
      // The inclusive bound adds 214 children, one more than allowed.
      for (int i = 0; i <= kMaxChildren; ++i) tree.AddChild(n, "child");
    }
    const auto breach = FindKeyLimitBreach(tree);
    // Without a breach the empty text makes the comparison fail instead of reading an empty
    // optional.
    return breach ? Win1251ToUtf8(KeyLimitMessage(*breach)) : std::string();
  }
};

TEST_F(KeyLimitTexts, EachRefusalIsOneSentenceInEitherLanguage) {
  EXPECT_EQ(MessageFor(false),
            "Йерархията не е записана: възелът \"Широк\" има 214 подчинени възела, а допустимите "
            "са най-много 213. Моля, преместете част от тях в подгрупа и запишете отново.");
  EXPECT_EQ(MessageFor(true),
            "Йерархията не е записана: възелът \"Дълбок\" е на ниво 18 под корена, а "
            "допустимите са най-много 17. Моля, преместете клона му по-нагоре и запишете отново.");
  // Must come after the first two checks, which expect the untranslated texts. The node's name is
  // data and stays as it is in both languages.
  English();
  EXPECT_EQ(MessageFor(false),
            "The hierarchy was not saved: 214 nodes are under the node \"Широк\", and at most 213 "
            "are allowed. Please move some of them into a subgroup and save again.");
  EXPECT_EQ(MessageFor(true),
            "The hierarchy was not saved: at level 18 below the root, the node \"Дълбок\" is "
            "deeper than the 17 levels allowed. Please move its branch higher up and save again.");
}

// ---- Pool and node operations ---------------------------------------------

TEST(NodePool, GrowsByFiftyAndNeverShrinks) {
  Hierarchy h;
  EXPECT_EQ(kInitialPoolSlots, h.Pool.Length());
  h.TV.SetSelected(h.AddNode(NodeKind::VirtualGroup, true, "root", "", 0, 0));
  // Adds 2998 nodes below the root, which makes 2999 records with one slot left. The i-th node
  // gets slot i and carries i as its DestId, so a record can be recognised later.
  for (int i = 1; i < 2999; ++i) h.AddNode(NodeKind::Department, false, "d", "", 0, i);
  EXPECT_EQ(2999, h.Pool.FNodeCount);
  EXPECT_EQ(3000, h.Pool.Length());
  // Takes the last slot. The pool grows as soon as it is full, not at the next addition, hence
  // 3050 with 3000 in use.
  h.AddNode(NodeKind::Department, false, "d", "", 0, 2999);
  EXPECT_EQ(3000, h.Pool.FNodeCount);
  EXPECT_EQ(3050, h.Pool.Length());
  for (int i = 3000; i < 3050; ++i) EXPECT_EQ(0, h.Pool[i].DestId) << i;  // new slots are clear

  while (h.TV.First()->HasChildren()) h.TV.Delete(h.TV.First()->LastChild());
  EXPECT_EQ(3050, h.Pool.Length());
  // Deleting nodes does not lower the count, because it marks the next slot to hand out, not the
  // number of living nodes.
  EXPECT_EQ(3000, h.Pool.FNodeCount);
  EXPECT_EQ(2998, h.Pool[2998].DestId);  // a deleted node's record stays
  TreeNode* fresh = h.AddNode(NodeKind::Department, false, "new", "", 0, 77);
  // The new node gets slot 3000 and not one of the slots left by deleted nodes.
  EXPECT_EQ(3000, fresh->Data());
  EXPECT_EQ(3001, h.Pool.FNodeCount);
}

TEST(NodePool, ClearEmptiesEverySlotAndKeepsTheLength) {
  NodePool pool(5);
  pool[4] = TNodeInfo{};
  pool[4].Name = std::string("x");
  pool[4].DestName = std::string("y");
  pool[4].Key = std::string("###");
  pool[4].ResId = pool[4].DestId = pool[4].Depth = 3;
  pool[4].IsChief = true;
  ClearNodeInfo(pool.FNodeInfo);
  EXPECT_EQ(5, pool.Length());
  const TNodeInfo& s = pool[4];
  EXPECT_TRUE(s.Name.empty() && s.DestName.empty() && s.Key.empty());
  EXPECT_EQ(0, s.ResId + s.DestId + s.Depth);
  EXPECT_FALSE(s.IsChief);
}

TEST(NodeInfo, TextsAreCutToTheirCapacity) {
  TNodeInfo info;
  info.Name = std::string(60, 'n');
  // One character over the limit, to show that the cut falls exactly at 150.
  info.DestName = std::string(151, 'd');
  info.Key = std::string(25, 'k');
  EXPECT_EQ(50u, info.Name.size());
  EXPECT_EQ(150u, info.DestName.size());
  EXPECT_EQ(20u, info.Key.size());
}

TEST(Hierarchy, AddNodeFillsTheRecordByKind) {
  struct Case {
    const char* kind;
    int image;
    const char* name;
    const char* destName;
    int resId;
    int destId;
  } cases[] = {
      {"G", 2, "", "Caption", 0, 20},
      {"R", 3, "Caption", "Dept", 10, 20},
      {"V", 5, "", "Caption", 0, 0},
      {"X", 6, "Caption", "Dept", 10, 20},
  };
  for (const Case& c : cases) {
    Hierarchy h;
    TreeNode* root = h.AddNode(NodeKind::VirtualGroup, true, "root", "", 0, 0);
    // Cleared after the root was added, so that the check below speaks for the second AddNode
    // alone.
    h.FModified = false;
    // Users, letters R and X, keep the caption in Name and the department in DestName. For G and V
    // the caption goes to DestName and the ResId is dropped; V drops the DestId as well.
    TreeNode* n = h.AddNode(*KindOfLetter(c.kind[0]), false, "Caption", "Dept", 10, 20);
    EXPECT_TRUE(h.FModified);
    EXPECT_EQ(root, n->Parent());
    EXPECT_EQ(root, h.TV.Selected());
    EXPECT_EQ(c.image, n->ImageIndex()) << c.kind;
    EXPECT_EQ(0, n->SelectedIndex());
    // Data is the number of the node's record in the pool: the root has slot 0 and this node slot
    // 1.
    EXPECT_EQ(1, n->Data());
    EXPECT_EQ(2, h.Pool.FNodeCount);
    const TNodeInfo& info = h.Info(n);
    EXPECT_EQ(c.name, info.Name.str()) << c.kind;
    EXPECT_EQ(c.destName, info.DestName.str()) << c.kind;
    EXPECT_EQ(c.resId, info.ResId) << c.kind;
    EXPECT_EQ(c.destId, info.DestId) << c.kind;
    EXPECT_EQ(1, info.Depth);
    // The root is still selected, so this node also lands below it, and only then takes the
    // selection.
    TreeNode* selected = h.AddNode(*KindOfLetter(c.kind[0]), true, "Second", "", 1, 1);
    EXPECT_EQ(selected, h.TV.Selected());
    EXPECT_EQ(1, root->Child(1)->Index());
  }
}

TEST(Hierarchy, AddUserNodeFirstPutsTheUserInFront) {
  Hierarchy h;
  TreeNode* root = h.AddNode(NodeKind::VirtualGroup, true, "root", "", 0, 0);
  TreeNode* dept = h.AddNode(NodeKind::Department, true, "Dept", "Dept", 0, 5);
  h.AddNode(NodeKind::User, false, "Old", "Dept", 1, 5);
  h.FModified = false;
  TreeNode* u = h.AddUserNodeFirst(false, "New", "Dept", 2, 5);
  EXPECT_TRUE(h.FModified);
  EXPECT_EQ(dept, u->Parent());
  EXPECT_EQ(0, u->Index());
  EXPECT_EQ(3, u->ImageIndex());
  EXPECT_EQ(dept, h.TV.Selected());
  const TNodeInfo& info = h.Info(u);
  EXPECT_EQ("New", info.Name.str());
  EXPECT_EQ("Dept", info.DestName.str());
  EXPECT_EQ(2, info.ResId);
  EXPECT_EQ(5, info.DestId);
  EXPECT_EQ(2, info.Depth);
  // The department is still the selected node, so the newest user goes in front of u, which
  // becomes its next sibling.
  EXPECT_EQ(u, h.AddUserNodeFirst(true, "Newest", "", 3, 5)->NextSibling());
  EXPECT_EQ("Newest", h.TV.Selected()->Text());
  EXPECT_EQ(root, h.TV.First());
}

TEST(Hierarchy, FindersTakeTheFirstOfTheirKindInPreOrder) {
  Hierarchy h;
  h.AddNode(NodeKind::VirtualGroup, true, "root", "", 0, 0);
  TreeNode* a = h.AddNode(NodeKind::Department, true, "A", "", 0, 7);
  TreeNode* inactive = h.AddNode(NodeKind::InactiveUser, false, "I", "", 9, 7);
  TreeNode* user = h.AddNode(NodeKind::User, false, "U", "", 8, 7);
  // Back to the root, so that B becomes a sibling of A and not its child.
  h.TV.SetSelected(h.TV.First());
  h.AddNode(NodeKind::Department, true, "B", "", 0,
            8);  // a department whose DestId equals the user's ResId
  h.AddNode(NodeKind::User, false, "U2", "", 8, 8);
  h.AddNode(NodeKind::VirtualGroup, false, "V", "", 0, 0);
  h.TV.MoveBefore(user, inactive);  // now A: U, I

  // U2 carries ResId 8 as well, but it stands under B, later in pre-order.
  EXPECT_EQ(user, h.FindUserNode(8));
  EXPECT_EQ(inactive, h.FindUserNode(9));
  EXPECT_EQ(nullptr, h.FindUserNode(7));  // only a department carries 7
  // The users under A carry DestId 7 too; only the department itself may answer.
  EXPECT_EQ(a, h.FindDestNode(7));
  EXPECT_EQ("B", h.FindDestNode(8)->Text());  // the user under A carries DestId 7, not a department
  EXPECT_EQ(nullptr, h.FindDestNode(0));      // the root and the virtual group carry 0
  EXPECT_EQ(nullptr, h.FindDestNode(99));
}

TEST(Hierarchy, FindNodeByTextIsExactAndFirstInPreOrder) {
  Tree tree;
  EXPECT_EQ(nullptr, FindNodeByText(tree, "x"));
  TreeNode* root = tree.AddChild(nullptr, "root");
  TreeNode* branch = tree.AddChild(root, "branch");
  TreeNode* deep = tree.AddChild(branch, Utf8ToWin1251("Отдел"));
  TreeNode* later = tree.AddChild(root, Utf8ToWin1251("Отдел"));
  tree.AddChild(root, "Case");
  EXPECT_EQ(deep, FindNodeByText(tree, Utf8ToWin1251("Отдел")));
  // At first the branch stands before later, so the copy inside it is found first. Moved to the
  // end, it comes after, and the answer changes with the order and not with the age of the nodes.
  tree.MoveToLastChild(branch, root);
  EXPECT_EQ(later, FindNodeByText(tree, Utf8ToWin1251("Отдел")));
  EXPECT_EQ(nullptr, FindNodeByText(tree, Utf8ToWin1251("отдел")));
  EXPECT_EQ(nullptr, FindNodeByText(tree, "case"));
  EXPECT_EQ(nullptr, FindNodeByText(tree, "Case "));
  EXPECT_EQ(nullptr, FindNodeByText(tree, "Cas"));
  EXPECT_EQ("Case", FindNodeByText(tree, "Case")->Text());
}

// The import works on a copy and hands it back: every node's caption, record
// slot, images and place, the selection, the pool and the change flag come
// across, and what the target held before is gone.
TEST(Hierarchy, CopyHierarchyCarriesTreePoolAndSelection) {
  Hierarchy from;
  from.AddNode(NodeKind::VirtualGroup, true, "root", "", 0, 0);
  TreeNode* dept = from.AddNode(NodeKind::Department, true, "Dept", "Dept", 0, 5);
  from.AddNode(NodeKind::User, false, "U", "Dept", 8, 5);
  from.AddNode(NodeKind::InactiveUser, true, "I", "Dept", 9, 5);
  // A value other than the 0 that AddNode leaves, so that a copy forgetting this field would be
  // noticed.
  from.TV.SetSelectedIndex(dept, 4);
  // A second top-level node, added straight to the tree, shows that the copy does not stop after
  // the first one.
  from.TV.AddChild(nullptr, "second top");
  Hierarchy to;
  to.AddNode(NodeKind::VirtualGroup, true, "old", "", 0, 0);
  // Cleared so that the true found afterwards can only come from the copy.
  to.FModified = false;

  CopyHierarchy(from, to);

  ASSERT_EQ(from.TV.Count(), to.TV.Count());
  ASSERT_EQ(2, to.TV.TopCount());
  for (int i = 0; i < from.TV.Count(); ++i) {
    const TreeNode* a = from.TV.Item(i);
    const TreeNode* b = to.TV.Item(i);
    // The copy must have nodes of its own; sharing them would tie the two hierarchies together.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->Text(), b->Text());
    EXPECT_EQ(a->Data(), b->Data());
    EXPECT_EQ(a->ImageIndex(), b->ImageIndex());
    EXPECT_EQ(a->SelectedIndex(), b->SelectedIndex());
    EXPECT_EQ(a->Level(), b->Level());
    EXPECT_EQ(a->Index(), b->Index());
    // Compares position by position, so it fails both when the wrong node is selected and when
    // none is.
    EXPECT_EQ(from.TV.Selected() == a, to.TV.Selected() == b) << a->Text();
  }
  EXPECT_EQ("I", to.TV.Selected()->Text());
  EXPECT_EQ(from.Pool.FNodeCount, to.Pool.FNodeCount);
  // Reaches the record through the copied node's slot number, which shows that the slots and the
  // pool still fit together.
  EXPECT_EQ(9, to.Info(to.TV.Selected()).ResId);
  EXPECT_TRUE(to.FModified);
  EXPECT_EQ(nullptr, FindNodeByText(to.TV, "old"));
}

}  // namespace
}  // namespace orgtree
