// A replacement of the stored hierarchy killed at any moment leaves IGROUP,
// HNESTEDNODES and the audit record all as they were or all as the work
// leaves them, and the hierarchy check finds nothing. Found by killing the
// window's exit and `orgtree-admin auto-add`: the nesting table and the
// audit record were written after IGROUP's commit, and a kill in between
// left the new tree beside the old nesting table with the change unrecorded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/admin_program.h"
#include "common/child_process.h"
#include "common/loopback_server.h"
#include "common/table_rows.h"
#include "common/temp_dir.h"
#include "data/database.h"
#include "data/query.h"
#include "editor/core/hierarchy_check.h"
#include "editor/core/hierarchy_snapshot.h"
#include "editor/core/nesting_rows.h"
#include "editor/demo/demo_database.h"
#include "schema/schema.h"
#include "support/text.h"

namespace orgtree {
namespace {

namespace fs = std::filesystem;
using testing::RunningProcess;

const std::string kChild = ORGTREE_BINARY_DIR "/bin/window_work_child";
constexpr int kUsers = 30000;
constexpr int kKills = 10;

// The three tables a replacement writes.
struct Tables {
  std::vector<IgtRecord> Igroup;
  std::vector<NestingRow> Nesting;
  int AuditRecords = 0;
  bool operator==(const Tables&) const = default;
};

int Count(Database& db, const std::string& sql) {
  Query q(db);
  q.SetSQL(sql);
  q.Open();
  return q.Fields(0).AsInteger();
}

// All three in one snapshot: a server may still be finishing the commit a
// killed client sent, and reads in three transactions could straddle it.
Tables Read(Database& db) {
  Tables t;
  db.StartTransaction();
  t.Igroup = testing::IgroupRows(db);
  Query q(db);
  q.SetSQL("select hnn_parentnodeid, hnn_nodeid, hnn_distance, hnn_level from hnestednodes");
  q.Open();
  for (; !q.Eof(); q.Next())
    t.Nesting.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsInteger(),
                         q.Fields(3).AsInteger()});
  q.Close();
  std::sort(t.Nesting.begin(), t.Nesting.end());
  t.AuditRecords = Count(db, "select count(*) from actlog");
  db.Commit();
  return t;
}

std::string Text(const IgtRecord& r) {
  return std::to_string(r.Id) + " '" + r.Key + "' " + std::to_string(r.ResId) + " " +
         std::to_string(r.DestId) + " '" + r.Type + "' '" + Win1251ToUtf8(r.Comment) + "' " +
         std::to_string(r.Depth);
}

// The first IGROUP row where two states part, for the message of a failure.
std::string FirstDifference(const std::vector<IgtRecord>& a, const std::vector<IgtRecord>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (!(a[i] == b[i])) return "; first other row: " + Text(a[i]) + " against " + Text(b[i]);
  return "";
}

// Which of the three tables a kill left as before and which as after.
std::string Described(const Tables& left, const Tables& before, const Tables& after) {
  const auto as = [](bool old, bool now) {
    return std::string(old ? "as before" : now ? "as after" : "as neither");
  };
  return "IGROUP " + std::to_string(left.Igroup.size()) + " rows " +
         as(left.Igroup == before.Igroup, left.Igroup == after.Igroup) +
         FirstDifference(left.Igroup, after.Igroup) + "; nesting " +
         std::to_string(left.Nesting.size()) + " rows " +
         as(left.Nesting == before.Nesting, left.Nesting == after.Nesting) + "; audit records " +
         std::to_string(left.AuditRecords) + " " +
         as(left.AuditRecords == before.AuditRecords, left.AuditRecords == after.AuditRecords);
}

std::string Findings(Database& db) {
  std::string text;
  for (const CheckFinding& f : CheckHierarchy(db)) text += Win1251ToUtf8(FindingLine(f)) + "\n";
  return text;
}

// How a test reaches a database file: the embedded engine, or a server.
struct Reach {
  std::string Name(const std::string& path) const {
    return server ? server->ConnectionString(path) : path;
  }
  void Attach(Database& db, const std::string& path) const {
    db.Attach(Name(path), "SYSDBA", server ? server->SysdbaPassword() : "");
  }
  testing::EnvChanges Env() const {
    testing::EnvChanges env{{"QT_QPA_PLATFORM", "offscreen"}, {"LC_ALL", "C.UTF-8"}};
    env["ORGTREE_PASSWORD"] = server ? std::optional(server->SysdbaPassword()) : std::nullopt;
    return env;
  }
  const testing::LoopbackServer* server = nullptr;
};

// One kind of work: the command line of its child, and the line it prints
// when the part worth killing begins.
struct Work {
  std::vector<std::string> Args;  // "%db" stands for the database
  std::string Marker;
};

class ReplacementKillTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir;
    base_ = dir_->File("base.fdb");
    CreateOrgDatabase(base_, true);
    Database db;
    db.Attach(base_, "SYSDBA", "");
    FillDemoWithNesting(db, {.Users = kUsers, .Seed = 7});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Each copy a file of its own: a server may still hold an earlier one open.
  std::string Copy(const std::string& from, const std::string& name) {
    const std::string to = files_.File(std::to_string(copies_++) + "-" + name);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to;
  }
  Tables TablesOf(const std::string& path) {
    Database db;
    reach_.Attach(db, path);
    return Read(db);
  }
  std::vector<std::string> Argv(const Work& w, const std::string& path) const {
    std::vector<std::string> argv;
    for (const std::string& a : w.Args) argv.push_back(a == "%db" ? reach_.Name(path) : a);
    return argv;
  }
  // Runs the work to its end on a copy of from; its tables after, and how
  // long it ran from its marker on.
  Tables Reference(const Work& w, const std::string& from, double& seconds,
                   std::string* done = nullptr) {
    const std::string path = Copy(from, "reference.fdb");
    if (done) *done = path;
    RunningProcess child(Argv(w, path), reach_.Env());
    EXPECT_TRUE(RunningProcess::Within(120, [&] { return Marked(child, w); }));
    const auto start = std::chrono::steady_clock::now();
    const int status = child.WaitForEnd(120);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << child.Out();
    return TablesOf(path);
  }
  static bool Marked(const RunningProcess& child, const Work& w) {
    return child.Out().find(w.Marker) != std::string::npos;
  }

  // Kills the work kKills times at random moments within its run, each on a
  // fresh copy of from, and checks what each kill left.
  void KillAtRandom(const Work& w, const std::string& from) {
    const Tables before = TablesOf(from);
    ASSERT_EQ(Findings(*Attached(from)), "");
    double seconds = 0;
    const Tables after = Reference(w, from, seconds);
    ASSERT_NE(before, after) << "the work changes nothing";
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", a run takes " + std::to_string(seconds) +
                 " s");
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> when(0, seconds);
    int old = 0, replaced = 0;
    for (int i = 0; i < kKills; ++i) {
      const std::string path = Copy(from, "killed.fdb");
      const double delay = when(random);
      {
        RunningProcess child(Argv(w, path), reach_.Env());
        ASSERT_TRUE(RunningProcess::Within(120, [&] { return Marked(child, w); }));
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        kill(child.Pid(), SIGKILL);
        child.WaitForEnd(60);
      }
      SCOPED_TRACE("killed after " + std::to_string(delay) + " s");
      auto db = Attached(path);
      const Tables left = Read(*db);
      EXPECT_TRUE(left == before || left == after) << Described(left, before, after);
      EXPECT_EQ(Findings(*db), "");
      (left == before ? old : replaced)++;
    }
    // Both outcomes are seen on most runs; the verdict does not depend on it.
    std::printf("kills that left the old tables: %d, the new ones: %d\n", old, replaced);
  }
  std::unique_ptr<Database> Attached(const std::string& path) {
    auto db = std::make_unique<Database>();
    reach_.Attach(*db, path);
    return db;
  }

  static testing::TempDir* dir_;
  static std::string base_;
  testing::TempDir files_;
  int copies_ = 0;
  Reach reach_;
};

testing::TempDir* ReplacementKillTest::dir_ = nullptr;
std::string ReplacementKillTest::base_;

const Work kWindowExit{{kChild, "%db", "exit"}, "working"};

TEST_F(ReplacementKillTest, WindowExitKilledLeavesAllOldOrAllNew) {
  KillAtRandom(kWindowExit, base_);
}

TEST_F(ReplacementKillTest, WindowFileReadKilledLeavesAllOldOrAllNew) {
  // The file: the tree as the window's exit leaves it.
  double seconds = 0;
  std::string moved;
  Reference(kWindowExit, base_, seconds, &moved);
  const std::string file = files_.File("moved.igt");
  {
    auto db = Attached(moved);
    Query q(*db);
    ExportHierarchyFile(q, file);
  }
  KillAtRandom({{kChild, "%db", "read", file}, "working"}, base_);
}

TEST_F(ReplacementKillTest, AutoAddKilledLeavesAllOldOrAllNew) {
  const std::string from = Copy(base_, "missing.fdb");
  {
    auto db = Attached(from);
    // Users the stored tree lost, for auto-add to put back.
    testing::ExecSql(*db, "delete from igroup where ig_type = 'R' and mod(ig_id, 7) = 0");
  }
  KillAtRandom(
      {{testing::kAdminProgram, "auto-add", "--database", "%db", "--yes"}, "Добавени потребители"},
      from);
}

// The same through a server with forced writes, as production runs.
TEST_F(ReplacementKillTest, WindowExitOnAServerKilledLeavesAllOldOrAllNew) {
  testing::LoopbackServer server;
  reach_.server = &server;
  KillAtRandom(kWindowExit, base_);
}

}  // namespace
}  // namespace orgtree
