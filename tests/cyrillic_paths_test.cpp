// The programs as users run them, on databases in folders with Cyrillic
// names and with Cyrillic user names and passwords on a real loopback server:
// orgtree-create-db, the orgtree demo, orgtree on a server, orgtree-admin.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/loopback_server.h"
#include "common/temp_dir.h"
#include "data/database.h"
#include "data/query.h"
#include "schema/schema.h"
#include "support/text.h"

namespace orgtree {
namespace {

namespace fs = std::filesystem;
using testing::EnvChanges;
using testing::LoopbackServer;
using testing::ProcessResult;
using testing::RunProcess;
using testing::TempDir;

const std::string kBin = ORGTREE_BINARY_DIR "/bin/";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Runs a program of the build in Bulgarian, on the offscreen platform, with
// no password and no screenshot unless env gives them.
ProcessResult RunProgram(const std::string& program, std::vector<std::string> args,
                         EnvChanges env = {}) {
  env.try_emplace("LC_ALL", "C.UTF-8");
  env.try_emplace("LANGUAGE", std::nullopt);
  env.try_emplace("QT_QPA_PLATFORM", "offscreen");
  env.try_emplace("ORGTREE_PASSWORD", std::nullopt);
  env.try_emplace("ORGTREE_SCREENSHOT", std::nullopt);
  args.insert(args.begin(), kBin + program);
  return RunProcess(args, env);
}

int Count(const std::string& server, const std::string& password, const std::string& sql) {
  Database db;
  db.Attach(server, "SYSDBA", password);
  Query q(db);
  q.SetSQL(sql);
  q.Open();
  return q.Fields(0).AsInteger();
}

const char kRegistrations[] =
    "select count(*) from compdescr where cd_str like '% :MAC=%;IP=%;WL:%;Vol=%;Host=%'";

TEST(CyrillicFolders, CreateDbMakesADemoDatabaseThatTheToolOpens) {
  TempDir dir;
  const fs::path db = dir.Path() / "Служебни бази" / "демо база.fdb";
  fs::create_directories(db.parent_path());
  // Under the C locale too: Firebird converts file names to the locale's
  // character set unless told otherwise.
  ProcessResult made =
      RunProgram("orgtree-create-db", {db.string(), "--demo", "60"}, {{"LC_ALL", "C"}});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  EXPECT_TRUE(fs::exists(db));
  ProcessResult checked =
      RunProgram("orgtree-admin", {"check", "--database", db.string(), "--strict"});
  EXPECT_EQ(checked.ExitCode, 0) << checked.Out << checked.Err;
  EXPECT_GT(Count(db.string(), "", "select count(*) from igroup"), 0);
}

TEST(CyrillicFolders, DemoInACyrillicDataFolder) {
  TempDir dir;
  const fs::path data = dir.Path() / "Моите данни";
  const std::string png = dir.File("shot.png");
  ProcessResult r =
      RunProgram("orgtree", {"demo", "--screenshot", png}, {{"XDG_DATA_HOME", data.string()}});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(fs::exists(png));
  const fs::path db = data / "orgtree" / "demo.fdb";
  ASSERT_TRUE(fs::exists(db));
  EXPECT_EQ(Count(db.string(), "", kRegistrations), 1);
}

// One server with a user whose name and password are Cyrillic, made over a
// UTF-8 connection, and a schema database in a Cyrillic folder.
class CyrillicServerLogin : public ::testing::Test {
 protected:
  static constexpr const char* kUser = "Мария";
  static constexpr const char* kPassword = "Ключ за вход 5";

  static void SetUpTestSuite() {
    server_ = std::make_unique<LoopbackServer>();
    server_->CreateUtf8User(kUser, kPassword);
    folder_ = std::make_unique<TempDir>();
    fs::create_directories(Path().parent_path());
    CreateOrgDatabase(Path().string());
  }
  static void TearDownTestSuite() {
    server_.reset();
    folder_.reset();
  }
  static fs::path Path() { return folder_->Path() / "Централа" / "документи.fdb"; }
  static std::string Served() { return server_->ConnectionString(Path().string()); }
  static int CountServed(const std::string& sql) {
    return Count(Served(), server_->SysdbaPassword(), sql);
  }

  static std::unique_ptr<LoopbackServer> server_;
  static std::unique_ptr<TempDir> folder_;
};

std::unique_ptr<LoopbackServer> CyrillicServerLogin::server_;
std::unique_ptr<TempDir> CyrillicServerLogin::folder_;

// Regression: the program gave Firebird the Windows-1251 password, which it
// refuses, so a user with a Cyrillic password could never open the editor.
TEST_F(CyrillicServerLogin, OrgtreeOpensTheEditorWithACyrillicPassword) {
  TempDir dir;
  const std::string png = dir.File("editor.png");
  const int before = CountServed(kRegistrations);
  ProcessResult r = RunProgram("orgtree", {"--database", Served(), "--user", kUser},
                               {{"ORGTREE_PASSWORD", kPassword}, {"ORGTREE_SCREENSHOT", png}});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(fs::exists(png));
  EXPECT_EQ(CountServed(kRegistrations), before + 1);
}

TEST_F(CyrillicServerLogin, OrgtreeRefusesAWrongCyrillicPassword) {
  ProcessResult r = RunProgram("orgtree", {"--database", Served(), "--user", kUser},
                               {{"ORGTREE_PASSWORD", "Ключ за вход 6"}});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "входът е отказан")) << r.Err;
  EXPECT_FALSE(Contains(r.Err, "Bad international character")) << r.Err;
  EXPECT_FALSE(Contains(r.Err, "Ключ")) << r.Err;
}

// Regression: orgtree-admin failed the same way for such a user.
TEST_F(CyrillicServerLogin, AdminToolWorksForTheCyrillicUser) {
  TempDir dir;
  const std::string outline = dir.File("структура.txt");
  struct Case {
    const char* what;
    std::string password;
    int exitCode;
  };
  const std::vector<Case> cases = {{"right password", kPassword, 0},
                                   {"wrong password", "ключ за вход 5", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(outline);
    ProcessResult r =
        RunProgram("orgtree-admin", {"outline", "--database", Served(), "--user", kUser, outline},
                   {{"ORGTREE_PASSWORD", c.password}});
    EXPECT_EQ(r.ExitCode, c.exitCode) << r.Out << r.Err;
    EXPECT_EQ(fs::exists(outline), c.exitCode == 0);
    EXPECT_FALSE(Contains(r.Out + r.Err, c.password));
  }
}

}  // namespace
}  // namespace orgtree
