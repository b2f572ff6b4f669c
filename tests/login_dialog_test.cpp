// The login dialog of a desktop start and what it remembers.
#include "login_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common/temp_dir.h"
#include "login_settings.h"

namespace orgtree {
namespace {

// Runs act on the modal dialog as soon as its own event loop runs.
void WhenShown(std::function<void(QDialog*)> act) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    timer->stop();
    timer->deleteLater();
    act(dialog);
  });
  timer->start(10);
}

host::LoginFields Fields(std::string server, std::string user, std::string language) {
  host::LoginFields fields;
  fields.Server = std::move(server);
  fields.User = std::move(user);
  fields.Language = std::move(language);
  return fields;
}

// The password is typed into a field that does not show it; Enter logs in
// with what the fields hold, and the field is empty again for the next try.
TEST(LoginDialog, PasswordIsTypedUnseenAndEnterLogsIn) {
  host::LoginDialog dialog(Fields("db.example/3050:/srv/org.fdb", "ANA", "en"));
  bool seen = false;
  WhenShown([&](QDialog* shown) {
    auto* focus = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->echoMode(), QLineEdit::Password);  // the other fields are filled
    seen = true;
    QTest::keyClicks(focus, QStringLiteral("Pass-word 1"));
    QTest::keyClick(shown, Qt::Key_Return);
  });
  const auto answer = dialog.Ask();
  ASSERT_TRUE(seen);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->Server, "db.example/3050:/srv/org.fdb");
  EXPECT_EQ(answer->User, "ANA");
  EXPECT_EQ(answer->Password.Text(), "Pass-word 1");
  EXPECT_EQ(answer->Language, "en");
  for (QLineEdit* field : dialog.findChildren<QLineEdit*>()) {
    if (field->echoMode() == QLineEdit::Password) {
      EXPECT_TRUE(field->text().isEmpty());
    }
  }

  // The next try asks again with the database and user kept; Escape cancels.
  WhenShown([](QDialog* shown) { QTest::keyClick(shown, Qt::Key_Escape); });
  EXPECT_FALSE(dialog.Ask());
}

// With nothing known the database field has the focus, and the language is
// the system's.
TEST(LoginDialog, EmptyDatabaseFieldHasTheFocus) {
  host::LoginDialog dialog(Fields("", "SYSDBA", ""));
  WhenShown([](QDialog* shown) {
    auto* focus = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(focus->text().isEmpty());
    focus->insert(QStringLiteral("/srv/Фирма.fdb"));  // QTest types ASCII only
    QTest::keyClick(shown, Qt::Key_Return);
  });
  const auto answer = dialog.Ask();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->Server, "/srv/Фирма.fdb");
  EXPECT_EQ(answer->Language, "");
  EXPECT_TRUE(answer->Password.Empty());
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The database, user and language come back in the next start; the password
// is never written.
TEST(LoginSettings, KeepTheLoginButNeverThePassword) {
  testing::TempDir config;
  setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
  EXPECT_EQ(host::RememberedLogin().Server, "");
  host::LoginFields fields = Fields("localhost/3050:/srv/Фирма.fdb", "ИВАН", "bg");
  fields.Password = SecretText(std::string("Secret-Pw-7"));
  host::RememberLogin(fields);
  const host::LoginFields back = host::RememberedLogin();
  EXPECT_EQ(back.Server, fields.Server);
  EXPECT_EQ(back.User, "ИВАН");
  EXPECT_EQ(back.Language, "bg");
  EXPECT_TRUE(back.Password.Empty());
  const std::string file = ReadAll(config.File("orgtree/orgtree.ini"));
  EXPECT_NE(file.find("[login]"), std::string::npos) << file;
  EXPECT_EQ(file.find("Secret-Pw-7"), std::string::npos) << file;
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace orgtree
