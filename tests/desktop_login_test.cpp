// The orgtree program started from a desktop: no terminal (standard input
// /dev/null), no password given, a real X server with a window manager, a
// Firebird server on the loopback, the login dialog driven by real key
// events (xdotool).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/desktop_fixture.h"
#include "common/loopback_server.h"
#include "common/temp_dir.h"

namespace orgtree {
namespace {

namespace fs = std::filesystem;
using testing::EnvChanges;
using testing::RunningProcess;
using testing::RunProcess;
using testing::TempDir;

const std::string kBuild = ORGTREE_BINARY_DIR;
constexpr const char* kLoginTitle = "Вход в orgtree";
constexpr const char* kEditorTitle = "Построяване/редактиране";
constexpr const char* kBoxTitle = "^orgtree$";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DesktopLoginTest : public testing::DesktopFixture {
 protected:
  void SetUp() override {
    if (!StartDesktop("1280x800x24")) return;
    fs::create_directories(home_.Path() / "config");
    server_ = std::make_unique<testing::LoopbackServer>();
    const auto made = RunProcess({kBuild + "/bin/orgtree-create-db", db_, "--demo", "50"});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
  }

  // The program as a desktop menu starts it: standard input /dev/null, no
  // password anywhere, Bulgarian texts.
  std::unique_ptr<RunningProcess> Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kBuild + "/bin/orgtree"};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<RunningProcess>(
        argv, EnvChanges{{"DISPLAY", x_->Display()},
                         {"HOME", home_.Path().string()},
                         {"XDG_CONFIG_HOME", (home_.Path() / "config").string()},
                         {"QT_QPA_PLATFORM", std::nullopt},
                         {"ORGTREE_PASSWORD", std::nullopt},
                         {"ORGTREE_DATABASE", std::nullopt},
                         {"LANGUAGE", std::nullopt},
                         {"LC_ALL", "C.UTF-8"}});
  }

  // Closes the editor of a session without changes; whether the program then ended well.
  bool CloseEditor(RunningProcess& program, const std::string& editor) {
    Keys(editor, {"alt+F4"});
    return program.WaitForEnd(kPatience) == 0;
  }

  TempDir home_;
  const std::string db_ = (home_.Path() / "org.fdb").string();
  std::unique_ptr<testing::LoopbackServer> server_;
};

// A wrong password gives a message box and the dialog again; the right one
// opens the editor. The next start, with no arguments at all, offers the
// server and user of the last login: the password alone opens the editor.
// The password is nowhere in the settings.
TEST_F(DesktopLoginTest, WrongPasswordThenTheRightOneOpensTheEditorAndTheLoginIsRemembered) {
  const std::string connection = server_->ConnectionString(db_);
  auto program = Start({"--database", connection, "--user", "SYSDBA"});
  std::string dialog = WaitForWindow(kLoginTitle);
  ASSERT_FALSE(dialog.empty()) << "no login dialog";
  Type(dialog, "Wrong-Pw-1");  // the password field has the focus: the others are filled
  Keys(dialog, {"Return"});
  const std::string box = WaitForWindow(kBoxTitle);
  ASSERT_FALSE(box.empty()) << "no message box for the wrong password";
  EXPECT_EQ(program->WaitForEnd(0), -1) << "the program ended on the wrong password";
  Keys(box, {"Return"});
  ASSERT_TRUE(Gone(kBoxTitle));
  dialog = WaitForWindow(kLoginTitle);
  ASSERT_FALSE(dialog.empty()) << "the dialog did not stay for another try";
  Type(dialog, server_->SysdbaPassword());
  Keys(dialog, {"Return"});
  std::string editor = WaitForWindow(kEditorTitle);
  ASSERT_FALSE(editor.empty()) << "the right password did not open the editor";
  EXPECT_TRUE(CloseEditor(*program, editor));

  const std::string settings = ReadAll(home_.Path() / "config/orgtree/orgtree.ini");
  EXPECT_NE(settings.find(connection), std::string::npos) << settings;
  EXPECT_EQ(settings.find(server_->SysdbaPassword()), std::string::npos) << settings;
  EXPECT_EQ(settings.find("Wrong-Pw-1"), std::string::npos) << settings;

  program = Start({});
  dialog = WaitForWindow(kLoginTitle);
  ASSERT_FALSE(dialog.empty()) << "no login dialog without arguments";
  Type(dialog, server_->SysdbaPassword());
  Keys(dialog, {"Return"});
  editor = WaitForWindow(kEditorTitle);
  ASSERT_FALSE(editor.empty()) << "the remembered server and user did not open the editor";
  EXPECT_TRUE(CloseEditor(*program, editor));
}

// With nothing given and nothing remembered the dialog asks for the
// database; a database file that is not there is a message box, not a
// refusal that ends the program, and Escape in the dialog ends it.
TEST_F(DesktopLoginTest, MissingDatabaseFileIsAMessageBoxAndTheDialogAsksAgain) {
  auto program = Start({});
  std::string dialog = WaitForWindow(kLoginTitle);
  ASSERT_FALSE(dialog.empty()) << "no login dialog without arguments";
  Type(dialog, (home_.Path() / "none.fdb").string());  // the empty database field has the focus
  Keys(dialog, {"Return"});
  const std::string box = WaitForWindow(kBoxTitle);
  ASSERT_FALSE(box.empty()) << "no message box for the missing file";
  EXPECT_EQ(program->WaitForEnd(0), -1) << "the program ended on the missing file";
  Keys(box, {"Return"});
  ASSERT_TRUE(Gone(kBoxTitle));
  dialog = WaitForWindow(kLoginTitle);
  ASSERT_FALSE(dialog.empty()) << "the dialog did not come back";
  Keys(dialog, {"Escape"});
  EXPECT_EQ(program->WaitForEnd(kPatience), 1 << 8);  // the wait status of exit 1
  // A login that failed is not remembered.
  const std::string settings = ReadAll(home_.Path() / "config/orgtree/orgtree.ini");
  EXPECT_EQ(settings.find("none.fdb"), std::string::npos) << settings;
}

// The language chosen in the dialog is the window's, and is offered again.
TEST_F(DesktopLoginTest, LanguageChosenInTheDialogIsTheWindows) {
  auto program = Start({});
  const std::string dialog = WaitForWindow(kLoginTitle);
  ASSERT_FALSE(dialog.empty()) << "no login dialog without arguments";
  Type(dialog, db_);
  Keys(dialog, {"Tab", "Tab", "Tab", "End", "Return"});  // to the language: the last, English
  const std::string editor = WaitForWindow("Building/editing the hierarchy");
  ASSERT_FALSE(editor.empty()) << "the window is not in English";
  EXPECT_TRUE(CloseEditor(*program, editor));

  program = Start({});
  ASSERT_FALSE(WaitForWindow("orgtree login").empty()) << "the dialog is not in English";
  program.reset();  // ends the program
}

// A database file given on the command line needs no password: the editor
// opens at once, without the dialog.
TEST_F(DesktopLoginTest, DatabaseFileOpensWithoutTheDialog) {
  auto program = Start({"--database", db_});
  const std::string editor = WaitForWindow(kEditorTitle);
  ASSERT_FALSE(editor.empty());
  EXPECT_TRUE(Xdo({"search", "--onlyvisible", "--name", kLoginTitle}).empty());
  EXPECT_TRUE(CloseEditor(*program, editor));
}

}  // namespace
}  // namespace orgtree
