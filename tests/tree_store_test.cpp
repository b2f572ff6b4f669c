#include "editor/core/tree_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/fresh_database.h"
#include "common/scripted_dialogs.h"
#include "common/table_rows.h"
#include "data/database.h"
#include "data/db_error.h"
#include "data/query.h"
#include "editor/core/save_guard.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/node_kind.h"
#include "hierarchy/tree_keys.h"
#include "hierarchy/tree_node_kind.h"
#include "support/messages.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::ExecSql;
using testing::FreshDatabase;
using testing::InsertDepartment;
using testing::InsertUser;
using testing::ScopedScriptedDialogs;

// An IGROUP row.
using Row = IgtRecord;

class TreeStoreTest : public ::testing::Test {
 protected:
  TreeStoreTest() : wq_(db_), load_(db_) { fresh_.Connect(db_); }

  void Exec(const std::string& sql) { ExecSql(db_, sql); }
  void AddDepartment(int id, const std::string& name) { InsertDepartment(db_, id, name); }
  void AddUser(int id, const std::string& name, int group, bool chief = false) {
    InsertUser(db_, testing::UserRow{id, name, group, "T", chief});
  }
  void AddRow(int id, const std::string& key, const std::string& type, const std::string& comment,
              int resId = 0, int destId = 0) {
    testing::InsertIgroupRow(
        db_, {id, key, resId, destId, type, comment, static_cast<int>(key.size()) - 3});
  }
  std::vector<Row> Rows() { return testing::IgroupRows(db_); }
  LoadReport Load(Hierarchy& h) {
    load_.SetSQL(std::string(kLoadTreeSql));
    load_.Open();
    return LoadTree(h.TV, load_, h.Pool);
  }
  SaveResult Save(Hierarchy& h, SaveProgress* progress = nullptr) {
    return SaveTree(h.TV, h.Pool, wq_, db_, progress);
  }
  // A small hierarchy written straight into the tables: root, a department
  // with its chief and a user, a virtual group with an inactive user.
  void FillSmall() {
    AddDepartment(10, "Sales");
    AddUser(100, "Ann", 10, true);
    AddUser(101, "Bob", 10);
    AddRow(1, "ABC", "G", "Org");
    AddRow(2, "ABC#", "G", "Sales", 0, 10);
    AddRow(3, "ABC##", "R", "Ann", 100, 10);
    AddRow(4, "ABC#&", "R", "Bob", 101, 10);
    AddRow(5, "ABC&", "V", "Group");
    AddRow(6, "ABC&#", "X", "Bob", 101, 10);
  }

  FreshDatabase fresh_;
  Database db_;
  Query wq_;
  Query load_;
  ScopedScriptedDialogs dialogs_;
};

// Captions with their levels, in pre-order.
std::vector<std::string> Outline(const Tree& tree) {
  std::vector<std::string> out;
  for (const TreeNode* n : tree.Items())
    out.push_back(std::string(n->Level(), '.') + n->Text() + "/" + std::to_string(n->ImageIndex()));
  return out;
}

// A caption of each kind a statement could spoil: both quotes, the full
// 150 bytes of Cyrillic, one longer than the column, a plain one.
std::string MixedCaption(int i) {
  std::string cyrillic = Utf8ToWin1251("Отдел \"Юг\" 'Запад' ");
  for (int c = 0; cyrillic.size() < 160; ++c) cyrillic += static_cast<char>(0xC0 + (i + c) % 64);
  switch (i % 4) {
    case 0:
      return "He said \"yes\", 'ok' " + std::to_string(i);
    case 1:
      return cyrillic.substr(0, 150);
    case 2:
      return cyrillic;  // stored cut to 150 bytes
    default:
      return "n" + std::to_string(i);
  }
}

// A root and n - 1 nodes of every kind: chains of departments and groups
// down to level 14, users and inactive users hanging from them, departments
// placed twice.
void BuildMixed(Hierarchy& h, int n) {
  h.AddNode(NodeKind::VirtualGroup, true, "Org", "", 0, 0);
  TreeNode* root = h.TV.First();
  h.TV.SetImageIndex(root, NodeImage::Root);
  TreeNode* chain = root;
  for (int i = 1; i < n; ++i) {
    h.TV.SetSelected(chain);
    const std::string caption = MixedCaption(i);
    TreeNode* node = nullptr;
    switch (i % 5) {
      case 1:
        node = h.AddNode(NodeKind::User, false, caption, "dep", 100 + i, i % 7);
        break;
      case 3:
        node = h.AddNode(NodeKind::InactiveUser, false, caption, "dep", 100 + i, 0);
        break;
      case 2:
        node = h.AddNode(NodeKind::VirtualGroup, false, caption, caption, 0, 0);
        break;
      default:
        node = h.AddNode(NodeKind::Department, false, caption, caption, 0, i % 7);
        break;
    }
    const bool container = i % 5 == 0 || i % 5 == 2 || i % 5 == 4;
    if (container) chain = node->Level() >= 14 ? root : node;
  }
}

// The rows a save of h writes, as the row-by-row form computed them: one
// per node in pre-order with the keys the save gave.
std::vector<std::vector<Value>> ExpectedRows(const Hierarchy& h) {
  std::vector<std::vector<Value>> rows;
  for (std::size_t i = 0; i < h.TV.Items().size(); ++i) {
    const TreeNode* n = h.TV.Items()[i];
    const TNodeInfo& info = h.Info(n);
    rows.push_back({Value(static_cast<int>(i) + 1), Value(info.Key.str()), Value(info.ResId),
                    Value(info.DestId), Value(std::string(1, KindLetter(n->ImageIndex()))),
                    Value(n->Text().substr(0, kCommentCapacity)), Value(n->Level())});
  }
  return rows;
}

// The reference: a plain one-row insert per row, as the save ran before.
void InsertRowByRow(Database& db, const std::vector<std::vector<Value>>& rows) {
  Query q(db);
  q.SetSQL(
      "Insert into IGroup (IG_ID, IG_KEY, IG_RESID, IG_DESTID, IG_TYPE, IG_COMENT, IG_DEPTH) "
      "values (:IG_ID, :IG_KEY, :IG_RESID, :IG_DESTID, :IG_TYPE, :IG_COMENT, :IG_DEPTH)");
  for (const std::vector<Value>& row : rows) {
    for (int c = 0; c < 7; ++c) q.Parameters()[c].Val = row[c];
    q.ExecSQL();
  }
}

TEST_F(TreeStoreTest, LoadBuildsNodesAndRecordsFromTheRows) {
  FillSmall();
  Hierarchy h;
  h.Pool[1].Name = std::string("stale");
  Load(h);
  EXPECT_EQ(
      (std::vector<std::string>{"Org/1", ".Sales/2", "..Ann/3", "..Bob/3", ".Group/5", "..Bob/6"}),
      Outline(h.TV));
  EXPECT_EQ(6, h.Pool.FNodeCount);
  EXPECT_TRUE(h.Pool[1].Name.empty());  // every slot cleared first
  EXPECT_FALSE(h.FModified);
  const TreeNode* root = h.TV.First();
  EXPECT_EQ(4, root->SelectedIndex());
  EXPECT_EQ(0, root->Data());
  EXPECT_EQ("ABC", h.Info(root).Key.str());
  const TreeNode* sales = root->Child(0);
  EXPECT_EQ(10, h.Info(sales).DestId);
  const TNodeInfo& ann = h.Info(sales->Child(0));
  EXPECT_EQ(100, ann.ResId);
  EXPECT_EQ(10, ann.DestId);
  EXPECT_EQ("Sales", ann.DestName.str());
  EXPECT_TRUE(ann.IsChief);
  EXPECT_EQ(2, ann.Depth);
  EXPECT_EQ("ABC##", ann.Key.str());
  EXPECT_FALSE(h.Info(sales->Child(1)).IsChief);
  const TNodeInfo& inactive = h.Info(root->Child(1)->Child(0));
  EXPECT_EQ(101, inactive.ResId);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(i, h.TV.Item(i)->Data());
  EXPECT_EQ(0, h.TV.Item(1)->SelectedIndex());
}

TEST_F(TreeStoreTest, KindsByTheFirstLetterOfTheType) {
  AddDepartment(10, "Sales");
  AddUser(100, "Ann", 10);
  struct Case {
    const char* type;
    int image, resId, destId;
  } cases[] = {
      {"G", 2, 0, 10},   {"", 2, 0, 10}, {"R", 3, 100, 10},
      {"X", 6, 100, 10}, {"V", 5, 0, 0}, {"Q", 0, 100, 10},  // an unknown kind keeps its ids
  };
  AddRow(1, "###", "G", "Org");
  std::string key = "###\"";
  for (int i = 0; i < 6; ++i) {
    key = NextKey(key);
    AddRow(i + 2, key, cases[i].type, cases[i].type, 100, 10);
  }
  Hierarchy h;
  Load(h);
  ASSERT_EQ(7, h.TV.Count());
  for (int i = 0; i < 6; ++i) {
    const TreeNode* n = h.TV.First()->Child(i);
    EXPECT_EQ(cases[i].image, n->ImageIndex()) << "type '" << cases[i].type << "'";
    EXPECT_EQ(cases[i].resId, h.Info(n).ResId) << "type '" << cases[i].type << "'";
    EXPECT_EQ(cases[i].destId, h.Info(n).DestId) << "type '" << cases[i].type << "'";
  }
}

TEST_F(TreeStoreTest, EmptyTableGivesAnEmptyTreeAndKeepsThePool) {
  Hierarchy h;
  h.AddNode(NodeKind::VirtualGroup, true, "old", "", 0, 0);
  Load(h);
  EXPECT_EQ(0, h.TV.Count());
  EXPECT_EQ(nullptr, h.TV.Selected());
  EXPECT_EQ(1, h.Pool.FNodeCount);
  EXPECT_EQ("old", h.Pool[0].DestName.str());
}

TEST_F(TreeStoreTest, RowWithoutAMatchingAncestorGoesToTheTopLevel) {
  AddRow(1, "###", "G", "Org");
  AddRow(2, "####", "G", "A");
  AddRow(3, "##&#", "G", "Stray");  // its parent "##&" is not there
  AddRow(4, "##&##", "G", "Under stray");
  Hierarchy h;
  Load(h);
  EXPECT_EQ((std::vector<std::string>{"Org/1", ".A/2", "Stray/2", ".Under stray/2"}),
            Outline(h.TV));
}

// Regression: a node beside the root kept the key it was loaded with, so a
// save could write a key twice (a second "###" among them) and the next load
// hung rows under the wrong parent. Such a tree is refused, naming the first
// stray node, until it is placed under the root or deleted.
TEST_F(TreeStoreTest, NodesBesideTheRootAreNotSavedAsTheyStand) {
  struct Case {
    const char* what;
    std::function<void()> rows;
    const char* stray;
  };
  const Case cases[] = {
      {"a key that skips a level", [this] { AddRow(3, "###&##", "G", "Skipped"); }, "Skipped"},
      {"a second row with the root's key", [this] { AddRow(3, "###", "V", "Second root"); },
       "Second root"},
      {"a key shorter than the root's", [this] { AddRow(3, "##", "V", "Short"); }, "Short"},
      {"a null key", [this] { Exec("insert into igroup (ig_id, ig_coment) values (3, 'Null')"); },
       "Null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Exec("delete from igroup");
    AddRow(1, "###", "G", "Org");
    AddRow(2, "####", "G", "A");
    c.rows();
    const std::vector<Row> before = Rows();
    testing::ScopedScriptedDialogs dialogs;
    Hierarchy h;
    Load(h);
    ASSERT_EQ(2, h.TV.TopCount());
    dialogs->ExpectMessage();
    EXPECT_EQ(SaveResult::StrayNode, Save(h));
    ASSERT_EQ(1u, dialogs->Shown().size());
    // With two rows of one key, either may come first and be the root.
    const std::string named = h.TV.Top(1)->Text();
    EXPECT_TRUE(named == c.stray || named == "Org") << named;
    EXPECT_NE(std::string::npos, dialogs->Shown().back().text.find("\"" + named + "\""))
        << dialogs->Shown().back().text;
    EXPECT_EQ(before, Rows());

    // Placed under the root, it saves with a key of its own.
    ASSERT_TRUE(h.TV.MoveToLastChild(h.TV.Top(1), h.TV.First()));
    EXPECT_EQ(SaveResult::Written, Save(h));
    std::vector<std::string> keys;
    for (const Row& r : Rows()) keys.push_back(r.Key);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(3u, keys.size());
    EXPECT_EQ(keys.end(), std::adjacent_find(keys.begin(), keys.end())) << "a key written twice";
    EXPECT_EQ("###", keys.front());
  }
}

// Regression: null keys sort first, so a row without a key became the root
// and every other row moved below it or beside it on the next load.
TEST_F(TreeStoreTest, RowsWithoutAKeyLoadAfterAllOthers) {
  Exec("insert into igroup (ig_id, ig_coment, ig_type) values (1, 'No key', 'V')");
  Exec("insert into igroup (ig_id, ig_key, ig_coment, ig_type) values (2, '', 'Empty key', 'V')");
  AddRow(3, "###", "G", "Org");
  AddRow(4, "####", "G", "A");
  Hierarchy h;
  Load(h);
  const std::vector<std::string> outline = Outline(h.TV);
  ASSERT_EQ(4u, outline.size());
  EXPECT_EQ((std::vector<std::string>{"Org/1", ".A/2"}),
            std::vector<std::string>(outline.begin(), outline.begin() + 2));
  // Both beside the root, neither below the other, in the order read.
  EXPECT_EQ(3, h.TV.TopCount());
  EXPECT_EQ(0, h.TV.Top(1)->Count());
  EXPECT_EQ(0, h.TV.Top(2)->Count());
}

// Regression: a row of a kind this editor does not know became a "G" row
// with its ids dropped at the next save.
TEST_F(TreeStoreTest, UnknownKindKeepsItsLetterAndIdsThroughALoadAndASave) {
  AddDepartment(10, "Sales");
  AddRow(1, "###", "G", "Org");
  AddRow(2, "####", "Q", "Later kind", 77, 10);
  AddRow(3, "####&", "z", "Another", 0, 55);
  AddRow(4, "###&", "V", "Group");
  Hierarchy h;
  Load(h);
  h.TV.SetSelected(h.TV.First());
  h.AddNode(NodeKind::VirtualGroup, false, "New", "", 0, 0);
  ASSERT_EQ(SaveResult::Written, Save(h));
  EXPECT_EQ((std::vector<Row>{{1, "###", 0, 0, "G", "Org", 0},
                              {2, "####", 77, 10, "Q", "Later kind", 1},
                              {3, "#####", 0, 55, "z", "Another", 2},
                              {4, "###&", 0, 0, "V", "Group", 1},
                              {5, "###(", 0, 0, "V", "New", 1}}),
            Rows());
}

// What a table may hold beyond what a save writes: nulls in every column,
// users who are gone or whose department is gone, a full-length caption.
TEST_F(TreeStoreTest, NullsAndDanglingIdsLoadAndSaveAgain) {
  AddUser(100, "Left", 99);  // department 99 does not exist
  Exec(
      "insert into resolutors_nom (res_id, res_txt, res_group, res_chef) "
      "values (101, null, null, null)");
  const std::string full(150, '\xc0');
  Exec("insert into igroup (ig_id) values (1)");  // every column but the id null
  Exec("insert into igroup (ig_id, ig_key, ig_type) values (2, '###', 'G')");
  Exec(
      "insert into igroup (ig_id, ig_key, ig_resid, ig_type, ig_coment) "
      "values (3, '####', 100, 'R', 'Left')");
  Exec("insert into igroup (ig_id, ig_key, ig_resid, ig_type) values (4, '###&', 555, 'X')");
  Exec("insert into igroup (ig_id, ig_key, ig_resid, ig_type) values (5, '###(', 101, 'R')");
  Exec("insert into igroup (ig_id, ig_key, ig_destid) values (6, '###)', null)");
  AddRow(7, "###*", "V", full);
  Hierarchy h;
  // The first keyed row is the root. The row of nulls is left out, named:
  // loaded beside the root it once became a department with DEST_ID 0.
  EXPECT_EQ(Load(h).EmptyRows, std::vector<int>{1});
  EXPECT_EQ((std::vector<std::string>{"/1", ".Left/3", "./6", "./3", "./2", "." + full + "/5"}),
            Outline(h.TV));
  const TreeNode* root = h.TV.First();
  const TNodeInfo& left = h.Info(root->Child(0));
  EXPECT_EQ(100, left.ResId);
  EXPECT_EQ(99, left.DestId);  // the user's RES_GROUP, though it names nothing
  EXPECT_TRUE(left.DestName.empty());
  EXPECT_EQ(555, h.Info(root->Child(1)).ResId);  // no such user
  EXPECT_EQ(0, h.Info(root->Child(1)).DestId);
  EXPECT_EQ(101, h.Info(root->Child(2)).ResId);
  EXPECT_FALSE(h.Info(root->Child(2)).IsChief);
  EXPECT_EQ(0, h.Info(root->Child(3)).DestId);
  EXPECT_EQ(0, h.Info(root->Child(3)).Depth);

  ASSERT_EQ(SaveResult::Written, Save(h));
  Hierarchy again;
  EXPECT_TRUE(Load(again).EmptyRows.empty());
  EXPECT_EQ(Outline(h.TV), Outline(again.TV));
  // The save dropped it; nothing was invented in its place.
  const std::vector<Row> saved = Rows();
  EXPECT_EQ(saved.size(), 6u);
  for (const Row& r : saved) EXPECT_FALSE(r.Key.empty()) << r.Id;
}

// What the window and the tool tell about rows left out.
TEST(LoadReportText, NamesTheRowsLeftOut) {
  EXPECT_EQ(EmptyRowsText({}), "");
  const std::string text = EmptyRowsText({{7, 9}});
  EXPECT_NE(text.find("2 (IG_ID 7, 9)."), std::string::npos) << Win1251ToUtf8(text);
}

// The rows a save replaces are collected by the saver: the next reader of
// IGROUP, on another attachment, finds nothing left to clean up.
TEST_F(TreeStoreTest, SaveCollectsTheRowsItReplaced) {
  FillSmall();
  Hierarchy h;
  Load(h);
  ASSERT_EQ(SaveResult::Written, Save(h));
  Database reader;
  fresh_.Connect(reader);
  const auto expunged = [&] {
    Query q(reader);
    q.SetSQL(
        "select coalesce(sum(R.MON$RECORD_EXPUNGES), 0) from MON$ATTACHMENTS A join "
        "MON$RECORD_STATS R on R.MON$STAT_ID = A.MON$STAT_ID where A.MON$ATTACHMENT_ID = "
        "current_connection");
    q.Open();
    return q.Fields(0).AsInteger();
  };
  const int before = expunged();
  EXPECT_EQ(static_cast<int>(testing::IgroupRows(reader).size()), 6);
  EXPECT_EQ(expunged() - before, 0);
}

TEST_F(TreeStoreTest, ReadErrorEndsTheLoadQuietly) {
  FillSmall();
  Exec("update igroup set ig_coment = \"x\" where ig_id = 4");
  // IG_DEPTH taken from the captions: the fourth row's is no number.
  Exec("update igroup set ig_coment = cast(ig_id as varchar(10)) where ig_id <> 4");
  Query q(db_);
  q.SetSQL(
      "Select IG_Key, Ig_Coment as IG_Depth, IG_ResId, IG_DestID, Ig_Coment, IG_Type, Res_Chef, "
      "Dest_TXT, Res_Group from IGRoup Left Join Resolutors_Nom on IG_ResId = Res_ID Left Join "
      "Destination_nom on Dest_Id = Res_Group Order by IG_Key");
  q.Open();
  Hierarchy h;
  LoadTree(h.TV, q, h.Pool);
  EXPECT_EQ((std::vector<std::string>{"1/1", ".2/2", "..3/3"}), Outline(h.TV));
  EXPECT_EQ(3, h.Pool.FNodeCount);
  EXPECT_FALSE(h.TV.Updating());
}

TEST_F(TreeStoreTest, SaveWritesEveryNodeInPreOrderWithFreshKeys) {
  AddDepartment(10, "Sales");
  AddUser(100, "Ann", 10);
  const std::string quoted = "He said \"yes\", 'ok'";
  const std::string cyrillic = Utf8ToWin1251("Счетоводство");
  const std::string full(150, 'w');
  Hierarchy h;
  h.AddNode(NodeKind::VirtualGroup, true, "Org", "", 0, 0);  // standing in for the root
  h.TV.SetImageIndex(h.TV.First(), NodeImage::Root);
  h.AddNode(NodeKind::Department, true, cyrillic, cyrillic, 0, 10);
  h.AddNode(NodeKind::User, false, "Ann", "Sales", 100, 10);
  h.AddNode(NodeKind::InactiveUser, false, quoted, "", 101, 10);
  h.TV.SetSelected(h.TV.First());
  h.AddNode(NodeKind::VirtualGroup, true, full, full, 0, 0);
  h.AddNode(NodeKind::Department, false, full + "cut", "", 0, 11);
  h.Info(h.TV.First()).Key = std::string("ZZZ");  // whatever the root was loaded with

  ASSERT_EQ(SaveResult::Written, Save(h));
  const std::vector<Row> want = {
      {1, "###", 0, 0, "G", "Org", 0},      {2, "####", 0, 10, "G", cyrillic, 1},
      {3, "#####", 100, 10, "R", "Ann", 2}, {4, "####&", 101, 10, "X", quoted, 2},
      {5, "###&", 0, 0, "V", full, 1},      {6, "###&#", 0, 11, "G", full, 2},
  };
  EXPECT_EQ(want, Rows());

  Hierarchy again;
  Load(again);
  EXPECT_EQ((std::vector<std::string>{"Org/1", "." + cyrillic + "/2", "..Ann/3",
                                      "..He said \"yes\", 'ok'/6", "." + full + "/5",
                                      ".." + full + "/2"}),
            Outline(again.TV));
  EXPECT_EQ("###", again.Info(again.TV.First()).Key.str());
}

TEST_F(TreeStoreTest, KeysAboveTheAsciiRangeSortRightAfterARoundTrip) {
  Hierarchy h;
  h.AddNode(NodeKind::VirtualGroup, true, "Org", "", 0, 0);
  h.TV.SetImageIndex(h.TV.First(), NodeImage::Root);
  TreeNode* wide = h.AddNode(NodeKind::VirtualGroup, true, "wide", "", 0, 0);
  for (int i = 0; i < 150; ++i) {
    h.TV.SetSelected(wide);
    h.AddNode(NodeKind::VirtualGroup, true, "c" + std::to_string(i), "", 0, 0);
    if (i % 10 == 9) h.AddNode(NodeKind::Department, false, "g" + std::to_string(i), "", 0, i);
  }
  h.TV.SetSelected(h.TV.First());
  h.AddNode(NodeKind::Department, false, "last", "", 0, 1);
  ASSERT_EQ(SaveResult::Written, Save(h));
  const std::vector<Row> rows = Rows();
  bool highKey = false;
  for (const Row& r : rows) highKey |= static_cast<unsigned char>(r.Key.back()) > 0x7f;
  EXPECT_TRUE(highKey);

  Hierarchy again;
  Load(again);
  EXPECT_EQ(Outline(h.TV), Outline(again.TV));
}

TEST_F(TreeStoreTest, UserWhoChangedDepartmentLoadsAndSavesTheNewOne) {
  AddDepartment(10, "Sales");
  AddDepartment(20, "Support");
  AddUser(100, "Ann", 20);  // moved from Sales to Support since the last save
  AddRow(1, "###", "G", "Org");
  AddRow(2, "####", "G", "Sales", 0, 10);
  AddRow(3, "#####", "R", "Ann", 100, 10);
  Hierarchy h;
  Load(h);
  const TNodeInfo& ann = h.Info(h.TV.Item(2));
  EXPECT_EQ(20, ann.DestId);
  EXPECT_EQ("Support", ann.DestName.str());
  ASSERT_EQ(SaveResult::Written, Save(h));
  EXPECT_EQ(20, Rows()[2].DestId);
}

TEST_F(TreeStoreTest, RootAloneIsNotSaved) {
  FillSmall();
  const std::vector<Row> before = Rows();
  Hierarchy h;
  h.AddNode(NodeKind::VirtualGroup, true, "Org", "", 0, 0);
  EXPECT_EQ(SaveResult::NothingToSave, Save(h));
  Hierarchy empty;
  EXPECT_EQ(SaveResult::NothingToSave, Save(empty));
  EXPECT_EQ(before, Rows());
  EXPECT_FALSE(db_.InTransaction());
}

TEST_F(TreeStoreTest, FailedInsertRollsBackEverythingAndShowsTheError) {
  FillSmall();
  const std::vector<Row> before = Rows();
  Exec("alter table igroup add constraint igroup_refuse check (ig_coment <> \"REFUSED\")");
  Hierarchy h;
  Load(h);
  h.TV.SetSelected(h.TV.First());
  h.AddNode(NodeKind::VirtualGroup, false, "REFUSED", "", 0, 0);
  dialogs_->ExpectMessage();
  EXPECT_EQ(SaveResult::Failed, Save(h));
  EXPECT_EQ(before, Rows());
  EXPECT_FALSE(db_.InTransaction());
  ASSERT_EQ(1u, dialogs_->Shown().size());
  const std::string& text = dialogs_->Shown()[0].text;
  // What it means for the work first, then the database's own text.
  EXPECT_EQ(0u, text.find(HierarchyNotSavedText() + "\r" + SError + " : ")) << text;
  EXPECT_NE(std::string::npos, text.find("IGROUP_REFUSE")) << text;
}

TEST_F(TreeStoreTest, TreeBeyondTheKeyLimitsWritesNothing) {
  FillSmall();
  const std::vector<Row> before = Rows();
  struct Case {
    int children, depth;
    const char* named;
  } cases[] = {{214, 0, "wide"}, {0, 18, "level 18"}};
  for (const Case& c : cases) {
    Hierarchy h;
    Load(h);
    TreeNode* root = h.TV.First();
    h.TV.SetSelected(root);
    h.AddNode(NodeKind::VirtualGroup, true, "wide", "", 0, 0);
    for (int i = 0; i < c.children; ++i) h.AddNode(NodeKind::Department, false, "child", "", 0, i);
    h.TV.SetSelected(root);
    for (int level = 1; level <= c.depth; ++level)
      h.AddNode(NodeKind::VirtualGroup, true, "level " + std::to_string(level), "", 0, 0);
    dialogs_->ExpectMessage();
    EXPECT_EQ(SaveResult::BeyondKeyLimits, Save(h)) << c.named;
    EXPECT_EQ(before, Rows()) << c.named;
    ASSERT_FALSE(dialogs_->Shown().empty());
    EXPECT_NE(std::string::npos,
              dialogs_->Shown().back().text.find(std::string("\"") + c.named + "\""))
        << Win1251ToUtf8(dialogs_->Shown().back().text);
  }
  EXPECT_FALSE(db_.InTransaction());
}

class BatchedSaveSizes : public TreeStoreTest, public ::testing::WithParamInterface<int> {};

// Around the block size and well past it: the rows, their order and their
// bytes are those of one insert per node.
TEST_P(BatchedSaveSizes, WritesTheRowsOfTheRowByRowForm) {
  Hierarchy h;
  BuildMixed(h, GetParam());
  ASSERT_EQ(h.TV.Count(), GetParam());
  ASSERT_EQ(SaveResult::Written, Save(h));

  FreshDatabase referenceFile;
  Database reference;
  referenceFile.Connect(reference);
  InsertRowByRow(reference, ExpectedRows(h));
  const std::vector<Row> stored = testing::IgroupRows(db_, "rdb$db_key");
  EXPECT_EQ(stored.size(), static_cast<std::size_t>(GetParam()));
  EXPECT_EQ(stored, testing::IgroupRows(reference, "rdb$db_key"));
  EXPECT_EQ(Rows().size(), stored.size());

  Hierarchy again;
  Load(again);
  EXPECT_EQ(Outline(h.TV).size(), Outline(again.TV).size());
  for (int i = 0; i < again.TV.Count(); ++i)
    EXPECT_EQ(again.TV.Item(i)->Text(), h.TV.Item(i)->Text().substr(0, kCommentCapacity)) << i;
}

// A tree of one node writes nothing (RootAloneIsNotSaved); two is the least.
INSTANTIATE_TEST_SUITE_P(Nodes, BatchedSaveSizes, ::testing::Values(2, 99, 100, 101, 1000, 250));

// A row refused in the middle of a block: the whole save is rolled back and
// the message carries the error the row raises when inserted alone.
TEST_F(TreeStoreTest, ARowRefusedInsideABlockRollsTheWholeSaveBack) {
  struct Case {
    const char* what;
    std::vector<std::string> ddl;
    std::vector<std::string> undo;
  };
  const Case cases[] = {
      {"a check",
       {"alter table igroup add constraint igroup_refuse check (ig_coment <> \"REFUSED\")"},
       {"alter table igroup drop constraint igroup_refuse"}},
      {"a trigger",
       {"create exception e_refused 'refused by the trigger'",
        "create trigger refuse for igroup before insert as begin "
        "if (new.ig_coment = 'REFUSED') then exception e_refused; end"},
       {"drop trigger refuse", "drop exception e_refused"}},
  };
  FillSmall();
  const std::vector<Row> before = Rows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& sql : c.ddl) Exec(sql);
    Hierarchy h;
    BuildMixed(h, 250);
    h.TV.SetText(h.TV.Item(150), "REFUSED");
    dialogs_->ExpectMessage();
    EXPECT_EQ(SaveResult::Failed, Save(h));
    EXPECT_EQ(before, Rows());
    EXPECT_FALSE(db_.InTransaction());

    // What the refused row raises alone, in a transaction rolled back.
    std::string alone;
    db_.StartTransaction();
    try {
      InsertRowByRow(db_, {ExpectedRows(h)[150]});
    } catch (const DbError& e) {
      alone = e.what();
    }
    db_.Rollback();
    ASSERT_FALSE(alone.empty());
    ASSERT_FALSE(dialogs_->Shown().empty());
    EXPECT_EQ(dialogs_->Shown().back().text,
              HierarchyNotSavedText() + "\r" + SError + " : " + alone);
    for (const std::string& sql : c.undo) Exec(sql);
  }
}

class RecordingProgress : public SaveProgress {
 public:
  void Start(int max) override { starts.push_back(max); }
  void SetPosition(int position) override { positions.push_back(position); }
  std::vector<int> starts, positions;
};

TEST_F(TreeStoreTest, ProgressStartsWithTheNodeCountAndEndsThere) {
  Hierarchy h;
  h.AddNode(NodeKind::VirtualGroup, true, "Org", "", 0, 0);
  for (int i = 0; i < 200; ++i) h.AddNode(NodeKind::Department, false, "d", "", 0, i);
  RecordingProgress progress;
  ASSERT_EQ(SaveResult::Written, Save(h, &progress));
  EXPECT_EQ(std::vector<int>{201}, progress.starts);
  ASSERT_FALSE(progress.positions.empty());
  EXPECT_EQ(201, progress.positions.back());
  EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));
  EXPECT_EQ(201u, Rows().size());
}

// Told between blocks, while the save's transaction is open: each position
// before the end is the number of rows already in the table.
TEST_F(TreeStoreTest, ProgressIsToldWhileTheBlocksAreWritten) {
  Hierarchy h;
  BuildMixed(h, 1000);
  struct CountingProgress : RecordingProgress {
    explicit CountingProgress(Database& db) : db(db) {}
    void SetPosition(int position) override {
      RecordingProgress::SetPosition(position);
      ASSERT_TRUE(db.InTransaction());
      Query q(db);
      q.SetSQL("select count(*) from igroup");
      q.Open();
      stored.push_back(q.Fields(0).AsInteger());
    }
    Database& db;
    std::vector<int> stored;
  } progress(db_);
  ASSERT_EQ(SaveResult::Written, Save(h, &progress));
  ASSERT_GE(progress.positions.size(), 2u);
  EXPECT_GT(progress.positions.front(), 0);
  EXPECT_LT(progress.positions.front(), 1000);
  EXPECT_EQ(progress.positions, progress.stored);
  EXPECT_EQ(1000, progress.positions.back());
  EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));
}

namespace {

// The rows a full rewrite of h gives, as one insert per node would write them.
std::vector<Row> RowsOfAFullRewrite(const Hierarchy& h) {
  FreshDatabase file;
  Database reference;
  file.Connect(reference);
  InsertRowByRow(reference, ExpectedRows(h));
  return testing::IgroupRows(reference);
}

std::int64_t NewestVersion(Database& db) {
  Query q(db);
  q.SetSQL("select coalesce(max(RDB$RECORD_VERSION), 0) from IGroup");
  q.Open();
  return q.Fields(0).AsInt64();
}

int RowsWrittenAfter(Database& db, std::int64_t version) {
  Query q(db);
  q.SetSQL("select count(*) from IGroup where RDB$RECORD_VERSION > " + std::to_string(version));
  q.Open();
  return q.Fields(0).AsInteger();
}

// The positions whose row differs between two full rewrites, the rows past
// the shorter one's end included.
int RowsThatDiffer(const std::vector<Row>& before, const std::vector<Row>& after) {
  int differ = 0;
  for (std::size_t i = 0; i < after.size(); ++i)
    differ += i >= before.size() || !(before[i] == after[i]);
  return differ;
}

struct EditCase {
  const char* name;
  std::function<void(Hierarchy&)> edit;
  bool whole = false;  // most slots change: the table is rewritten whole
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

TreeNode* LastUser(Hierarchy& h) {
  TreeNode* user = nullptr;
  for (TreeNode* n : h.TV.Items())
    if (IsUser(n)) user = n;
  return user;
}

}  // namespace

class SaveAfterAnEdit : public TreeStoreTest, public ::testing::WithParamInterface<EditCase> {};

// A save of a tree that the table still holds as it was loaded or last
// saved writes only the rows whose IG_ID slot changes, and leaves the table
// as a full rewrite would: after a save, and after a load of the saved rows.
TEST_P(SaveAfterAnEdit, WritesOnlyTheRowsThatDifferAndLeavesWhatARewriteLeaves) {
  for (const bool reloaded : {false, true}) {
    SCOPED_TRACE(reloaded ? "after a load" : "after a save");
    Exec("delete from igroup");
    auto h = std::make_unique<Hierarchy>();
    BuildMixed(*h, 300);
    ASSERT_EQ(SaveResult::Written, Save(*h));
    if (reloaded) {
      h = std::make_unique<Hierarchy>();
      LoadStoredTree(*h, load_);
    }
    const std::vector<Row> before = Rows();
    const std::int64_t version = NewestVersion(db_);
    GetParam().edit(*h);
    h->FModified = true;
    ASSERT_EQ(SaveResult::Written, Save(*h));
    const std::vector<Row> expected = RowsOfAFullRewrite(*h);
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(RowsWrittenAfter(db_, version), GetParam().whole ? static_cast<int>(expected.size())
                                                               : RowsThatDiffer(before, expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, SaveAfterAnEdit,
    ::testing::Values(
        EditCase{"NoChange", [](Hierarchy&) {}},
        EditCase{"Rename", [](Hierarchy& h) { h.TV.SetText(h.TV.Item(150), "Renamed"); }},
        // The rows between its old and its new place move by one.
        EditCase{"MoveAUser",
                 [](Hierarchy& h) { h.TV.MoveToLastChild(LastUser(h), h.TV.Item(280)); }},
        EditCase{"AddANodeAtTheTop",
                 [](Hierarchy& h) {
                   TreeNode* root = h.TV.First();
                   h.TV.SetSelected(root);
                   h.AddNode(NodeKind::Department, false, "First", "First", 0, 78);
                   h.TV.MoveBefore(root->Child(root->Count() - 1), root->Child(0));
                 },
                 true},
        EditCase{"DeleteTheLastBranch",
                 [](Hierarchy& h) { h.TV.Delete(h.TV.First()->Child(h.TV.First()->Count() - 1)); }},
        EditCase{"AddANodeAtTheEnd",
                 [](Hierarchy& h) {
                   h.TV.SetSelected(h.TV.First());
                   h.AddNode(NodeKind::Department, false, "New", "New", 0, 77);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// The same rows written elsewhere under other ids pass for the rows loaded
// (their columns are the same), but the slots no longer hold them: the save
// rewrites the table whole rather than replacing rows by id.
TEST_F(TreeStoreTest, RowsRewrittenElsewhereUnderOtherIdsAreReplacedWhole) {
  Hierarchy h;
  BuildMixed(h, 120);
  ASSERT_EQ(SaveResult::Written, Save(h));
  Database other;
  fresh_.Connect(other);
  ExecSql(other, "update igroup set ig_id = ig_id + 1000");
  other.Disconnect();
  h.TV.SetText(h.TV.Item(7), "Renamed");
  h.FModified = true;
  ASSERT_EQ(SaveResult::Written, Save(h));
  EXPECT_EQ(Rows(), RowsOfAFullRewrite(h));
}

// Ids that do not run from 1 to the row count, each once (a file read
// restores the file's), give no slots: the save replaces the rows whole.
TEST_F(TreeStoreTest, IdsThatDoNotRunFromOneAreReplacedWhole) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"gaps", {"update igroup set ig_id = ig_id * 2 + 100"}},
      {"a repeated id",
       {"alter table igroup drop constraint PK_IGROUP",
        "update igroup set ig_id = 2 where ig_id = 3"}},
  };
  for (const auto& [what, sql] : cases) {
    SCOPED_TRACE(what);
    for (const char* table : {"igroup", "resolutors_nom", "destination_nom"})
      Exec(std::string("delete from ") + table);
    FillSmall();
    for (const std::string& statement : sql) Exec(statement);
    Hierarchy h;
    LoadStoredTree(h, load_);
    EXPECT_EQ(h.Pool.Slots, nullptr);
    h.TV.SetText(h.TV.Item(2), "Renamed");
    ASSERT_EQ(SaveResult::Written, Save(h));
    EXPECT_EQ(Rows(), RowsOfAFullRewrite(h));
  }
}

// A null is no value: the row that holds one is written as the tree has it.
TEST_F(TreeStoreTest, ARowWithANullIsWrittenAsTheTreeHasIt) {
  FillSmall();
  {
    Hierarchy first;  // saved once, so that the keys are the save's own
    LoadStoredTree(first, load_);
    first.FModified = true;
    ASSERT_EQ(SaveResult::Written, Save(first));
  }
  Exec("update igroup set ig_resid = null where ig_id = 2");
  Hierarchy h;
  LoadStoredTree(h, load_);
  ASSERT_NE(h.Pool.Slots, nullptr);
  h.FModified = true;
  ASSERT_EQ(SaveResult::Written, Save(h));
  EXPECT_EQ(Rows(), RowsOfAFullRewrite(h));
  Query q(db_);
  q.SetSQL("select count(*) from igroup where ig_resid is null");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 0);
}

}  // namespace
}  // namespace orgtree
