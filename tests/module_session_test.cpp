// Sessions through the real liborgtree.so, loaded by a stand-in host in a
// child process, with the test login library in front of the real one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/child_process.h"
#include "common/fresh_database.h"
#include "common/loopback_server.h"
#include "data/query.h"
#include "schema/schema.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::EnvChanges;
using testing::FreshDatabase;
using testing::RunProcess;
using testing::TempDir;

class ModuleSession : public ::testing::Test {
 protected:
  // Runs the probe with the fake login library answering with server.
  testing::ProcessResult Probe(const std::vector<std::string>& commands, EnvChanges env) {
    std::vector<std::string> argv{MODULE_PROBE};
    argv.insert(argv.end(), commands.begin(), commands.end());
    env["LD_LIBRARY_PATH"] = std::string(FAKE_LOGIN_DIR);
    env["FAKE_LOGIN_LOG"] = log_;
    env["QT_QPA_PLATFORM"] = std::string("offscreen");
    return RunProcess(argv, env);
  }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int Count(const std::string& path, const std::string& sql) {
    Database db;
    db.Attach(path, "SYSDBA", "");
    Query q(db);
    q.SetSQL(sql);
    q.Open();
    return q.Fields(0).AsInteger();
  }

  TempDir dir_;
  std::string log_ = dir_.File("login.log");
};

TEST_F(ModuleSession, OpensRegistersAndClosesTwiceInOneProcess) {
  FreshDatabase fresh;
  auto r = Probe({"init", "", "SYSDBA", "", "free", "init", "", "SYSDBA", "", "free"},
                 {{"FAKE_LOGIN_SERVER", fresh.PathName()}});
  EXPECT_EQ(r.Out, "init=1\nfree=done\ninit=1\nfree=done\n") << r.Err;
  EXPECT_EQ(Count(fresh.PathName(),
                  "select count(*) from compdescr where cd_id = 1 and cd_str = \"Wepu\""),
            1);
  // Each session registered its workstation after the placeholder row.
  EXPECT_EQ(
      Count(fresh.PathName(),
            "select count(*) from compdescr where cd_str like \"% :MAC=%;IP=%;WL:%;Vol=%;Host=%\""),
      2);
}

TEST_F(ModuleSession, RefusedLoginReturnsFalseAndCreatesNoConnection) {
  FreshDatabase fresh;
  auto r = Probe({"init", "arg", "SYSDBA", "", "free"},
                 {{"FAKE_LOGIN_SERVER", fresh.PathName()}, {"FAKE_LOGIN_RESULT", "0"}});
  EXPECT_EQ(r.Out, "init=0\nfree=done\n") << r.Err;
  EXPECT_EQ(Count(fresh.PathName(), "select count(*) from compdescr"), 0);
}

TEST_F(ModuleSession, ConnectionFailureRaisesTheSpecifiedText) {
  std::string missing = dir_.File("no/such.fdb");
  auto r = Probe({"init", "", "SYSDBA", "", "free"}, {{"FAKE_LOGIN_SERVER", missing}});
  std::string prefix = "init.error=DataBase Connection Error: (" + missing + ")\\r";
  EXPECT_EQ(r.Out.rfind(prefix, 0), 0u) << r.Out;
  EXPECT_NE(r.Out.find("such.fdb", prefix.size()), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("free=done"), std::string::npos);
}

TEST_F(ModuleSession, NamesLongerThanFiftyReachTheLibraryCut) {
  FreshDatabase fresh;
  std::string user = "SYSDBA" + std::string(60, 'x');
  std::string password(70, 'p');
  auto r = Probe({"init", "", user, password, "free"}, {{"FAKE_LOGIN_SERVER", fresh.PathName()}});
  // Firebird takes login names of up to 31 characters, and says how long the
  // one it got was: the connection too received the first 50.
  EXPECT_NE(r.Out.find("Login name too long (50 characters"), std::string::npos) << r.Out;
  std::string log = Log();
  EXPECT_NE(log.find("\tuser=" + user.substr(0, 50) + "\t"), std::string::npos) << log;
  // The password is the last field of the line.
  EXPECT_NE(log.find("\tpassword=" + password.substr(0, 50) + "\n"), std::string::npos) << log;
}

// Guards against a crash of the host in the module's own code: a login
// library laid out with 4-byte references (RightsCount at 1924) wrote into
// the 64-bit users-list reference, and the bridge freed what it named.
TEST_F(ModuleSession, LoginLibraryThatBreaksTheRecordIsAnErrorNotACrash) {
  FreshDatabase fresh;
  const EnvChanges cases[] = {
      {{"FAKE_LOGIN_LAYOUT", "spec32"}, {"FAKE_LOGIN_RIGHTS_COUNT", "3"}},
      {{"FAKE_LOGIN_BAD_REFERENCE", "ExternalLogin"}},
  };
  for (EnvChanges env : cases) {
    SCOPED_TRACE(env.begin()->first);
    env["FAKE_LOGIN_SERVER"] = fresh.PathName();
    auto r = Probe({"init", "", "SYSDBA", "", "free", "init", "", "SYSDBA", "", "free"}, env);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const std::string error =
        "init.error=" +
        Utf8ToWin1251(
            "Библиотеката за вход е променила указател от записа за вход, който принадлежи на "
            "модула: UsersList, ExternalLogin (libVekLogin.so)\n");
    EXPECT_EQ(r.Out, error + "free=done\n" + error + "free=done\n");
    EXPECT_EQ(Count(fresh.PathName(), "select count(*) from compdescr"), 0);
  }
}

// Guards against a segfault: FreeDLL on another thread than the one InitDLL
// made the application object on freed Qt's objects from the wrong thread.
TEST_F(ModuleSession, CallsFromAnotherThreadAreRefusedNamingTheRule) {
  FreshDatabase fresh;
  auto r =
      Probe({"init", "", "SYSDBA", "", "thread", "free", "thread", "editor", "1", "thread", "init",
             "", "SYSDBA", "", "free"},
            {{"FAKE_LOGIN_SERVER", fresh.PathName()}, {"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "en"}});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  const std::string rule =
      ": the module is called only on the thread that made the application object (the host's "
      "user-interface thread)\n";
  EXPECT_EQ(r.Out, "init=1\nfree.error=FreeDLL" + rule + "editor.error=SetNewUser" + rule +
                       "init.error=InitDLL" + rule + "free=done\n");
  // The session opened on the right thread, and only once.
  EXPECT_EQ(Count(fresh.PathName(), "select count(*) from compdescr"), 2);
}

// The record keeps the password for the login library until FreeDLL, and not
// after it: no freed session leaves it in the module's memory.
TEST_F(ModuleSession, PasswordFieldOfTheRecordIsZeroAfterFreeDLL) {
  FreshDatabase fresh;
  for (const char* result : {"1", "0"}) {
    SCOPED_TRACE(result);
    auto r = Probe({"hold-login", "init", "", "SYSDBA", "s3cr3t-pw", "record-password", "free",
                    "record-password"},
                   {{"FAKE_LOGIN_SERVER", fresh.PathName()}, {"FAKE_LOGIN_RESULT", result}});
    EXPECT_EQ(r.Out, "hold-login=done\ninit=" + std::string(result) +
                         "\nrecord.password=s3cr3t-pw\nfree=done\nrecord.password=zero\n")
        << r.Err;
  }
}

// The module gives the embedded engine a lock folder of the user's own, and
// only then: a host that had one, or connects to a server, keeps its
// environment as it was.
TEST_F(ModuleSession, LockFolderVariableIsSetOnlyForAnEmbeddedDatabaseWithoutOne) {
  FreshDatabase fresh;
  const std::string runtime = dir_.File("runtime");
  std::filesystem::create_directories(runtime);
  struct Case {
    const char* what;
    std::string server;
    std::optional<std::string> hostValue;
    std::string after;
  } cases[] = {
      {"embedded", fresh.PathName(), std::nullopt, runtime + "/orgtree/firebird"},
      {"embedded, the host's own", fresh.PathName(), dir_.File("own-lock"), dir_.File("own-lock")},
      {"server", "localhost/1:/nowhere.fdb", std::nullopt, "<unset>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = Probe({"init", "", "SYSDBA", "", "env", "FIREBIRD_LOCK", "free"},
                   {{"FAKE_LOGIN_SERVER", c.server},
                    {"FIREBIRD_LOCK", c.hostValue},
                    {"XDG_RUNTIME_DIR", runtime}});
    EXPECT_NE(r.Out.find("\nenv.FIREBIRD_LOCK=" + c.after + "\nfree=done\n"), std::string::npos)
        << r.Out;
  }
}

// The fault: this one message of the module was English among the Bulgarian
// ones, and outside the catalogue.
TEST_F(ModuleSession, EditorOutsideASessionIsRefusedInTheUsersLanguage) {
  struct Case {
    std::optional<std::string> language;
    std::string text;
  } cases[] = {{std::nullopt, Utf8ToWin1251("Редакторът се отваря само в отворена сесия")},
               {"en", "The editor needs an open session"}};
  for (const Case& c : cases) {
    auto r = Probe({"init", "", "SYSDBA", "", "editor", "1", "free"},
                   {{"FAKE_LOGIN_RESULT", "0"}, {"LC_ALL", "C.UTF-8"}, {"LANGUAGE", c.language}});
    EXPECT_EQ(r.Out, "init=0\neditor.error=" + c.text + "\nfree=done\n") << r.Err;
  }
}

class ModuleOnServer : public ModuleSession {
 protected:
  void SetUp() override { CreateOrgDatabase(path_); }
  // Gives SYSDBA a new password through the server.
  void SetSysdbaPassword(const std::string& password) {
    Database db;
    db.Attach(server_.ConnectionString(path_), "SYSDBA", server_.SysdbaPassword());
    Query q(db);
    q.SetSQL("alter user SYSDBA password '" + password + "'");
    q.ExecSQL();
  }
  testing::LoopbackServer server_;
  TempDir dbDir_;
  std::string path_ = dbDir_.File("served.fdb");
};

TEST_F(ModuleOnServer, WrongPasswordRaisesTheConnectionErrorWithoutThePassword) {
  std::string conn = server_.ConnectionString(path_);
  auto r = Probe({"init", "", "SYSDBA", "Wrong5pw", "free"}, {{"FAKE_LOGIN_SERVER", conn}});
  std::string prefix = "init.error=DataBase Connection Error: (" + conn + ")\\r";
  ASSERT_EQ(r.Out.rfind(prefix, 0), 0u) << r.Out;
  EXPECT_NE(r.Out.find("password", prefix.size()), std::string::npos) << r.Out;
  EXPECT_EQ(r.Out.find("Wrong5pw"), std::string::npos);
  EXPECT_EQ(r.Err.find("Wrong5pw"), std::string::npos);
}

TEST_F(ModuleOnServer, RightPasswordCutToFiftyOpensTheSession) {
  std::string password(50, 'k');
  SetSysdbaPassword(password);
  // The record holds the first 50 characters, which are the real password.
  std::string conn = server_.ConnectionString(path_);
  auto r = Probe(
      {"init", "", "SYSDBA", password + "EXTRA", "free", "init", "", "SYSDBA", password, "free"},
      {{"FAKE_LOGIN_SERVER", conn}});
  EXPECT_EQ(r.Out, "init=1\nfree=done\ninit=1\nfree=done\n") << r.Err;

  // Both sessions registered the workstation, in the description's format.
  Database db;
  db.Attach(conn, "SYSDBA", password);
  Query q(db);
  q.SetSQL("select cd_id, cd_str from compdescr order by cd_id");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 3);
  EXPECT_EQ(q.FieldByName("cd_str").AsString(), "Wepu");
  for (q.Next(); !q.Eof(); q.Next()) {
    EXPECT_TRUE(std::regex_match(q.FieldByName("cd_str").AsString(),
                                 std::regex(".* :MAC=([0-9a-f]{2}(-[0-9a-f]{2}){5})?;IP=[0-9.]*;"
                                            "WL:.*;Vol=.*;Host=.*")))
        << q.FieldByName("cd_str").AsString();
  }
}

}  // namespace
}  // namespace orgtree
