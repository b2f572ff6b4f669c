// The module in hosts that cannot show its windows — no display, a display
// with no server behind it, an application object that is not a
// QApplication — and in a Qt host on a real X server, whose window the
// module's windows stay above. Every host is a child process: Qt's abort
// would end it with a signal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "common/child_process.h"
#include "common/fresh_database.h"
#include "common/x_server.h"
#include "data/query.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::EnvChanges;
using testing::FreshDatabase;
using testing::ProcessResult;
using testing::TempDir;
using testing::XServer;

std::string W(const std::string& utf8) { return Utf8ToWin1251(utf8); }

class ModuleDisplay : public ::testing::Test {
 protected:
  // Runs a probe with the fake login library answering with the fresh
  // database, and no display unless env gives one.
  ProcessResult Run(std::vector<std::string> argv, EnvChanges env) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
      env.try_emplace(name, std::nullopt);
    env["LD_LIBRARY_PATH"] = std::string(FAKE_LOGIN_DIR);
    env["FAKE_LOGIN_LOG"] = log_;
    env["FAKE_LOGIN_SERVER"] = fresh_.PathName();
    return testing::RunProcess(argv, env);
  }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The workstation's registration then fails, and says so in a message box
  // while InitDLL runs.
  void DropRegistrationProcedure() {
    Database db;
    fresh_.Connect(db);
    Query q(db);
    q.SetSQL("drop procedure ADDCOMPDESCR");
    q.ExecSQL();
  }

  FreshDatabase fresh_;
  TempDir dir_;
  std::string log_ = dir_.File("login.log");
};

// The fault: InitDLL made a QApplication on a platform it could not open, and
// Qt aborted the host before the login library was even loaded.
TEST_F(ModuleDisplay, UnreachablePlatformIsAnErrorOfInitDllAndTheHostGoesOn) {
  const std::string dead = testing::DisplayWithoutServer();
  struct Case {
    EnvChanges env;
    std::string problem;  // UTF-8
  } cases[] = {
      {{}, "не е зададена променливата DISPLAY"},
      {{{"DISPLAY", dead}}, "X сървърът на DISPLAY=" + dead + " не отговаря"},
      {{{"DISPLAY", dead}, {"QT_QPA_PLATFORM", "xcb"}},
       "QT_QPA_PLATFORM=xcb: X сървърът на DISPLAY=" + dead + " не отговаря"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    auto r = Run({MODULE_PROBE, "init", "", "SYSDBA", "", "free", "init", "", "SYSDBA", "", "free"},
                 c.env);
    const std::string error = "init.error=" + W("Няма графичен дисплей: " + c.problem) + "\n";
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, error + "free=done\n" + error + "free=done\n") << r.Err;
    EXPECT_EQ(Log().find("ExternalLogin"), std::string::npos) << Log();
  }
}

// The fault: a host with a QCoreApplication or QGuiApplication had InitDLL
// succeed, and then SetNewUser aborted it ("Cannot create a QWidget without
// QApplication"); a message box during InitDLL would have done the same.
TEST_F(ModuleDisplay, HostWithoutQApplicationOpensTheSessionButNotTheEditor) {
  DropRegistrationProcedure();
  struct Case {
    const char* kind;
    const char* application;
  } cases[] = {{"core", "QCoreApplication"}, {"gui", "QGuiApplication"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto r = Run({QT_HOST_PROBE, c.kind, "init", "", "SYSDBA", "", "editor", "1", "free"},
                 {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "init=1\neditor.error=" +
                         W("Редакторът не може да се отвори: приложението на хоста не е "
                           "QApplication, а ") +
                         c.application + "\nfree=done\n")
        << r.Err;
    // The registration's message went to the terminal instead of a widget.
    EXPECT_NE(r.Err.find("orgtree message: Грешка при определяне на информация за компютър"),
              std::string::npos)
        << r.Err;
  }
}

TEST_F(ModuleDisplay, ModuleMakesItsApplicationOnARunningXServer) {
  if (!XServer::Available()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  XServer x;
  auto r = Run({MODULE_PROBE, "init", "", "SYSDBA", "", "free"}, {{"DISPLAY", x.Display()}});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "init=1\nfree=done\n") << r.Err;
}

// The fault: the display check's connection and Qt's were two, so a server
// that resets when its last client leaves refused Qt's, and Qt aborted the
// host (here the server ends instead, so every start shows it). The check's
// connection now stays open until Qt has its own.
TEST_F(ModuleDisplay, ServerThatResetsWhenItsLastClientLeavesStillTakesQtsConnection) {
  if (!XServer::Available()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    XServer x(XServer::Lifetime::EndsWithLastClient);
    auto r = Run({MODULE_PROBE, "init", "", "SYSDBA", "", "free"}, {{"DISPLAY", x.Display()}});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "init=1\nfree=done\n") << r.Err;
  }
}

// The fault: a server that answers without the screen DISPLAY names passed the
// check, and Qt aborted the host.
TEST_F(ModuleDisplay, ScreenTheServerDoesNotHaveIsAnErrorFromInitDll) {
  if (!XServer::Available()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  XServer x;
  const std::string display = x.Display() + ".5";
  auto r = Run({MODULE_PROBE, "init", "", "SYSDBA", "", "free"}, {{"DISPLAY", display}});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "init.error=" + W("Няма графичен дисплей: X сървърът на DISPLAY=") + display +
                       W(" не отговаря") + "\nfree=done\n")
      << r.Err;
  EXPECT_EQ(Log().find("ExternalLogin"), std::string::npos) << Log();
}

// The fault: a message box shown while InitDLL ran (the workstation's
// registration failed) had no owner, and could fall behind the host's window.
// Hosts on Qt and on another toolkit (a plain X window, the module's own
// QApplication).
TEST_F(ModuleDisplay, MessageBoxDuringInitDllAndTheEditorStayAboveTheHostWindow) {
  if (!XServer::Available()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  XServer x;
  DropRegistrationProcedure();
  for (const char* kind : {"widgets", "x11"}) {
    SCOPED_TRACE(kind);
    auto r = Run({QT_HOST_PROBE, kind, "init", "", "SYSDBA", "", "editor", "1", "free"},
                 {{"DISPLAY", x.Display()}});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::smatch m;
    const std::regex expected(
        "shown=QMessageBox transient=([0-9]+) host=([0-9]+)\ninit=1\n"
        "shown=orgtree::TtreeSet_f transient=([0-9]+) host=\\2\neditor=done\nfree=done\n");
    ASSERT_TRUE(std::regex_match(r.Out, m, expected)) << r.Out << r.Err;
    EXPECT_NE(m[2], "0");
    EXPECT_EQ(m[1], m[2]) << "the message box's transient parent is the host window";
    EXPECT_EQ(m[3], m[2]) << "the editor's transient parent is the host window";
  }
}

// The faults: popups made before any QApplication (Qt aborts the host), or
// freed after the module's own application went (a crash at FreeDLL or exit).
TEST_F(ModuleDisplay, PopupsComeWithTheLoadOrTheFirstInitDllAndGoBeforeTheApplication) {
  if (!XServer::Available()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  XServer x;
  const std::vector<std::pair<const char*, const char*>> cases{
      {"widgets", "popups=2\ninit=1\npopups=2\nfree=done\npopups=2\n"},
      {"x11", "popups=0\ninit=1\npopups=2\nfree=done\npopups=0\n"},
  };
  for (const auto& [kind, expected] : cases) {
    SCOPED_TRACE(kind);
    auto r =
        Run({QT_HOST_PROBE, kind, "popups", "init", "", "SYSDBA", "", "popups", "free", "popups"},
            {{"DISPLAY", x.Display()}});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, expected) << r.Err;
  }
}

// The fault: ORGTREE_SCREENSHOT in any host's environment made SetNewUser
// show no editor and write a PNG over the file it named, through a symbolic
// link. The screenshot is the orgtree program's own option now.
TEST_F(ModuleDisplay, ScreenshotVariableOfTheHostsEnvironmentIsNoConcernOfTheModule) {
  const std::string victim = dir_.File("victim.txt");
  std::ofstream(victim) << "keep";
  const std::string link = dir_.File("shot.png");
  std::filesystem::create_symlink(victim, link);
  auto r = Run({QT_HOST_PROBE, "widgets", "init", "", "SYSDBA", "", "editor", "1", "free"},
               {{"QT_QPA_PLATFORM", "offscreen"}, {"ORGTREE_SCREENSHOT", link}});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("shown=orgtree::TtreeSet_f "), std::string::npos) << r.Out << r.Err;
  EXPECT_NE(r.Out.find("editor=done\nfree=done\n"), std::string::npos) << r.Out;
  std::ifstream in(victim);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

}  // namespace
}  // namespace orgtree
