// The database server goes away under an open session: every command that
// needs it says so in plain words, tells apart a lost connection from a
// refusal by Firebird's codes, and keeps the work in the tree for a later
// save.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "common/editor_session.h"
#include "common/loopback_server.h"
#include "common/scripted_dialogs.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "editor/core/db_failure_text.h"
#include "editor/core/drag_drop.h"
#include "editor/core/tree_commands.h"
#include "editor/import/user_import.h"
#include "support/messages.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::EditorSession;
using testing::LoopbackServer;
using testing::ScopedScriptedDialogs;

std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

const std::string kLost = W("Връзката с базата данни е прекъсната");

// The loss is told by Firebird's code: a text that reads like one (in any
// language the server speaks) decides nothing.
TEST(DbFailureMessage, NamesWhatFailedTheLossAndFirebirdsText) {
  struct Case {
    std::intptr_t gds;
    const char* text;
    bool lost;
  };
  const Case cases[] = {
      {335544726, "Error reading data from the connection.", true},  // isc_net_read_err
      {335544727, "Error writing data to the connection.", true},    // isc_net_write_err
      {335544721, "Unable to complete network request", true},       // isc_network_error
      {335544528, "database shutdown", true},                        // isc_shutdown
      {335544856, "connection shutdown", true},                      // isc_att_shutdown
      {gds::UniqueKey, "Error reading data from the connection.", false},
      {gds::StringTruncation, "string right truncation", false},
      {0, "Cannot perform this operation on a closed dataset", false},
  };
  const std::string what = W("Видът на отдела не е променен.");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gds);
    const DbError e(c.text, -902, c.gds);
    EXPECT_EQ(IsConnectionLost(e), c.lost);
    const std::string tail = "\r" + SError + " : " + c.text;
    const std::string message = DbFailureMessage(what, e);
    EXPECT_EQ(message.rfind(what + "\r", 0), 0u) << Win1251ToUtf8(message);
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
    EXPECT_EQ(message.find(kLost) == what.size() + 1, c.lost) << Win1251ToUtf8(message);
  }
}

// A session whose data module reaches its fresh database through a loopback
// server, which the test stops while the session is open.
class LostServerTest : public ::testing::Test {
 protected:
  LostServerTest()
      : server_(std::make_unique<LoopbackServer>()),
        s_([this](const testing::FreshDatabase& fresh, Database& db) {
          db.Params().Set("USER NAME", "SYSDBA");
          db.Params().Set("PASSWORD", server_->SysdbaPassword());
          db.Params().Set("SERVER NAME", server_->ConnectionString(fresh.PathName()));
          db.Params().Set("LANGDRIVER", "ancyrr");
          db.Connect();
        }) {
    s_.AddDepartment(10, W("Продажби"));
    s_.AddDepartment(12, W("Счетоводство"));
    s_.AddUser(1, W("Потребител 1"), 10);
    root_ = s_.AddRoot(W("Организация"));
    sales_ = s_.Dept(root_, 10, W("Продажби"));
    user_ = s_.User(sales_, 1, W("Потребител 1"), 10);
    books_ = s_.Dept(root_, 12, W("Счетоводство"));
    s_.Lists().Open();
    s_.H().FModified = false;
  }

  void StopServer() { server_.reset(); }

  // A column of the database file, read with the embedded engine once the
  // server is gone.
  std::string StoredText(const std::string& sql) {
    Database db;
    db.Params().Set("USER NAME", "SYSDBA");
    db.Params().Set("SERVER NAME", s_.Fresh().PathName());
    db.Params().Set("LANGDRIVER", "ancyrr");
    db.Connect();
    Query q(db);
    q.SetSQL(sql);
    q.Open();
    return q.IsEmpty() ? std::string() : q.Fields(0).AsString();
  }

  std::unique_ptr<LoopbackServer> server_;
  EditorSession s_;
  TreeNode *root_ = nullptr, *sales_ = nullptr, *user_ = nullptr, *books_ = nullptr;
};

// What Firebird 3's client reports once the server is gone, for a statement
// executed and for one opened (isc_net_read_err, then isc_net_write_err):
// codes that IsConnectionLost knows. A
// refusal by a live server is not mistaken for a loss.
TEST_F(LostServerTest, LossIsToldApartByFirebirdsCode) {
  std::optional<DbError> refused;
  EXPECT_FALSE(RunStatement(s_.Data().WQ, "update nowhere set x = 1", true, &refused));
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(IsConnectionLost(*refused)) << refused->GdsCode << " " << refused->what();

  StopServer();
  const char* statements[] = {"update destination_nom set dest_type = 1 where dest_id = 10",
                              "select * from destination_nom"};
  for (const char* sql : statements) {
    std::optional<DbError> error;
    EXPECT_FALSE(RunStatement(s_.Data().WQ, sql, sql[0] == 'u', &error));
    ASSERT_TRUE(error.has_value()) << sql;
    EXPECT_TRUE(IsConnectionLost(*error)) << sql << ": gds " << error->GdsCode << " sqlcode "
                                          << error->SqlCode << " " << error->what();
  }
}

// Guards against a lost server leaving the user table imported and the
// tree unsaved: the import is one transaction, so the loss in the middle of
// its rows writes nothing, leaves the window's tree as it was and says why.
TEST_F(LostServerTest, ImportCutOffByTheLossWritesNothing) {
  ImportSource source;
  for (int i = 2; i <= 40; ++i) {
    s_.AddUser(i, W("Потребител ") + std::to_string(i), 10);
    source.Lines.push_back(
        {i, {"", W("Потребител ") + std::to_string(i), "", W("Район"), "", W("Нов отдел"), "P"}});
  }
  s_.Lists().Open();
  const std::string tree = testing::Outline(root_);
  std::vector<ImportFile> files;
  files.push_back({"", std::move(source)});
  ImportProgress progress;
  progress.Step = [&](int done) {
    if (done == 20) StopServer();
  };
  ScopedScriptedDialogs dialogs;
  const ImportReport r = RunImport(s_.Parts(), files, {"", false}, progress);
  EXPECT_NE(r.Failure.find(W("връзката с базата данни е прекъсната")), std::string::npos)
      << Win1251ToUtf8(r.Failure);
  EXPECT_EQ(testing::Outline(s_.H().TV.First()), tree);
  EXPECT_FALSE(s_.H().FModified);
  EXPECT_EQ(StoredText("select count(*) from destination_nom"), "2");
  EXPECT_EQ(StoredText("select count(*) from subdev"), "0");
  EXPECT_EQ(StoredText("select count(*) from resolutors_nom where res_post is not null"), "0");
  EXPECT_EQ(StoredText("select count(*) from actlog"), "0");
  EXPECT_TRUE(dialogs->Shown().empty());
}

// A list fetched as needed that loses its server part-way: the fetch
// raises the loss, the rows fetched before it stay, and no more are asked for.
TEST_F(LostServerTest, ListFetchedAsNeededKeepsItsRowsWhenTheServerGoes) {
  // More than the client buffers ahead of the list.
  s_.Exec(
      "insert into resolutors_nom (res_id, res_txt, res_group, res_state) "
      "with recursive n (i) as (select 0 from rdb$database union all "
      "select i + 1 from n where i < 149) "
      "select 2 + a.i * 150 + b.i, 'user ' || (a.i * 150 + b.i), 10, 'T' from n a cross join n b");
  Query& users = s_.Lists().users;
  users.Close();
  users.SetFetchMode(FetchMode::AsNeeded);
  users.Open();
  ASSERT_TRUE(users.CanFetchMore());
  const int fetched = users.RecordCount();
  StopServer();
  try {
    users.FetchAllRows();
    ADD_FAILURE() << "the fetch went on without its server";
  } catch (const DbError& e) {
    EXPECT_TRUE(IsConnectionLost(e)) << e.GdsCode << " " << e.what();
  }
  // What came before the loss (the client reads ahead) stays; no more comes.
  EXPECT_FALSE(users.CanFetchMore());
  const int kept = users.RecordCount();
  EXPECT_GE(kept, fetched);
  EXPECT_LT(kept, 150 * 150 + 1);
  EXPECT_EQ(users.FetchMore(kFetchPageRows), 0);
  users.Next();
  for (int i = 1; i < kept && !users.Eof(); ++i) users.Next();
  EXPECT_EQ(users.RecordCount(), kept);
}

// Each command that needs the database, run after the server stopped: one
// message that names what failed, says the connection is lost and ends with
// Firebird's text; the tree keeps what the command had done before it
// needed the server, and a removal is marked for the next save.
enum class Command { Rename, NewDepartment, DepartmentType, DeleteUser, DeleteBranch, PlaceUser };

struct LostCase {
  const char* name;
  Command command;
  const char* whatFailed;  // the message's first line (UTF-8)
  bool treeChanged;        // nodes are gone, and FModified says so
};

class LostServerCommandTest : public LostServerTest,
                              public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostServerCommandTest, SaysTheConnectionIsLostAndKeepsTheWork) {
  const LostCase& c = GetParam();
  s_.Select(c.command == Command::DeleteUser     ? user_
            : c.command == Command::DeleteBranch ? sales_
                                                 : books_);
  const std::string before = testing::Outline(root_);
  StopServer();
  ScopedScriptedDialogs dialogs;
  if (c.command == Command::Rename) dialogs->ExpectInput(W("Финанси"));
  if (c.command == Command::NewDepartment) dialogs->ExpectInput(W("Доставки"));
  if (c.command == Command::DeleteBranch) dialogs->ExpectChoice(0);    // users inactive too
  if (c.command == Command::DeleteUser) dialogs->ExpectConfirm(true);  // the user inactive
  dialogs->ExpectMessage();
  TreeCommands cmd(s_.Parts());
  switch (c.command) {
    case Command::Rename:
      cmd.RenameSelected();
      break;
    case Command::NewDepartment:
      cmd.AddDepartmentByName();
      break;
    case Command::DepartmentType:
      cmd.SetDepartmentType(2);
      break;
    case Command::DeleteUser:
    case Command::DeleteBranch:
      cmd.DeleteSelected();
      break;
    case Command::PlaceUser:
      DragDrop(s_.Parts()).PlaceUser(1, W("Потребител 1"));
      break;
  }
  ASSERT_EQ(dialogs->Pending(), 0u);
  const std::string message = dialogs->Texts().back();
  const std::string readable = Win1251ToUtf8(message);
  EXPECT_EQ(message.rfind(W(c.whatFailed) + "\r" + kLost, 0), 0u) << readable;
  EXPECT_NE(message.find("\r" + SError + " : Error "), std::string::npos) << readable;
  EXPECT_EQ(s_.H().FModified, c.treeChanged);
  EXPECT_EQ(testing::Outline(root_) != before, c.treeChanged) << testing::Outline(root_);
  EXPECT_EQ(StoredText("select dest_txt from destination_nom where dest_id = 12"),
            W("Счетоводство"));
  EXPECT_EQ(StoredText("select res_state from resolutors_nom where res_id = 1"), "T");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LostServerCommandTest,
    ::testing::Values(
        LostCase{"Rename", Command::Rename,
                 "Името на отдела не е променено; дървото е оставено както беше.", false},
        LostCase{"NewDepartment", Command::NewDepartment,
                 "Отделът не е потърсен в базата данни; нищо не е добавено.", false},
        LostCase{"DepartmentType", Command::DepartmentType, "Видът на отдела не е променен.",
                 false},
        LostCase{"DeleteUser", Command::DeleteUser,
                 "Потребителят не е направен неактивен; възелът е премахнат от дървото.", true},
        // The change flag used to be set only after the users' statement and
        // the list's reopen, whose error then dropped the removal from the
        // next save.
        LostCase{"DeleteBranch", Command::DeleteBranch,
                 "Потребителите от клона не са направени неактивни; клонът е премахнат от "
                 "дървото.",
                 true},
        LostCase{"PlaceUser", Command::PlaceUser,
                 "Отделът на потребителя не е прочетен; потребителят не е добавен.", false}),
    [](const ::testing::TestParamInfo<LostCase>& info) { return info.param.name; });

}  // namespace
}  // namespace orgtree
