// The session's database connection and its after-connect step, on real
// databases with the embedded engine; the session itself through the
// reference login library.
#include "data/connection.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/fresh_database.h"
#include "common/loopback_server.h"
#include "common/scripted_dialogs.h"
#include "common/temp_dir.h"
#include "data/db_man.h"
#include "data/query.h"
#include "module/module_error.h"
#include "module/session.h"
#include "schema/schema.h"
#include "support/text.h"

namespace orgtree {
namespace {

namespace fs = std::filesystem;
using testing::FreshDatabase;
using testing::LoopbackServer;
using testing::ScopedScriptedDialogs;
using testing::TempDir;

// Sets or removes one environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string ErrorPrefix(const std::string& server) {
  return "DataBase Connection Error: (" + server + ")\r";
}

void Exec(const std::string& path, const std::string& sql) {
  Database db;
  db.Attach(path, "SYSDBA", "");
  Query q(db);
  q.SetSQL(sql);
  q.ExecSQL();
}

// The rows of COMPDESCR apart from the session's own registration, as
// "id text".
std::vector<std::string> OtherDescriptions(TDM& dm) {
  EXPECT_TRUE(RunStatement(dm.WQ,
                           "select cd_id, cd_str from compdescr where cd_id <> " +
                               std::to_string(dm.WorkstationId) + " order by cd_id",
                           false));
  std::vector<std::string> rows;
  for (; !dm.WQ.Eof(); dm.WQ.Next()) {
    rows.push_back(dm.WQ.Fields(0).AsString() + " " + dm.WQ.Fields(1).AsString());
  }
  return rows;
}

TEST(ConnectDatabase, PlaceholderRowOnlyInAnEmptyDescriptionTable) {
  struct Case {
    const char* what;
    std::vector<std::string> setup;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"empty table", {}, {"1 Wepu"}},
      {"table holding a row of its own",
       {"insert into compdescr (cd_id, cd_str) values (7, \"other\")"},
       {"7 other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshDatabase fresh;
    for (const std::string& sql : c.setup) Exec(fresh.PathName(), sql);
    ScopedScriptedDialogs dialogs;  // no message expected
    TDM dm;
    std::string error = "left from before";

    ConnectDatabase(dm, "SYSDBA", "", fresh.PathName(), error);

    EXPECT_EQ(error, "");
    ASSERT_TRUE(dm.db_data.Connected());
    ASSERT_NE(dm.DBMan, nullptr);
    EXPECT_GT(dm.WorkstationId, 1);
    EXPECT_EQ(OtherDescriptions(dm), c.rows);
  }
}

TEST(ConnectDatabase, ParametersInOrderAndEmptyValuesRemoveTheirEntries) {
  FreshDatabase fresh;
  TempDir config;  // no login.conf: the default database comes from the environment
  ScopedEnv configHome("XDG_CONFIG_HOME", config.Path().string());
  ScopedEnv defaultDatabase("ORGTREE_DATABASE", fresh.PathName());
  ScopedScriptedDialogs dialogs;
  TDM dm;
  // Values a component carried from its design are replaced or removed.
  dm.db_data.Params().Set("PASSWORD", "from the design");
  dm.db_data.Params().Set("SERVER NAME", "design:/old.gdb");
  std::string error;

  ConnectDatabase(dm, "SYSDBA", "", "", error);

  EXPECT_EQ(error, "");
  EXPECT_TRUE(dm.db_data.Connected());
  using Items = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(
      dm.db_data.Params().Items(),
      (Items{{"USER NAME", "SYSDBA"}, {"BLOBS TO CACHE", "60000"}, {"LANGDRIVER", "ancyrr"}}));
  // The configured default was the database connected to: it now has its
  // placeholder row.
  Database check;
  check.Attach(fresh.PathName(), "SYSDBA", "");
  Query q(check);
  q.SetSQL("select count(*) from compdescr where cd_id = 1 and cd_str = \"Wepu\"");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 1);
}

TEST(ConnectDatabase, UnreachableServerGivesTheConnectionErrorText) {
  const std::string server = "127.0.0.1/1:/db/base.gdb";  // nothing listens on port 1
  const std::string password = "Secret-9pw";
  ScopedScriptedDialogs dialogs;
  TDM dm;
  std::string error;

  ConnectDatabase(dm, "SYSDBA", password, server, error);

  ASSERT_TRUE(error.starts_with(ErrorPrefix(server))) << error;
  EXPECT_NE(error.find("127.0.0.1", ErrorPrefix(server).size()), std::string::npos) << error;
  EXPECT_EQ(error.find(password), std::string::npos);
  EXPECT_FALSE(dm.db_data.Connected());
  EXPECT_EQ(dm.DBMan, nullptr);
  EXPECT_EQ(dm.WorkstationId, 0);
}

TEST(ConnectDatabase, FailedAfterConnectStepIsAConnectionErrorOnAnOpenConnection) {
  TempDir dir;
  const std::string bare = dir.File("bare.fdb");  // no tables at all
  Database::Create(bare, "SYSDBA", "", false);
  ScopedScriptedDialogs dialogs;
  TDM dm;
  std::string error;

  ConnectDatabase(dm, "SYSDBA", "", bare, error);

  // The failed count is dropped by RunStatement; reading its column raises.
  EXPECT_EQ(error, ErrorPrefix(bare) + "Cannot perform this operation on a closed dataset");
  EXPECT_TRUE(dm.db_data.Connected());
  EXPECT_EQ(dm.DBMan, nullptr);
  EXPECT_EQ(dm.WorkstationId, 0);
}

// Regression: the after-connect step that a reconnection through the manager
// runs replaced, and so destroyed, the manager while it was connecting.
TEST(ConnectDatabase, ReconnectionThroughTheManagerKeepsIt) {
  FreshDatabase fresh;
  ScopedScriptedDialogs dialogs;
  TDM dm;
  std::string error;
  ConnectDatabase(dm, "SYSDBA", "", fresh.PathName(), error);
  ASSERT_EQ(error, "");
  tBDEMan* manager = dm.DBMan.get();
  const int firstId = dm.WorkstationId;

  manager->CloseDB();
  EXPECT_FALSE(dm.db_data.Connected());
  EXPECT_TRUE(manager->OpenDB());

  EXPECT_EQ(dm.DBMan.get(), manager);
  EXPECT_TRUE(dm.db_data.Connected());
  EXPECT_GT(dm.WorkstationId, firstId);  // the step ran again and registered anew
  std::vector<std::string> rows = OtherDescriptions(dm);
  ASSERT_EQ(rows.size(), 2u) << "one placeholder and the first registration";
  EXPECT_EQ(rows[0], "1 Wepu");
  EXPECT_TRUE(rows[1].starts_with(std::to_string(firstId) + " ")) << rows[1];
  EXPECT_TRUE(manager->ExecSql("wq", "update compdescr set cd_str = cd_str where cd_id = 1"))
      << manager->LastError;
}

// The session through the reference login library (libVekLogin.so of the
// build, which accepts what the database accepts).
int FirstInteger(Database& db, const std::string& sql) {
  Query q(db);
  q.SetSQL(sql);
  q.Open();
  return q.Fields(0).AsInteger();
}

// The embedded engine takes a database's settings from the attachment that
// opens it: the hierarchy's page cache, and deleted rows collected by the
// statement that meets them, not by the engine's collector thread.
TEST(DatabaseAttach, EmbeddedEngineOpensTheDatabaseWithTheHierarchysSettings) {
  FreshDatabase fresh;
  Database db;
  fresh.Connect(db);
  EXPECT_EQ(FirstInteger(db, "select MON$PAGE_BUFFERS from MON$DATABASE"), kEmbeddedCachePages);

  constexpr int kRows = 300;
  db.StartTransaction();
  Query insert(db);
  insert.SetSQL("insert into IGROUP (IG_ID, IG_KEY) values (:id, :key)");
  for (int id = 1; id <= kRows; ++id) {
    insert.ParamByName("id").SetInteger(id);
    insert.ParamByName("key").SetString("###" + std::to_string(id));
    insert.ExecSQL();
  }
  db.Commit();
  Query q(db);
  q.SetSQL("delete from IGROUP");
  q.ExecSQL();
  const std::string expunged =
      "select sum(R.MON$RECORD_EXPUNGES) from MON$ATTACHMENTS A join MON$RECORD_STATS R "
      "on R.MON$STAT_ID = A.MON$STAT_ID where A.MON$ATTACHMENT_ID = current_connection";
  const int before = FirstInteger(db, expunged);
  EXPECT_EQ(FirstInteger(db, "select count(*) from IGROUP"), 0);
  EXPECT_EQ(FirstInteger(db, expunged) - before, kRows);
  EXPECT_EQ(FirstInteger(db,
                         "select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 1 "
                         "and MON$USER = 'Garbage Collector'"),
            0);
}

TEST(Session, FreeDllFreesTheDataModuleAfterAnOpenSessionAndAfterAFailedAfterConnectStep) {
  FreshDatabase fresh;
  TempDir dir;
  const std::string bare = dir.File("bare.fdb");
  Database::Create(bare, "SYSDBA", "", false);
  struct Case {
    const char* what;
    std::string server;
    bool opens;
  };
  const std::vector<Case> cases = {{"schema database", fresh.PathName(), true},
                                   {"database without the tables", bare, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.opens) {
      EXPECT_TRUE(OpenSession(0, c.server.c_str(), "SYSDBA", ""));
    } else {
      try {
        OpenSession(0, c.server.c_str(), "SYSDBA", "");
        ADD_FAILURE() << "the session opened";
      } catch (const ModuleError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(ErrorPrefix(c.server))) << e.what();
      }
    }
    ASSERT_NE(DM, nullptr);
    EXPECT_TRUE(DM->db_data.Connected()) << "the connection stays open until FreeDLL";
    EXPECT_EQ(DM->DBMan != nullptr, c.opens);

    CloseSession();

    EXPECT_EQ(DM, nullptr);
    EXPECT_EQ(HostWindow(), 0u);
  }
}

// ---- Cyrillic credentials and folders, on a real server ---------------------

std::string W(const std::string& utf8) { return Utf8ToWin1251(utf8); }

// A user of the server, as the administrator typed it (UTF-8).
struct Login {
  const char* what;
  std::string user;
  std::string password;
};

const std::vector<Login>& Logins() {
  static const std::vector<Login> logins = {
      {"Latin name, Cyrillic password", "ORGCYR", "Кирилица9"},
      {"Cyrillic name and password", "Иван", "Парола1"},
      {"Cyrillic name, password with quotes", "Петрова", "Тайна \"7\" 'ъ'"},
  };
  return logins;
}

// One server for the suite, its users made over a UTF-8 connection, and a
// schema database in a folder with a Cyrillic name.
class CyrillicConnection : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<LoopbackServer>();
    for (const Login& login : Logins()) server_->CreateUtf8User(login.user, login.password);
    folder_ = std::make_unique<TempDir>();
    fs::create_directories(DatabasePath().parent_path());
    CreateOrgDatabase(DatabasePath().string());
  }
  static void TearDownTestSuite() {
    server_.reset();
    folder_.reset();
  }
  // The file as the file system spells it (UTF-8).
  static fs::path DatabasePath() { return folder_->Path() / "Отдел Личен състав" / "база.fdb"; }
  static std::string Served() { return server_->ConnectionString(DatabasePath().string()); }

  static std::unique_ptr<LoopbackServer> server_;
  static std::unique_ptr<TempDir> folder_;
};

std::unique_ptr<LoopbackServer> CyrillicConnection::server_;
std::unique_ptr<TempDir> CyrillicConnection::folder_;

std::string CurrentUser(Database& db) {
  Query q(db);
  q.SetSQL("select current_user from rdb$database");
  q.Open();
  return q.Fields(0).AsString();
}

// Regression: the credentials went to Firebird in Windows-1251, which it
// refuses ("Bad international character in tag isc_dpb_password"), so a
// Cyrillic password or user name could never log in.
TEST_F(CyrillicConnection, CyrillicUsersAndPasswordsAttachThroughTheServer) {
  for (const Login& login : Logins()) {
    SCOPED_TRACE(login.what);
    Database db;
    try {
      db.Attach(Served(), W(login.user), W(login.password));
    } catch (const DbError& e) {
      ADD_FAILURE() << Win1251ToUtf8(e.what());
      continue;
    }
    EXPECT_EQ(CurrentUser(db), W(login.user));
  }
}

// A wrong password is refused as a wrong password, not as a text Firebird
// cannot read.
TEST_F(CyrillicConnection, WrongCyrillicPasswordIsRefusedAsALogin) {
  const std::vector<Login> wrong = {{"one letter differs", "ORGCYR", "Кирилица8"},
                                    {"unknown user", "Непознат", "Кирилица9"}};
  for (const Login& login : wrong) {
    SCOPED_TRACE(login.what);
    Database db;
    try {
      db.Attach(Served(), W(login.user), W(login.password));
      ADD_FAILURE() << "attached";
    } catch (const DbError& e) {
      EXPECT_EQ(e.GdsCode, isc_login) << Win1251ToUtf8(e.what());
    }
  }
}

// Regression: the module gave the login record's Windows-1251 server name to
// Firebird as it was, so a database in a Cyrillic folder was never found.
TEST_F(CyrillicConnection, SessionConnectionWithTheLoginRecordsTexts) {
  for (const Login& login : Logins()) {
    SCOPED_TRACE(login.what);
    ScopedScriptedDialogs dialogs;  // no message expected
    TDM dm;
    std::string error;
    ConnectDatabase(dm, W(login.user), W(login.password), W(Served()), error);
    EXPECT_EQ(error, "") << Win1251ToUtf8(error);
    ASSERT_TRUE(dm.db_data.Connected());
    EXPECT_GT(dm.WorkstationId, 0);
    EXPECT_EQ(CurrentUser(dm.db_data), W(login.user));
  }
}

TEST_F(CyrillicConnection, CyrillicFolderOpensEmbeddedAndThroughTheServer) {
  TempDir dir;
  const fs::path made = dir.Path() / "Архив" / "нова база.fdb";
  fs::create_directories(made.parent_path());
  Database::Create(made.string(), "SYSDBA", "", false);
  // The file carries the name as the file system spells it.
  EXPECT_TRUE(fs::exists(made));
  EXPECT_EQ(std::distance(fs::directory_iterator(made.parent_path()), fs::directory_iterator()), 1);
  const std::vector<std::pair<const char*, std::string>> servers = {
      {"embedded", made.string()},
      {"through the server", server_->ConnectionString(made.string())}};
  for (const auto& [what, server] : servers) {
    SCOPED_TRACE(what);
    Database db;
    db.Attach(server, "SYSDBA", IsEmbeddedServerName(server) ? "" : server_->SysdbaPassword());
    EXPECT_EQ(CurrentUser(db), "SYSDBA");
  }
}

// The module's whole session: the reference login library checks the
// credentials, then the module connects with the login record's texts.
TEST_F(CyrillicConnection, ModuleSessionWithACyrillicPassword) {
  for (const Login& login : Logins()) {
    SCOPED_TRACE(login.what);
    const std::string server = W(Served()), user = W(login.user), password = W(login.password);
    bool opened = false;
    try {
      opened = OpenSession(0, server.c_str(), user.c_str(), password.c_str());
    } catch (const ModuleError& e) {
      ADD_FAILURE() << Win1251ToUtf8(e.what());
    }
    EXPECT_TRUE(opened);
    if (opened) {
      EXPECT_EQ(CurrentUser(DM->db_data), user);
    }
    CloseSession();
  }
}

}  // namespace
}  // namespace orgtree
