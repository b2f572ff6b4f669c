// Two administrators on one server: each workstation a connection of its own
// through a loopback server, with the tree loaded from IGROUP as the window
// loads it. Also the stamp that tells a changed table, on the embedded engine.
#include "editor/core/save_guard.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/child_process.h"
#include "common/fresh_database.h"
#include "common/loopback_server.h"
#include "common/scripted_dialogs.h"
#include "common/table_rows.h"
#include "common/temp_dir.h"
#include "data/db_man.h"
#include "editor/core/hierarchy_snapshot.h"
#include "editor/core/nesting.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::ExecSql;
using testing::FreshDatabase;
using testing::LoopbackServer;
using testing::ScopedScriptedDialogs;

// A short wait keeps the tests quick; the lock conflict is the same.
constexpr int kTestTimeout = 1;

std::vector<std::string> Captions(const Tree& tree) {
  std::vector<std::string> out;
  for (const TreeNode* n : tree.Items()) out.push_back(n->Text());
  return out;
}

std::vector<std::string> Column(Database& db, const std::string& sql) {
  Query q(db);
  q.SetSQL(sql);
  q.Open();
  std::vector<std::string> out;
  for (; !q.Eof(); q.Next()) out.push_back(q.Fields(0).AsString());
  return out;
}

std::vector<std::string> StoredCaptions(Database& db) {
  return Column(db, "select ig_coment from igroup order by ig_id");
}

// The root, department 10 and a user, as a save writes them.
void StoreFixture(Database& db) {
  testing::InsertDepartment(db, 10, "Sales");
  ExecSql(db, "insert into igroup values (1, '###', 0, 0, 'G', 'Org', 0)");
  ExecSql(db, "insert into igroup values (2, '####', 0, 10, 'G', 'Sales', 1)");
  ExecSql(db, "insert into igroup values (3, '###&', 0, 0, 'V', 'Group', 1)");
}

// One administrator's window: a connection, the loaded tree, the save.
class Workstation {
 public:
  explicit Workstation(const std::function<void(Database&)>& connect) : wq_(db_), load_(db_) {
    connect(db_);
    man_ = std::make_unique<tBDEMan>(db_);
    LoadStoredTree(h_, load_);
  }
  Hierarchy& H() { return h_; }
  Database& Db() { return db_; }
  tBDEMan& Man() { return *man_; }
  void AddGroup(const std::string& caption) {
    h_.TV.SetSelected(h_.TV.First());
    h_.AddNode(NodeKind::VirtualGroup, false, caption, caption, 0, 0);
  }
  SaveResult Save(SaveProgress* progress = nullptr) {
    SaveOptions options;
    options.Progress = progress;
    options.LockTimeoutSeconds = kTestTimeout;
    return SaveTree(h_.TV, h_.Pool, wq_, db_, options);
  }

 private:
  Database db_;
  Query wq_;
  Query load_;
  std::unique_ptr<tBDEMan> man_;
  Hierarchy h_;
};

// Runs during a save, after its last row and before its commit: the moment
// the save holds the table.
class AtTheLastRow final : public SaveProgress {
 public:
  explicit AtTheLastRow(std::function<void()> meanwhile) : meanwhile_(std::move(meanwhile)) {}
  void Start(int max) override { max_ = max; }
  void SetPosition(int position) override {
    if (position == max_ && meanwhile_) std::exchange(meanwhile_, nullptr)();
  }

 private:
  std::function<void()> meanwhile_;
  int max_ = 0;
};

// One server for the suite, a fresh database per test.
class TwoWorkstationsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new LoopbackServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    Database db;
    fresh_.Connect(db);
    StoreFixture(db);
  }
  std::string Connection() const { return server_->ConnectionString(fresh_.PathName()); }
  std::unique_ptr<Workstation> Open() {
    return std::make_unique<Workstation>(
        [this](Database& db) { db.Attach(Connection(), "SYSDBA", server_->SysdbaPassword()); });
  }
  // Every key once, and the rows those of the tree.
  static void ExpectStoredAs(Workstation& reader, const Tree& tree) {
    EXPECT_EQ(StoredCaptions(reader.Db()), Captions(tree));
    std::vector<std::string> keys = Column(reader.Db(), "select ig_key from igroup");
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "a key twice";
  }

  static LoopbackServer* server_;
  FreshDatabase fresh_;
  ScopedScriptedDialogs dialogs_;
};

LoopbackServer* TwoWorkstationsTest::server_ = nullptr;

// Regression: the later of two saves overwrote the other workstation's saved
// work without a word. It now asks; No keeps the stored rows and the window's
// changes, Yes overwrites, and a further save of its own asks nothing.
class SecondSaveTest : public TwoWorkstationsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SecondSaveTest, SaveAfterAnotherWorkstationSavedAsksFirst) {
  const bool overwrite = GetParam();
  auto a = Open();
  auto b = Open();
  a->AddGroup("A's work");
  ASSERT_EQ(a->Save(), SaveResult::Written);
  b->AddGroup("B's work");
  const std::vector<std::string> bTree = Captions(b->H().TV);
  dialogs_->ExpectConfirm(overwrite, ChangedElsewhereQuestion());
  EXPECT_EQ(b->Save(), overwrite ? SaveResult::Written : SaveResult::KeptEditing);
  EXPECT_EQ(Captions(b->H().TV), bTree);
  ExpectStoredAs(*a, overwrite ? b->H().TV : a->H().TV);
  if (overwrite) {
    b->AddGroup("More of B's");
    EXPECT_EQ(b->Save(), SaveResult::Written);  // its own rows: no question
    ExpectStoredAs(*a, b->H().TV);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, SecondSaveTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Overwrite" : "KeepEditing";
                         });

// Regression: a save started while another was writing waited the whole
// other save and then failed with an update conflict that closed its window.
// It now waits at most the lock timeout, is told that another workstation
// is saving and keeps its changes; the first save is whole. Its next try
// asks, since the other's rows are stored now.
TEST_F(TwoWorkstationsTest, SaveWhileAnotherSavesIsToldAndKeepsItsChanges) {
  auto a = Open();
  auto b = Open();
  a->AddGroup("A's work");
  b->AddGroup("B's work");
  const std::vector<std::string> bTree = Captions(b->H().TV);
  dialogs_->ExpectMessage(OtherWorkstationSavingText() + " " + HierarchyNotSavedText() + " " +
                          TryAgainText());
  SaveResult second = SaveResult::Written;
  AtTheLastRow meanwhile([&] { second = b->Save(); });
  EXPECT_EQ(a->Save(&meanwhile), SaveResult::Written);
  EXPECT_EQ(second, SaveResult::Busy);
  EXPECT_EQ(Captions(b->H().TV), bTree);
  ExpectStoredAs(*b, a->H().TV);

  dialogs_->ExpectConfirm(true, ChangedElsewhereQuestion());
  EXPECT_EQ(b->Save(), SaveResult::Written);
  ExpectStoredAs(*a, b->H().TV);
}

// A save that has to wait for another workstation's used to say nothing
// meanwhile: it says so before it waits, and only then.
class CountsWaits final : public SaveProgress {
 public:
  void Start(int) override {}
  void SetPosition(int) override {}
  void WaitingForWriters() override { ++waits; }
  int waits = 0;
};

TEST_F(TwoWorkstationsTest, SaveSaysItWaitsOnlyWhileAnotherSaves) {
  auto a = Open();
  auto b = Open();
  a->AddGroup("A's work");
  b->AddGroup("B's work");
  CountsWaits alone;
  dialogs_->ExpectMessage();  // b is told that a is saving
  CountsWaits waiting;
  SaveResult second = SaveResult::Written;
  AtTheLastRow meanwhile([&] { second = b->Save(&waiting); });
  EXPECT_EQ(a->Save(&meanwhile), SaveResult::Written);
  EXPECT_EQ(second, SaveResult::Busy);
  EXPECT_EQ(waiting.waits, 1);

  a->AddGroup("more");
  EXPECT_EQ(a->Save(&alone), SaveResult::Written);
  EXPECT_EQ(alone.waits, 0);
}

// A rebuild and a save take turns the same way, both ways round; the one
// that gave up leaves the table it would have written as it was.
TEST_F(TwoWorkstationsTest, RebuildAndSaveWaitForEachOther) {
  auto a = Open();
  auto b = Open();
  ASSERT_TRUE(BuildNesting(a->H(), a->Man(), {}, kTestTimeout));
  const std::vector<std::string> built = Column(a->Db(), "select hnn_nodeid from hnestednodes");
  ASSERT_EQ(built, std::vector<std::string>{"10"});

  // A rebuild during a save.
  a->AddGroup("A's work");
  a->H().TV.SetSelected(a->H().TV.First());
  a->H().AddNode(NodeKind::Department, false, "Sales again", "", 0, 20);
  dialogs_->ExpectMessage(OtherWorkstationSavingText() + " " + NestingKeptText());
  bool rebuilt = true;
  AtTheLastRow meanwhile([&] { rebuilt = BuildNesting(b->H(), b->Man(), {}, kTestTimeout); });
  EXPECT_EQ(a->Save(&meanwhile), SaveResult::Written);
  EXPECT_FALSE(rebuilt);
  EXPECT_EQ(Column(b->Db(), "select hnn_nodeid from hnestednodes"), built);

  // A save during a rebuild: the pair's feedback comes with rows written.
  b->AddGroup("B's work");
  dialogs_->ExpectMessage();
  SaveResult saved = SaveResult::Written;
  NestingFeedback feedback;
  feedback.Log = [&](const std::string&) {
    if (saved == SaveResult::Written) saved = b->Save();
  };
  const std::vector<std::string> savedByA = StoredCaptions(a->Db());
  a->H().TV.SetSelected(a->H().TV.Items()[1]);  // Sales: a pair below it
  a->H().AddNode(NodeKind::Department, false, "Below sales", "", 0, 30);
  EXPECT_TRUE(BuildNesting(a->H(), a->Man(), feedback, kTestTimeout));
  EXPECT_EQ(saved, SaveResult::Busy);
  EXPECT_EQ(StoredCaptions(b->Db()), savedByA);
  EXPECT_EQ(Column(b->Db(), "select count(*) from hnestednodes"), std::vector<std::string>{"4"});
}

// Runs orgtree-admin against the server in Bulgarian, without a terminal.
testing::ProcessResult Admin(std::vector<std::string> args, const std::string& password) {
  args.insert(args.begin(), ORGTREE_BINARY_DIR "/bin/orgtree-admin");
  return testing::RunProcess(
      args, {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", std::nullopt}, {"ORGTREE_PASSWORD", password}});
}

// Regression: the tool's restore and rebuild wrote under a window's save as
// if no one else were there. They wait for it like a second window, give up
// with the reason and change nothing; a restore that got through makes the
// window's next save ask, as another workstation's save does.
TEST_F(TwoWorkstationsTest, ToolWaitsForAWindowsSaveLikeAWorkstation) {
  testing::TempDir dir;
  const std::string file = dir.File("tree.igt");
  auto a = Open();
  {
    Query q(a->Db());
    ExportHierarchyFile(q, file);
  }
  a->AddGroup("A's work");
  const std::string password = server_->SysdbaPassword();
  std::vector<testing::ProcessResult> told;
  AtTheLastRow meanwhile([&] {
    told.push_back(Admin({"restore", "--database", Connection(), "--yes", file}, password));
    told.push_back(Admin({"nesting", "--database", Connection()}, password));
  });
  EXPECT_EQ(a->Save(&meanwhile), SaveResult::Written);
  ASSERT_EQ(told.size(), 2u);
  for (const testing::ProcessResult& r : told) {
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_NE(r.Err.find("Друга работна станция записва йерархията в момента."), std::string::npos)
        << r.Err;
  }
  ExpectStoredAs(*a, a->H().TV);
  EXPECT_EQ(Column(a->Db(), "select count(*) from hnestednodes"), std::vector<std::string>{"0"});

  const testing::ProcessResult restored =
      Admin({"restore", "--database", Connection(), "--yes", file}, password);
  ASSERT_EQ(restored.ExitCode, 0) << restored.Err;
  EXPECT_EQ(StoredCaptions(a->Db()), (std::vector<std::string>{"Org", "Sales", "Group"}));
  a->AddGroup("More of A's");
  dialogs_->ExpectConfirm(false, ChangedElsewhereQuestion());
  EXPECT_EQ(a->Save(), SaveResult::KeptEditing);
  EXPECT_EQ(StoredCaptions(a->Db()), (std::vector<std::string>{"Org", "Sales", "Group"}));
}

// Regression: a script's auto-add whose tree another workstation had saved
// over answered No to the question without printing it and exited 1 with no
// word about the tree. The question is printed, with why it was answered No.
TEST_F(TwoWorkstationsTest, ToolWithoutATerminalPrintsTheQuestionItAnswersNo) {
  testing::TempDir dir;
  auto a = Open();
  testing::InsertUser(a->Db(), {100, "Ivan", 10});
  a->AddGroup("A's work");
  const std::string err = dir.File("err.txt");
  std::unique_ptr<testing::RunningProcess> tool;
  AtTheLastRow meanwhile([&] {
    // The tool loads the tree before A commits and saves after.
    tool = std::make_unique<testing::RunningProcess>(
        std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"" + err + "\"",
                                 ORGTREE_BINARY_DIR "/bin/orgtree-admin", "auto-add", "--database",
                                 Connection(), "--yes"},
        testing::EnvChanges{{"LC_ALL", "C.UTF-8"},
                            {"LANGUAGE", std::nullopt},
                            {"ORGTREE_PASSWORD", server_->SysdbaPassword()}});
    ASSERT_TRUE(testing::RunningProcess::Within(
        30, [&] { return tool->Out().find("Добавени потребители") != std::string::npos; }));
  });
  ASSERT_EQ(a->Save(&meanwhile), SaveResult::Written);
  ASSERT_TRUE(tool);
  const int status = tool->WaitForEnd(30);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string said = ReadWholeFile(err);
  EXPECT_NE(said.find(Win1251ToUtf8(ChangedElsewhereQuestion())), std::string::npos) << said;
  EXPECT_NE(said.find("няма терминал"), std::string::npos) << said;
  ExpectStoredAs(*a, a->H().TV);
}

// The stamp sees any change to a stored row, with only the schema's tables:
// a save of a tree loaded before the change asks, and No leaves the table
// as the change made it.
TEST(ChangedRows, EveryColumnAndRowCountIsSeen) {
  const char* const changes[] = {
      "update igroup set ig_key = '###)' where ig_id = 3",
      "update igroup set ig_resid = 5 where ig_id = 3",
      "update igroup set ig_destid = 11 where ig_id = 2",
      "update igroup set ig_type = 'G' where ig_id = 3",
      "update igroup set ig_coment = 'Sales!' where ig_id = 2",
      "update igroup set ig_depth = 2 where ig_id = 3",
      "update igroup set ig_coment = null where ig_id = 3",
      "delete from igroup where ig_id = 3",
      "insert into igroup values (4, '###(', 0, 0, 'V', 'More', 1)",
      // Two rows that trade their captions: the same values, in other rows.
      "update igroup set ig_coment = iif(ig_id = 2, 'Group', 'Sales') where ig_id in (2, 3)",
  };
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    FreshDatabase fresh;
    Database db;
    fresh.Connect(db);
    StoreFixture(db);
    Hierarchy h;
    Query load(db), wq(db);
    LoadStoredTree(h, load);
    EXPECT_EQ(h.Pool.Stored, ReadStoredStamp(wq));
    ExecSql(db, change);
    EXPECT_NE(h.Pool.Stored, ReadStoredStamp(wq));
    const std::vector<std::string> changed = StoredCaptions(db);
    h.TV.SetSelected(h.TV.First());
    h.AddNode(NodeKind::VirtualGroup, false, "Mine", "", 0, 0);
    ScopedScriptedDialogs dialogs;
    dialogs->ExpectConfirm(false, ChangedElsewhereQuestion());
    EXPECT_EQ(SaveTree(h.TV, h.Pool, wq, db), SaveResult::KeptEditing);
    EXPECT_EQ(StoredCaptions(db), changed);
    EXPECT_FALSE(db.InTransaction());
  }
}

// The rows read back after a save give the stamp the save left, so the
// window's next save asks nothing; the order of the rows does not count.
TEST(ChangedRows, ASavedTreeMatchesItsRowsInAnyOrder) {
  FreshDatabase fresh;
  Database db;
  fresh.Connect(db);
  StoreFixture(db);
  ExecSql(db, "update igroup set ig_coment = null, ig_type = null where ig_id = 3");
  Hierarchy h;
  Query load(db), wq(db);
  LoadStoredTree(h, load);
  h.TV.SetSelected(h.TV.First());
  h.AddNode(NodeKind::VirtualGroup, false, Utf8ToWin1251("Група \"А\""), "", 0, 0);
  ASSERT_EQ(SaveTree(h.TV, h.Pool, wq, db), SaveResult::Written);
  EXPECT_EQ(h.Pool.Stored, ReadStoredStamp(wq));
  const StoredRowsStamp saved = *h.Pool.Stored;
  Hierarchy reloaded;
  // In the other order.
  LoadStoredTree(reloaded, load,
                 "Select IG_Key,IG_Depth,IG_ResId,IG_DestID,Ig_Coment,IG_Type, Res_Chef,Dest_TXT, "
                 "Res_Group from IGRoup Left Join Resolutors_Nom on IG_ResId = Res_ID Left Join "
                 "Destination_nom on Dest_Id = Res_Group Order by IG_Key desc");
  EXPECT_EQ(reloaded.Pool.Stored, saved);
  EXPECT_EQ(h.Pool.Stored->Rows, 4u);
}

// The same rows written again (the same file read back, another window's
// save of the same tree) are no change: the row versions differ, the rows
// decide, and the save asks nothing.
TEST(ChangedRows, TheSameRowsRewrittenAreNoChange) {
  FreshDatabase fresh;
  Database db;
  fresh.Connect(db);
  StoreFixture(db);
  Hierarchy h;
  Query load(db), wq(db);
  LoadStoredTree(h, load);
  ASSERT_TRUE(h.Pool.StoredVersions.has_value());
  std::vector<IgtRecord> same;
  {
    Query q(db);
    same = ReadIgroupRecords(q);
  }
  ASSERT_TRUE(RestoreHierarchy(db, wq, same, [](const RestoreReport&) { return true; }));
  EXPECT_NE(h.Pool.StoredVersions, ReadStoredVersions(db));
  h.TV.SetSelected(h.TV.First());
  h.AddNode(NodeKind::VirtualGroup, false, "Mine", "", 0, 0);
  ScopedScriptedDialogs dialogs;  // no question expected
  EXPECT_EQ(SaveTree(h.TV, h.Pool, wq, db), SaveResult::Written);
  EXPECT_EQ(h.Pool.StoredVersions, ReadStoredVersions(db));
}

// A load that ended early keeps no versions: its save compares the rows
// and asks, rather than overwrite the rows it never read.
TEST(ChangedRows, ALoadThatEndedEarlyAsksBeforeItSaves) {
  FreshDatabase fresh;
  Database db;
  fresh.Connect(db);
  StoreFixture(db);
  ExecSql(db, "update igroup set ig_coment = 'not a number' where ig_id = 3");
  Hierarchy h;
  Query load(db), wq(db);
  // IG_DEPTH taken from the captions: the third row cannot be read.
  LoadStoredTree(h, load,
                 "Select IG_Key, iif(IG_ID = 3, Ig_Coment, IG_Depth) as IG_Depth, IG_ResId, "
                 "IG_DestID, Ig_Coment, IG_Type, Res_Chef, Dest_TXT, Res_Group from IGRoup Left "
                 "Join Resolutors_Nom on IG_ResId = Res_ID Left Join Destination_nom on Dest_Id = "
                 "Res_Group Order by IG_Key");
  ASSERT_EQ(h.TV.Count(), 2);
  EXPECT_FALSE(h.Pool.StoredVersions.has_value());
  h.TV.SetSelected(h.TV.First());
  h.AddNode(NodeKind::VirtualGroup, false, "Mine", "", 0, 0);
  ScopedScriptedDialogs dialogs;
  dialogs->ExpectConfirm(false, ChangedElsewhereQuestion());
  EXPECT_EQ(SaveTree(h.TV, h.Pool, wq, db), SaveResult::KeptEditing);
  EXPECT_EQ(StoredCaptions(db), (std::vector<std::string>{"Org", "Sales", "not a number"}));
}

}  // namespace
}  // namespace orgtree
