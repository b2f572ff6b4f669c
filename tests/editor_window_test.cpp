// The real window keeping its place and its work: the lists stay where the
// administrator left them when a command reopens them, and a server lost
// under the open window is told in plain words while the window stays
// usable for closing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QTabBar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/fresh_database.h"
#include "common/loopback_server.h"
#include "common/scripted_dialogs.h"
#include "common/table_rows.h"
#include "data/data_module.h"
#include "data/db_man.h"
#include "editor/ui/list_models.h"
#include "editor/ui/treeset.h"
#include "support/messages.h"
#include "support/text.h"
#include "ui_treeset.h"

namespace orgtree {
namespace {

using testing::ScopedScriptedDialogs;

std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

const std::string kLost = W("Връзката с базата данни е прекъсната");

// Two departments with their users and a stored tree that holds each of
// them, on a database reached by connect.
class WindowTest : public ::testing::Test {
 protected:
  void Open(const std::function<void(Database&)>& connect) {
    connect(dm_.db_data);
    dm_.DBMan = std::make_unique<tBDEMan>(dm_.db_data);
    Database& db = dm_.db_data;
    testing::InsertDepartment(db, 10, W("Счетоводство"));
    testing::InsertDepartment(db, 20, W("Администрация"));
    const char* names[] = {"Иван Петров", "Мария Иванова", "Георги Георгиев", "", "Ана Стоянова"};
    const int groups[] = {10, 10, 20, 0, 20};
    for (int id : {1, 2, 3, 5}) testing::InsertUser(db, {id, W(names[id - 1]), groups[id - 1]});
    const char* rows[] = {
        "(101, '###', 0, 0, 'G', 'Org', 0)",   "(102, '####', 0, 20, 'G', 'Adm', 1)",
        "(103, '#####', 3, 20, 'R', 'U3', 2)", "(104, '###&', 0, 10, 'G', 'Acc', 1)",
        "(105, '###&#', 1, 10, 'R', 'U1', 2)", "(106, '###&&', 2, 10, 'R', 'U2', 2)",
    };
    for (const char* row : rows)
      testing::ExecSql(db, std::string("insert into igroup (ig_id, ig_key, ig_resid, ig_destid, "
                                       "ig_type, ig_coment, ig_depth) values ") +
                               row);
    w_ = std::make_unique<TtreeSet_f>(dm_);
    w_->show();
    QApplication::processEvents();
  }
  void OpenEmbedded() {
    Open([this](Database& db) { fresh_.Connect(db); });
  }

  TreeNode* Node(const char* caption) { return FindNodeByText(w_->H().TV, caption); }
  QStringList Shown(const QListView& view) {
    QStringList texts;
    for (int i = 0; i < view.model()->rowCount(); ++i)
      texts << view.model()->index(i, 0).data().toString();
    return texts;
  }
  // The user the list shows as current, by its text in the view (UTF-8).
  std::string CurrentUser() {
    return w_->ui().dblResols->currentIndex().data().toString().toStdString();
  }

  testing::FreshDatabase fresh_;
  TDM dm_;
  ScopedScriptedDialogs dialogs_;
  std::unique_ptr<TtreeSet_f> w_;  // goes before the data module
};

// The user list used to jump to its first user after every reopen, so each
// placement or deletion lost the administrator's place in a long list.
TEST_F(WindowTest, UserListKeepsItsUserAcrossReopens) {
  OpenEmbedded();
  w_->PositionOnUser(3);  // by name: Ана, Георги, Иван, Мария
  ASSERT_EQ(CurrentUser(), "Георги Георгиев");

  // Another user made inactive by a delete: the list stays on its user.
  dialogs_->ExpectConfirm(true);  // the user becomes inactive
  w_->H().TV.SetSelected(Node("U1"));
  w_->Popup().Delete_MI->trigger();
  EXPECT_EQ(Shown(*w_->ui().dblResols),
            QStringList({U("Ана Стоянова"), U("Георги Георгиев"), U("Мария Иванова")}));
  EXPECT_EQ(CurrentUser(), "Георги Георгиев");
  EXPECT_EQ(w_->UsersListModel().keyValue(), 3);

  // A user placed from the list: the list stays on that user.
  w_->UsersListModel().setKeyValue(2);
  w_->H().TV.SetSelected(Node("Adm"));
  w_->Res_DBLCBDblClick();
  EXPECT_EQ(CurrentUser(), "Мария Иванова");

  // The current user itself made inactive: the row at its place.
  w_->UsersListModel().setKeyValue(3);
  dialogs_->ExpectConfirm(true);
  w_->H().TV.SetSelected(Node("U3"));
  w_->Popup().Delete_MI->trigger();
  EXPECT_EQ(Shown(*w_->ui().dblResols), QStringList({U("Ана Стоянова"), U("Мария Иванова")}));
  EXPECT_EQ(CurrentUser(), "Мария Иванова");
  EXPECT_EQ(dialogs_->Shown().size(), 2u);  // the two questions of the deletes
}

// A department made inactive by a delete used to stay in the list of active
// departments until something else reopened it.
TEST_F(WindowTest, DeactivatedDepartmentLeavesTheListAtOnce) {
  OpenEmbedded();
  QListView& dest = *w_->ui().dblDest;
  ASSERT_EQ(Shown(dest), QStringList({U("Администрация"), U("Счетоводство")}));
  w_->Lists().LocateDest(20);
  dialogs_->ExpectChoice(1);  // the users stay active
  w_->H().TV.SetSelected(Node("Acc"));
  w_->Popup().Delete_MI->trigger();
  EXPECT_EQ(Shown(dest), QStringList({U("Администрация")}));
  EXPECT_EQ(w_->DestListModel().keyValue(), 20);
}

// The server stops under the open window: a command and a list each say
// that the connection is lost, with Firebird's text, and the window still
// closes the ordinary way, asking about the changes it holds.
TEST_F(WindowTest, LostServerIsToldAndTheWindowStillCloses) {
  auto server = std::make_unique<testing::LoopbackServer>();
  Open([&](Database& db) {
    db.Params().Set("USER NAME", "SYSDBA");
    db.Params().Set("PASSWORD", server->SysdbaPassword());
    db.Params().Set("SERVER NAME", server->ConnectionString(fresh_.PathName()));
    db.Params().Set("LANGDRIVER", "ancyrr");
    db.Connect();
  });
  dialogs_->ExpectInput(W("Група"));
  w_->Popup().N1->trigger();  // a change that needs no server
  ASSERT_TRUE(w_->H().FModified);
  server.reset();

  dialogs_->ExpectInput(W("Финанси"));
  dialogs_->ExpectMessage();
  w_->H().TV.SetSelected(Node("Acc"));
  w_->Popup().miSetName->trigger();
  QTabBar& tabs = *w_->ui().tcPerGroup;
  dialogs_->ExpectMessage();
  tabs.setCurrentIndex(1 - tabs.currentIndex());
  ASSERT_EQ(dialogs_->Pending(), 0u);
  const std::vector<std::string> texts = dialogs_->Texts();
  ASSERT_EQ(texts.size(), 4u);
  for (const std::string& text : {texts[2], texts[3]}) {
    EXPECT_NE(text.find("\r" + kLost), std::string::npos) << Win1251ToUtf8(text);
    EXPECT_NE(text.find("\r" + SError + " : Error "), std::string::npos) << Win1251ToUtf8(text);
  }
  EXPECT_EQ(texts[2].rfind(W("Името на отдела не е променено"), 0), 0u);
  EXPECT_EQ(texts[3].rfind(W("Действието не е завършено."), 0), 0u);
  EXPECT_NE(Node("Acc"), nullptr);

  dialogs_->ExpectConfirm(true);
  w_->close();
  EXPECT_FALSE(w_->isVisible());
  EXPECT_EQ(w_->result(), QDialog::Rejected);
}

// Before, an exit after a lost server failed on the dead connection for
// ever: with the server back, the work in the window still could not be saved.
TEST_F(WindowTest, ExitAfterTheServerIsBackSavesTheWork) {
  auto server = std::make_unique<testing::LoopbackServer>();
  const std::string connection = server->ConnectionString(fresh_.PathName());
  auto connect = [&](Database& db) {
    db.Params().Set("USER NAME", "SYSDBA");
    db.Params().Set("PASSWORD", server->SysdbaPassword());
    db.Params().Set("SERVER NAME", connection);
    db.Params().Set("LANGDRIVER", "ancyrr");
    db.Connect();
  };
  Open(connect);
  dialogs_->ExpectInput(W("Група"));
  w_->Popup().N1->trigger();
  server->Stop();

  dialogs_->ExpectMessage();
  w_->ui().Exit_SB->click();
  ASSERT_EQ(dialogs_->Pending(), 0u);
  EXPECT_NE(dialogs_->Texts().back().find(kLost), std::string::npos)
      << Win1251ToUtf8(dialogs_->Texts().back());
  EXPECT_TRUE(w_->isVisible());
  EXPECT_TRUE(w_->H().FModified);

  server->Restart();
  w_->ui().Exit_SB->click();
  EXPECT_EQ(w_->result(), QDialog::Accepted);
  Database check;
  connect(check);
  Query q(check);
  q.SetSQL("select count(*) from igroup where ig_coment = :c");
  q.ParamByName("c").SetString(W("Група"));
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 1);
}

}  // namespace
}  // namespace orgtree
