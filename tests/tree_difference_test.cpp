#include "editor/core/tree_difference.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/fresh_database.h"
#include "common/scripted_dialogs.h"
#include "common/table_rows.h"
#include "data/database.h"
#include "data/query.h"
#include "editor/core/command_families.h"
#include "editor/core/hierarchy_snapshot.h"
#include "editor/core/tree_edit.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/node_kind.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::FreshDatabase;
using testing::ScopedScriptedDialogs;

std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

TreeNode* Find(const Hierarchy& h, const char* utf8) {
  TreeNode* node = FindNodeByText(h.TV, W(utf8));
  EXPECT_NE(node, nullptr) << utf8;
  return node;
}

std::vector<std::string> Utf8Lines(const TreeShape& before, const TreeShape& after,
                                   const TreeDifference& d) {
  std::vector<std::string> out;
  for (const std::string& line : DifferenceLines(before, after, d))
    out.push_back(Win1251ToUtf8(line));
  return out;
}

// A stored hierarchy: the root, two departments with users, a virtual group.
// Built in memory and written by the window's save, so the keys are the
// save's own; every test loads it back from the database.
class TreeDifferenceTest : public ::testing::Test {
 protected:
  TreeDifferenceTest() : wq_(db_) {
    fresh_.Connect(db_);
    Hierarchy h;
    h.AddNode(NodeKind::Department, true, W("Фирма"), "", 0, 0);
    h.TV.SetImageIndex(h.TV.First(), NodeImage::Root);
    TreeNode* a = h.AddNode(NodeKind::Department, true, W("Отдел А"), "", 0, 10);
    h.AddNode(NodeKind::User, false, W("Иван"), "", 1, 10);
    h.AddNode(NodeKind::User, false, W("Мария"), "", 2, 10);
    h.AddNode(NodeKind::User, false, W("Петър"), "", 3, 10);
    h.TV.SetSelected(h.TV.First());
    h.AddNode(NodeKind::Department, true, W("Отдел Б"), "", 0, 20);
    h.AddNode(NodeKind::User, false, W("Гергана"), "", 4, 20);
    h.TV.SetSelected(h.TV.First());
    h.AddNode(NodeKind::VirtualGroup, true, W("Съвет"), "", 0, 0);
    (void)a;
    EXPECT_EQ(SaveTree(h.TV, h.Pool, wq_, db_), SaveResult::Written);
  }
  void Load(Hierarchy& h) { LoadStoredTree(h, wq_); }

  FreshDatabase fresh_;
  Database db_;
  Query wq_;
  ScopedScriptedDialogs dialogs_;
};

struct EditCase {
  const char* Name;
  std::function<void(Hierarchy&)> Edit;
  std::vector<std::string> Lines;  // UTF-8
};

std::vector<EditCase> EditCases() {
  return {
      {"nothing", [](Hierarchy&) {}, {}},
      {"rename",
       [](Hierarchy& h) { h.TV.SetText(Find(h, "Отдел А"), W("Продажби")); },
       {"Преименуван: отдел „Отдел А“ на „Продажби“"}},
      {"move a user to another department",
       [](Hierarchy& h) { h.TV.MoveToLastChild(Find(h, "Мария"), Find(h, "Отдел Б")); },
       {"Преместен: потребител „Мария“ от „Отдел А“, позиция 2, в „Отдел Б“, позиция 2"}},
      {"delete a branch",
       [](Hierarchy& h) { h.TV.Delete(Find(h, "Отдел А")); },
       {"Премахнат: отдел „Отдел А“ от „Фирма“, позиция 1",
        "Премахнат: потребител „Иван“ от „Отдел А“, позиция 1",
        "Премахнат: потребител „Мария“ от „Отдел А“, позиция 2",
        "Премахнат: потребител „Петър“ от „Отдел А“, позиция 3"}},
      {"new virtual group",
       [](Hierarchy& h) {
         h.TV.SetSelected(Find(h, "Съвет"));
         h.AddNode(NodeKind::VirtualGroup, false, W("Комисия"), "", 0, 0);
       },
       {"Добавен: виртуална група „Комисия“ в „Съвет“, позиция 1"}},
      {"a user placed in a second department",
       [](Hierarchy& h) {
         h.TV.SetSelected(Find(h, "Отдел Б"));
         h.AddNode(NodeKind::User, false, W("Иван"), "", 1, 20);
       },
       {"Във втори отдел: потребител „Иван“ в „Отдел Б“, позиция 2"}},
      // The import places a moved user anew: still the same user moved.
      {"a user taken out and placed anew elsewhere",
       [](Hierarchy& h) {
         h.TV.Delete(Find(h, "Мария"));
         h.TV.SetSelected(Find(h, "Отдел Б"));
         h.AddNode(NodeKind::User, false, W("Мария"), "", 2, 20);
       },
       {"Преместен: потребител „Мария“ от „Отдел А“, позиция 2, в „Отдел Б“, позиция 2"}},
      {"deactivated user",
       [](Hierarchy& h) { h.TV.SetImageIndex(Find(h, "Гергана"), NodeImage::InactiveUser); },
       {"Сменен вид: „Гергана“ от потребител на неактивен потребител"}},
      // Only the node taken out of the order moved; its siblings did not.
      {"last sibling put first",
       [](Hierarchy& h) { h.TV.MoveBefore(Find(h, "Петър"), Find(h, "Иван")); },
       {"Преместен: потребител „Петър“ от „Отдел А“, позиция 3, в „Отдел А“, позиция 1"}},
      // A moved branch is one change: its nodes keep their parent.
      {"department moved into another",
       [](Hierarchy& h) { h.TV.MoveToLastChild(Find(h, "Отдел А"), Find(h, "Отдел Б")); },
       {"Преместен: отдел „Отдел А“ от „Фирма“, позиция 1, в „Отдел Б“, позиция 2"}},
      {"moved and renamed, then a user deleted",
       [](Hierarchy& h) {
         TreeNode* b = Find(h, "Отдел Б");
         h.TV.MoveToLastChild(b, Find(h, "Отдел А"));
         h.TV.SetText(b, W("Логистика"));
         h.TV.Delete(Find(h, "Иван"));
       },
       {"Премахнат: потребител „Иван“ от „Отдел А“, позиция 1",
        "Преместен: отдел „Логистика“ от „Фирма“, позиция 2, в „Отдел А“, позиция 3",
        "Преименуван: отдел „Отдел Б“ на „Логистика“"}},
  };
}

// Each edit of the window's tree against the tree as loaded, by identity;
// then the same edit saved and read back as a hierarchy file's records,
// against the stored tree by kind and ids, gives the same lines.
TEST_F(TreeDifferenceTest, EachEditGivesItsChangesByIdentityAndByIds) {
  for (const EditCase& c : EditCases()) {
    SCOPED_TRACE(c.Name);
    Hierarchy h;
    Load(h);
    const TreeShape loaded = ShapeOf(h.TV, h.Pool);
    c.Edit(h);
    ASSERT_TRUE(SameNodes(loaded, h.Pool));
    const TreeShape edited = ShapeOf(h.TV, h.Pool);
    const TreeDifference d = DiffTrees(loaded, edited, Matching::ByIdentity);
    EXPECT_EQ(Utf8Lines(loaded, edited, d), c.Lines);
    EXPECT_EQ(d.Empty(), c.Lines.empty());
    // The exit's cheap count never says less than the difference.
    EXPECT_GE(LoadedNodesGone(loaded, h.TV, h.Pool), d.Count(ChangeKind::Removed));

    // Saved elsewhere: a second database takes the edited tree, its rows
    // are the file; the first still holds the tree as loaded.
    FreshDatabase other;
    Database otherDb;
    other.Connect(otherDb);
    Query otherQuery(otherDb);
    Hierarchy copy;
    Load(copy);
    c.Edit(copy);
    copy.Pool.Stored.reset();  // loaded from the first database, not this one
    ASSERT_EQ(SaveTree(copy.TV, copy.Pool, otherQuery, otherDb), SaveResult::Written);
    Hierarchy fromFile;
    LoadTreeFromRecords(fromFile.TV, ReadIgroupRecords(otherQuery), fromFile.Pool);
    Hierarchy stored;
    Load(stored);
    const TreeShape storedShape = ShapeOf(stored.TV, stored.Pool);
    const TreeShape fileShape = ShapeOf(fromFile.TV, fromFile.Pool);
    EXPECT_EQ(Utf8Lines(storedShape, fileShape,
                        DiffTrees(storedShape, fileShape, Matching::ByKindAndIds)),
              c.Lines);
  }
}

// Every kind of edit, and sequences of them, undone gives the tree as it
// was node for node (slots, places, captions, images, records) and, saved,
// the rows it was loaded from; redone, the tree after the edit.
TEST_F(TreeDifferenceTest, EachEditUndoneAndRedoneGivesTheTreeBeforeAndAfter) {
  {
    // The rows a load saved unchanged gives (a user's department comes from
    // the user table, which this fixture leaves empty).
    Hierarchy h;
    Load(h);
    h.Pool.Stored.reset();
    ASSERT_EQ(SaveTree(h.TV, h.Pool, wq_, db_), SaveResult::Written);
  }
  const std::vector<IgtRecord> stored = ReadIgroupRecords(wq_);
  for (const EditCase& c : EditCases()) {
    SCOPED_TRACE(c.Name);
    Hierarchy h;
    Load(h);
    const TreeShape loaded = ShapeOf(h.TV, h.Pool);
    const std::vector<TNodeInfo> records = TreeEdit::RecordsOf(h.Pool);
    c.Edit(h);
    const TreeShape edited = ShapeOf(h.TV, h.Pool);
    const std::optional<TreeEdit> edit = TreeEdit::Between(loaded, records, h);
    ASSERT_EQ(edit.has_value(), !c.Lines.empty());
    if (!edit) continue;
    for (int round = 0; round < 2; ++round) {
      edit->Undo(h);
      EXPECT_EQ(ShapeOf(h.TV, h.Pool).Nodes, loaded.Nodes);
      EXPECT_TRUE(DiffTrees(loaded, ShapeOf(h.TV, h.Pool), Matching::SlotsOnly).Empty());
      edit->Redo(h);
      EXPECT_EQ(ShapeOf(h.TV, h.Pool).Nodes, edited.Nodes);
    }
    edit->Undo(h);
    ASSERT_EQ(SaveTree(h.TV, h.Pool, wq_, db_), SaveResult::Written);
    EXPECT_EQ(ReadIgroupRecords(wq_), stored);
  }
}

// The edits only the window's commands make: several changes in one
// command, nodes added and taken away again, a record changed beside the tree.
std::vector<EditCase> CommandCases() {
  std::vector<EditCase> cases = EditCases();
  cases.push_back({"a user added then moved, a branch moved twice",
                   [](Hierarchy& h) {
                     h.TV.SetSelected(Find(h, "Отдел Б"));
                     TreeNode* u = h.AddNode(NodeKind::User, false, W("Нов"), "", 9, 20);
                     h.TV.MoveBefore(u, Find(h, "Гергана"));
                     TreeNode* a = Find(h, "Отдел А");
                     h.TV.MoveToLastChild(a, Find(h, "Съвет"));
                     h.TV.MoveBefore(a, Find(h, "Отдел Б"));
                   },
                   {"x"}});
  cases.push_back({"a department with users added, one taken away again",
                   [](Hierarchy& h) {
                     h.TV.SetSelected(Find(h, "Съвет"));
                     h.AddNode(NodeKind::Department, true, W("Нов отдел"), "", 0, 30);
                     h.AddNode(NodeKind::User, false, W("Първи"), "", 7, 30);
                     TreeNode* second = h.AddNode(NodeKind::User, false, W("Втори"), "", 8, 30);
                     h.TV.Delete(second);
                   },
                   {"x"}});
  // A node moved into a branch the same command then deletes comes back
  // with its first place, not the branch.
  cases.push_back({"a user moved into a branch that is then deleted",
                   [](Hierarchy& h) {
                     h.TV.MoveToLastChild(Find(h, "Гергана"), Find(h, "Отдел А"));
                     h.TV.SetText(Find(h, "Иван"), W("Иван Петров"));
                     h.TV.Delete(Find(h, "Отдел А"));
                   },
                   {"x"}});
  cases.push_back({"the selected user's record alone",
                   [](Hierarchy& h) { h.Info(h.TV.Selected()).IsChief = true; },
                   {"x"}});
  return cases;
}

std::vector<std::string> RecordFields(const NodePool& pool) {
  std::vector<std::string> out;
  for (int s = 0; s < pool.FNodeCount; ++s) {
    const TNodeInfo& r = pool[s];
    out.push_back(r.Name.str() + "|" + r.DestName.str() + "|" + r.Key.str() + "|" +
                  std::to_string(r.ResId) + "|" + std::to_string(r.DestId) + "|" +
                  std::to_string(r.Depth) + "|" + std::to_string(r.IsChief));
  }
  return out;
}

// The edit built from what the command was heard doing takes the tree and
// the records back and forth exactly as the edit from the whole tree does.
TEST_F(TreeDifferenceTest, AnEditHeardFromItsFamiliesIsUndoneAndRedoneAsTheWholeTreeOne) {
  for (const EditCase& c : CommandCases()) {
    SCOPED_TRACE(c.Name);
    Hierarchy h;
    Load(h);
    h.TV.SetSelected(Find(h, "Мария"));
    const TreeShape loaded = ShapeOf(h.TV, h.Pool);
    const std::vector<TNodeInfo> records = TreeEdit::RecordsOf(h.Pool);
    const std::vector<std::string> fieldsBefore = RecordFields(h.Pool);
    std::optional<TreeEdit> heardEdit;
    {
      const CommandFamilies heard(h);
      c.Edit(h);
      ASSERT_FALSE(heard.Refilled());
      heardEdit = TreeEdit::Of(heard, h);
    }
    const TreeShape edited = ShapeOf(h.TV, h.Pool);
    const std::vector<std::string> fieldsAfter = RecordFields(h.Pool);
    const std::optional<TreeEdit> whole = TreeEdit::Between(loaded, records, h);
    ASSERT_EQ(heardEdit.has_value(), whole.has_value());
    ASSERT_EQ(heardEdit.has_value(), !c.Lines.empty());
    if (!heardEdit) continue;
    for (int round = 0; round < 2; ++round) {
      heardEdit->Undo(h);
      EXPECT_EQ(ShapeOf(h.TV, h.Pool).Nodes, loaded.Nodes);
      EXPECT_EQ(RecordFields(h.Pool), fieldsBefore);
      heardEdit->Redo(h);
      EXPECT_EQ(ShapeOf(h.TV, h.Pool).Nodes, edited.Nodes);
      EXPECT_EQ(RecordFields(h.Pool), fieldsAfter);
    }
  }
}

// One user dropped on another department of a large tree: the step keeps
// the records of the two families it changed, not the tree's, and still
// takes the drop back.
TEST(CommandFamiliesTest, ADropOnALargeTreeKeepsOnlyItsTwoFamilies) {
  constexpr int kDepartments = 500, kUsers = 200;
  Hierarchy h;
  h.AddNode(NodeKind::Department, true, W("Фирма"), "", 0, 0);
  std::vector<TreeNode*> departments;
  for (int d = 0; d < kDepartments; ++d) {
    h.TV.SetSelected(h.TV.First());
    departments.push_back(
        h.AddNode(NodeKind::Department, true, W("Отдел") + std::to_string(d), "", 0, d + 1));
    for (int u = 0; u < kUsers; ++u)
      h.AddNode(NodeKind::User, false, W("Потребител") + std::to_string(u), "", d * kUsers + u,
                d + 1);
  }
  h.TV.SetSelected(departments[3]->Child(7));
  const TreeShape before = ShapeOf(h.TV, h.Pool);
  std::optional<TreeEdit> edit;
  {
    const CommandFamilies heard(h);
    h.TV.MoveToLastChild(departments[3]->Child(7), departments[400]);
    edit = TreeEdit::Of(heard, h);
    // The moved user's record (also the selected node's), of the tree's
    // 100,501: the families' other members are not copied.
    EXPECT_EQ(heard.RecordsKept(), 1u);
  }
  ASSERT_TRUE(edit.has_value());
  edit->Undo(h);
  EXPECT_EQ(ShapeOf(h.TV, h.Pool).Nodes, before.Nodes);
}

// Edits undone in the reverse order, each from the state its own command
// left, walk the tree back to the load.
TEST_F(TreeDifferenceTest, ASequenceOfEditsUndoneInReverseGivesTheLoad) {
  const std::vector<std::function<void(Hierarchy&)>> steps = {
      [](Hierarchy& h) { h.TV.MoveToLastChild(Find(h, "Мария"), Find(h, "Отдел Б")); },
      [](Hierarchy& h) { h.TV.SetText(Find(h, "Отдел Б"), W("Логистика")); },
      [](Hierarchy& h) {
        h.TV.SetSelected(Find(h, "Съвет"));
        h.AddNode(NodeKind::VirtualGroup, false, W("Комисия"), "", 0, 0);
      },
      [](Hierarchy& h) { h.TV.MoveToLastChild(Find(h, "Иван"), Find(h, "Комисия")); },
      [](Hierarchy& h) { h.TV.Delete(Find(h, "Съвет")); },  // Комисия and Иван go with it
      [](Hierarchy& h) { h.TV.SetImageIndex(Find(h, "Гергана"), NodeImage::InactiveUser); },
      [](Hierarchy& h) { h.TV.MoveToLastChild(Find(h, "Отдел А"), Find(h, "Логистика")); },
  };
  Hierarchy h;
  Load(h);
  std::vector<TreeShape> states = {ShapeOf(h.TV, h.Pool)};
  std::vector<TreeEdit> edits;
  for (const auto& step : steps) {
    const std::vector<TNodeInfo> records = TreeEdit::RecordsOf(h.Pool);
    step(h);
    std::optional<TreeEdit> edit = TreeEdit::Between(states.back(), records, h);
    ASSERT_TRUE(edit.has_value());
    edits.push_back(*edit);
    states.push_back(ShapeOf(h.TV, h.Pool));
  }
  for (std::size_t i = edits.size(); i-- > 0;) {
    edits[i].Undo(h);
    EXPECT_EQ(ShapeOf(h.TV, h.Pool).Nodes, states[i].Nodes) << "undo of step " << i;
  }
  for (std::size_t i = 0; i < edits.size(); ++i) {
    edits[i].Redo(h);
    EXPECT_EQ(ShapeOf(h.TV, h.Pool).Nodes, states[i + 1].Nodes) << "redo of step " << i;
  }
}

// The records of a file make the tree a restore and a load would make.
TEST_F(TreeDifferenceTest, RecordsBuildTheTreeTheLoadBuilds) {
  Hierarchy stored, fromRecords;
  Load(stored);
  LoadTreeFromRecords(fromRecords.TV, ReadIgroupRecords(wq_), fromRecords.Pool);
  const TreeShape a = ShapeOf(stored.TV, stored.Pool),
                  b = ShapeOf(fromRecords.TV, fromRecords.Pool);
  ASSERT_EQ(a.Nodes.size(), b.Nodes.size());
  for (std::size_t i = 0; i < a.Nodes.size(); ++i) {
    EXPECT_EQ(a.Nodes[i].Caption, b.Nodes[i].Caption);
    EXPECT_EQ(a.Nodes[i].Parent, b.Nodes[i].Parent);
    EXPECT_EQ(a.Nodes[i].Image, b.Nodes[i].Image);
    EXPECT_EQ(a.Nodes[i].Key, b.Nodes[i].Key);
    EXPECT_EQ(a.Nodes[i].ResId, b.Nodes[i].ResId);
  }
  EXPECT_TRUE(DiffTrees(a, b, Matching::ByKindAndIds).Empty());
}

// Fault guarded: after a whole load (a file read) the slots are other nodes;
// matched by slot, every node would look renamed or moved.
TEST_F(TreeDifferenceTest, AWholeLoadEndsTheIdentityOfTheLoadedNodes) {
  Hierarchy h;
  Load(h);
  const TreeShape loaded = ShapeOf(h.TV, h.Pool);
  std::vector<IgtRecord> records = ReadIgroupRecords(wq_);
  records.erase(records.begin() + 1);  // "Отдел А" goes; its users hang beside the root
  LoadTreeFromRecords(h.TV, records, h.Pool);
  EXPECT_FALSE(SameNodes(loaded, h.Pool));
}

bool SameRecords(const std::vector<TNodeInfo>& a, const std::vector<TNodeInfo>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].Name.str() != b[i].Name.str() || a[i].DestName.str() != b[i].DestName.str() ||
        a[i].Key.str() != b[i].Key.str() || a[i].ResId != b[i].ResId ||
        a[i].DestId != b[i].DestId || a[i].Depth != b[i].Depth || a[i].IsChief != b[i].IsChief)
      return false;
  }
  return true;
}

// A file read replaces IGROUP and loads the tree anew, handing the pool's
// slots out again from the start. Its undo gives the window's tree as it was
// before the read (unsaved edits included) node for node, with the pool's
// count, so that the next new node takes a fresh slot; the save then writes
// that tree over the file's rows without taking the read for another
// workstation's save.
TEST_F(TreeDifferenceTest, AFileReadUndoneGivesTheTreeBeforeItNodeForNode) {
  std::vector<IgtRecord> fewer = ReadIgroupRecords(wq_);
  fewer.pop_back();  // the last node, a leaf
  std::vector<IgtRecord> more;
  {
    FreshDatabase other;
    Database otherDb;
    other.Connect(otherDb);
    Query otherQuery(otherDb);
    Hierarchy bigger;
    Load(bigger);
    bigger.Pool.Stored.reset();  // loaded from the first database, not this one
    for (const char* name : {"Комисия", "Жури", "Екип"}) {
      bigger.TV.SetSelected(Find(bigger, "Съвет"));
      bigger.AddNode(NodeKind::VirtualGroup, false, W(name), "", 0, 0);
    }
    ASSERT_EQ(SaveTree(bigger.TV, bigger.Pool, otherQuery, otherDb), SaveResult::Written);
    more = ReadIgroupRecords(otherQuery);
  }
  const std::vector<IgtRecord> stored = ReadIgroupRecords(wq_);
  for (const auto& [name, file] : {std::pair{"fewer nodes", fewer}, std::pair{"more nodes", more},
                                   std::pair{"the stored rows", stored}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(RestoreHierarchy(db_, wq_, stored, [](const RestoreReport&) { return true; }));
    Hierarchy h;
    Load(h);
    // Unsaved edits before the read.
    h.TV.MoveToLastChild(Find(h, "Мария"), Find(h, "Отдел Б"));
    h.TV.SetSelected(Find(h, "Отдел А"));
    h.AddNode(NodeKind::VirtualGroup, false, W("Временна"), "", 0, 0);
    const TreeShape before = ShapeOf(h.TV, h.Pool);
    const std::vector<TNodeInfo> records = TreeEdit::RecordsOf(h.Pool);

    ASSERT_TRUE(RestoreHierarchy(db_, wq_, file, [](const RestoreReport&) { return true; }));
    LoadStoredTree(h, wq_, kReloadTreeSql);
    const TreeShape read = ShapeOf(h.TV, h.Pool);
    const std::vector<TNodeInfo> readRecords = TreeEdit::RecordsOf(h.Pool);
    const std::optional<StoredVersionsStamp> readStamp = h.Pool.StoredVersions;
    const std::optional<TreeEdit> edit = TreeEdit::Between(before, records, h);
    ASSERT_TRUE(edit.has_value());
    for (int round = 0; round < 2; ++round) {
      edit->Undo(h);
      EXPECT_EQ(ShapeOf(h.TV, h.Pool).Nodes, before.Nodes);
      EXPECT_TRUE(SameRecords(TreeEdit::RecordsOf(h.Pool), records));
      edit->Redo(h);
      EXPECT_EQ(ShapeOf(h.TV, h.Pool).Nodes, read.Nodes);
      EXPECT_TRUE(SameRecords(TreeEdit::RecordsOf(h.Pool), readRecords));
    }
    edit->Undo(h);
    // The stamps stay the read's: IGROUP holds the file's rows now.
    EXPECT_EQ(h.Pool.StoredVersions, readStamp);
    h.TV.SetSelected(Find(h, "Съвет"));
    EXPECT_EQ(h.AddNode(NodeKind::VirtualGroup, false, W("Нова"), "", 0, 0)->Data(),
              static_cast<int>(records.size()));
    h.TV.Delete(Find(h, "Нова"));
    ASSERT_EQ(SaveTree(h.TV, h.Pool, wq_, db_), SaveResult::Written);
    Hierarchy saved;
    Load(saved);
    const TreeShape savedShape = ShapeOf(saved.TV, saved.Pool);
    EXPECT_TRUE(DiffTrees(before, savedShape, Matching::ByKindAndIds).Empty())
        << ::testing::PrintToString(Utf8Lines(
               before, savedShape, DiffTrees(before, savedShape, Matching::ByKindAndIds)));
  }
}

// Users matched by RES_ID wherever they stand, a user already placed twice
// keeps the placement at the same key, and reversed siblings move the fewest.
TEST(TreeDifferenceShapes, ReversedSiblingsMoveAllButOne) {
  TreeShape before, after;
  before.Nodes = {{0, -1, 0, NodeImage::Root, 0, 0, "r", "###"}};
  after.Nodes = before.Nodes;
  for (int i = 0; i < 4; ++i) {
    before.Nodes.push_back({i + 1, 0, i, NodeImage::User, 100 + i, 0, "u" + std::to_string(i),
                            "###" + std::string(1, static_cast<char>('a' + i))});
    after.Nodes.push_back({4 - i, 0, i, NodeImage::User, 103 - i, 0, "u" + std::to_string(3 - i),
                           "###" + std::string(1, static_cast<char>('a' + i))});
  }
  for (Matching m : {Matching::ByIdentity, Matching::ByKindAndIds}) {
    const TreeDifference d = DiffTrees(before, after, m);
    EXPECT_EQ(d.Count(ChangeKind::Moved), 3u);
    EXPECT_EQ(d.Changes.size(), 3u);
  }
}

}  // namespace
}  // namespace orgtree
