// The orgtree program end to end: real module, real login library, real
// embedded databases.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "common/child_process.h"
#include "common/fresh_database.h"
#include "common/x_server.h"
#include "options.h"
#include "qt_options.h"
#include "support/text.h"

namespace orgtree {
namespace {

namespace fs = std::filesystem;
using testing::RunProcess;
using testing::TempDir;

const std::string kBuild = ORGTREE_BINARY_DIR;

TEST(HostOptions, ParsesAndRefusesWhatIsWrong) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    const char* errorPart;
  } cases[] = {
      {{"orgtree", "demo", "--screenshot", "a.png"}, true, ""},
      {{"orgtree", "--database", "h/3050:/db.fdb", "--user", "ana", "--user-id", "12"}, true, ""},
      // The program's own texts, in Bulgarian without a catalogue.
      {{"orgtree", "--password", "secret"}, false, "паролата не се приема от командния ред"},
      {{"orgtree", "--password"}, false, "паролата не се приема от командния ред"},
      {{"orgtree", "--screenshot", "a.png"}, false, "--screenshot върви само с demo"},
      // The errors of the command-line library, CLI11, in the catalogue's words.
      {{"orgtree", "--user-id", "12x"}, false, "--user-id: стойността 12x не се разчита"},
      {{"orgtree", "--user"}, false, "--user: липсва стойност (NAME)"},
      {{"orgtree", "what"}, false, "непозната команда: what"},
      {{"orgtree", "--user", "ana", "what"}, false, "непозната команда: what"},
      {{"orgtree", "--user=ana", "demo"}, true, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    auto o = host::ParseOptions(static_cast<int>(c.args.size()), const_cast<char**>(c.args.data()),
                                error);
    EXPECT_EQ(o.has_value(), c.ok) << c.args[1];
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
  }
  std::string error;
  std::vector<const char*> args{"orgtree", "--database", "h/3050:/db.fdb", "--user-id", "12"};
  auto o = host::ParseOptions(5, const_cast<char**>(args.data()), error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->Database, "h/3050:/db.fdb");
  EXPECT_EQ(o->UserId, 12);
  EXPECT_EQ(o->User, "SYSDBA");
}

// Qt's options go to QApplication, the rest to the program's parser, which
// refused Qt's before.
TEST(HostOptions, QtOptionsAreToldApartFromTheProgramsOwn) {
  using Args = std::vector<std::string>;
  struct Case {
    std::vector<const char*> args;
    Args qt;
    Args rest;
  } cases[] = {
      {{"orgtree", "-style", "fusion", "--database", "a.fdb"},
       {"-style", "fusion"},
       {"orgtree", "--database", "a.fdb"}},
      {{"orgtree", "demo", "-reverse", "--platform=offscreen", "--user", "ana"},
       {"-reverse", "-platform", "offscreen"},
       {"orgtree", "demo", "--user", "ana"}},
      {{"orgtree", "-style=windows", "-stylesheet", "a.qss", "-qwindowgeometry", "800x600"},
       {"-style", "windows", "-stylesheet", "a.qss", "-qwindowgeometry", "800x600"},
       {"orgtree"}},
      // A value that looks like an option still is the option's value.
      {{"orgtree", "-platform", "--database"}, {"-platform", "--database"}, {"orgtree"}},
      // Without its value, and after "--", it is the parser's to judge.
      {{"orgtree", "--database", "a.fdb", "-style"},
       {},
       {"orgtree", "--database", "a.fdb", "-style"}},
      {{"orgtree", "--", "-reverse"}, {}, {"orgtree", "--", "-reverse"}},
      // The program's options are never taken, nor a flag given a value.
      {{"orgtree", "--user", "-reverse=1", "--user-id", "3"},
       {},
       {"orgtree", "--user", "-reverse=1", "--user-id", "3"}},
  };
  for (const Case& c : cases) {
    const host::SplitCommandLine split =
        host::SplitQtOptions(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(split.Qt, c.qt) << c.args[1];
    EXPECT_EQ(split.Rest, c.rest) << c.args[1];
  }
  // A value that names an option is still a value.
  const std::vector<std::string> qt{"-platform", "xcb",       "-reverse", "-title",
                                    "-style",    "-platform", "offscreen"};
  EXPECT_EQ(host::QtOptionValue(qt, "-platform"), "offscreen");
  EXPECT_EQ(host::QtOptionValue(qt, "-title"), "-style");
  EXPECT_EQ(host::QtOptionValue(qt, "-style"), std::nullopt);
  EXPECT_EQ(host::QtOptionValue({"-style", "fusion"}, "-platform"), std::nullopt);
}

// The program installed with its module, login library and catalogues into
// a folder of its own that any user can read.
class Installed {
 public:
  Installed() {
    auto r = RunProcess({CMAKE_COMMAND, "--install", kBuild, "--prefix", dir_.Path().string()});
    if (r.ExitCode != 0) throw std::runtime_error("cmake --install failed: " + r.Out + r.Err);
    fs::create_directories(dir_.Path() / "home");
    for (auto& entry : fs::recursive_directory_iterator(dir_.Path())) {
      fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
    }
    fs::permissions(dir_.Path(), fs::perms::all, fs::perm_options::add);
  }
  std::string Program() const { return (dir_.Path() / "bin/orgtree").string(); }
  std::string Admin() const { return (dir_.Path() / "bin/orgtree-admin").string(); }
  fs::path Prefix() const { return dir_.Path(); }
  std::string Home() const { return (dir_.Path() / "home").string(); }

 private:
  TempDir dir_;
};

// Runs the program as an ordinary user: as "nobody" when the test runs as root.
testing::ProcessResult RunAsUser(std::vector<std::string> argv, const std::string& home,
                                 testing::EnvChanges env = {}) {
  env["HOME"] = home;
  env["XDG_DATA_HOME"] = std::nullopt;
  env["XDG_CONFIG_HOME"] = std::nullopt;
  env["XDG_RUNTIME_DIR"] = std::nullopt;
  env["FIREBIRD_LOCK"] = std::nullopt;
  env["LD_LIBRARY_PATH"] = std::nullopt;
  env["QT_QPA_PLATFORM"] = std::string("offscreen");
  if (geteuid() == 0) {
    std::vector<std::string> full{
        "/usr/sbin/runuser",        "-u", "nobody", "--", "/usr/bin/env", "HOME=" + home,
        "QT_QPA_PLATFORM=offscreen"};
    full.insert(full.end(), argv.begin(), argv.end());
    argv = full;
  }
  return RunProcess(argv, env);
}

TEST(HostProgram, DemoForAnOrdinaryUserRendersTheEditor) {
  Installed app;
  std::string png = app.Home() + "/shot.png";
  const testing::EnvChanges bulgarian = {{"LANGUAGE", std::nullopt}};
  const std::string making = "orgtree: създаване на демонстрационната база данни \"" + app.Home() +
                             "/.local/share/orgtree/demo.fdb\" …\n";
  auto r = RunAsUser({app.Program(), "demo", "--screenshot", png}, app.Home(), bulgarian);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Err.find(making), std::string::npos) << r.Err;
  EXPECT_TRUE(fs::exists(app.Home() + "/.local/share/orgtree/demo.fdb"));
  QImage shot(QString::fromStdString(png));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.width(), 770);
  EXPECT_EQ(shot.height(), 451);

  // The second start opens the existing database instead of making it again.
  auto again = RunAsUser({app.Program(), "demo", "--screenshot", png}, app.Home(), bulgarian);
  EXPECT_EQ(again.ExitCode, 0) << again.Err;
  EXPECT_EQ(again.Err.find(making), std::string::npos) << again.Err;
}

// The fault: an installation without share/locale found the catalogue of the
// build tree it came from, so it spoke English there and nowhere else.
TEST(HostProgram, InstalledProgramsReadTheirCatalogueFromTheInstallationOnly) {
  Installed app;
  const testing::EnvChanges english{
      {"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "en"}, {"ORGTREE_LOCALEDIR", std::nullopt}};
  auto r = RunProcess({app.Admin(), "--help"}, english);
  EXPECT_NE(r.Out.find("Exit status: 0 success"), std::string::npos) << r.Out;
  fs::remove_all(app.Prefix() / "share/locale");
  r = RunProcess({app.Admin(), "--help"}, english);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Out.find("Exit status: 0 success"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("Изход: 0 успех"), std::string::npos) << r.Out;
}

TEST(HostProgram, RefusedLoginIsAClearMessageWithoutThePassword) {
  Installed app;
  TempDir db;
  std::string missing = db.File("none.fdb");
  auto r = RunAsUser({app.Program(), "--database", "localhost/1:" + missing, "--user", "ana"},
                     app.Home(), {{"ORGTREE_PASSWORD", "S3cretPw"}});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_NE(r.Err.find("входът е отказан"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Err.find("S3cretPw"), std::string::npos);
  EXPECT_EQ(r.Out.find("S3cretPw"), std::string::npos);
}

// The module takes the password in Windows-1251; one that has no such form
// is refused before the module loads, without naming its characters.
TEST(HostProgram, PasswordOutsideWindows1251IsRefusedWithoutNamingIt) {
  Installed app;
  const std::string password = "Pw\xE2\x9C\x93ok";  // U+2713, a check mark
  auto r = RunAsUser({app.Program(), "--database", "localhost/1:/nowhere.fdb"}, app.Home(),
                     {{"ORGTREE_PASSWORD", password}});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_NE(r.Err.find("паролата съдържа знак извън Windows-1251"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Err.find("2713"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Err.find("Pw"), std::string::npos) << r.Err;
}

// The build's program and module, with no display unless env gives one;
// with fakeLogin, the test login library in front of the reference one.
testing::ProcessResult RunBuilt(const std::vector<std::string>& args, testing::EnvChanges env,
                                bool fakeLogin = false) {
  std::vector<std::string> argv{kBuild + "/bin/orgtree"};
  argv.insert(argv.end(), args.begin(), args.end());
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
    env.try_emplace(name, std::nullopt);
  env["LD_LIBRARY_PATH"] = fakeLogin ? std::optional<std::string>(FAKE_LOGIN_DIR) : std::nullopt;
  return RunProcess(argv, env);
}

// The fault: the program checked only that DISPLAY was set, so a DISPLAY
// with no server behind it reached Qt, which aborted the program.
TEST(HostProgram, WithoutAReachableDisplayItSaysSoAndEndsNormally) {
  const std::string dead = testing::DisplayWithoutServer();
  struct Case {
    testing::EnvChanges env;
    std::string problem;
  } cases[] = {
      {{}, "не е зададена променливата DISPLAY"},
      {{{"DISPLAY", dead}}, "X сървърът на DISPLAY=" + dead + " не отговаря"},
      {{{"DISPLAY", dead}, {"QT_QPA_PLATFORM", "eglfs"}},
       "QT_QPA_PLATFORM=eglfs: платформата eglfs не може да бъде проверена"},
  };
  for (const Case& c : cases) {
    auto r = RunBuilt({"--database", "/nowhere/none.fdb"}, c.env);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_NE(r.Err.find("orgtree: Няма графичен дисплей: " + c.problem + "\n"), std::string::npos)
        << r.Err;
  }
}

// The fault: a DISPLAY whose server answers but has no such screen passed
// the check, and Qt aborted the program.
TEST(HostProgram, ScreenTheServerDoesNotHaveIsAnErrorNotAnAbort) {
  if (!testing::XServer::Available())
    GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  testing::XServer x;
  const std::string display = x.Display() + ".5";
  auto r = RunBuilt({"--database", "/nowhere/none.fdb"}, {{"DISPLAY", display}});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_NE(r.Err.find("orgtree: Няма графичен дисплей: X сървърът на DISPLAY=" + display),
            std::string::npos)
      << r.Err;
}

TEST(HostProgram, RunningXServerPassesTheDisplayCheck) {
  if (!testing::XServer::Available())
    GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  testing::XServer x;
  TempDir db;
  // The module makes its application on the X server, then the reference
  // login library refuses the missing database. The password given makes it
  // a scripted start, which reports on standard error instead of in the
  // login dialog's message box.
  auto r = RunBuilt({"--database", db.File("none.fdb")},
                    {{"DISPLAY", x.Display()}, {"ORGTREE_PASSWORD", "unused"}});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_NE(r.Err.find("входът е отказан"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Err.find("Няма графичен дисплей"), std::string::npos) << r.Err;
}

// The faults: the program passed the database path to the module in UTF-8
// and converted the module's Windows-1251 message back as if all of it were
// Windows-1251 ("Р‘Р°Р·Р°" for "База"), and wrote the message's CR as it was,
// so Firebird's text overwrote the start of the line on a terminal.
TEST(HostProgram, ModuleMessagesReachTheTerminalInUtf8WithTheirLineBreaks) {
  TempDir dir;
  const std::string path = dir.File("Няма папка/База/данни.fdb");
  auto r = RunBuilt({"--database", path},
                    {{"QT_QPA_PLATFORM", "offscreen"}, {"FAKE_LOGIN_SERVER", Utf8ToWin1251(path)}},
                    true);
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_NE(r.Err.find("orgtree: DataBase Connection Error: (" + path + ")\n"), std::string::npos)
      << r.Err;
  // Firebird's own text names the file too.
  EXPECT_NE(r.Err.find("\"open\" operation for file \"" + path + "\""), std::string::npos) << r.Err;
  EXPECT_EQ(r.Err.find('\r'), std::string::npos) << r.Err;

  // The reference login library gets the path in Windows-1251, as the module's
  // other texts, and names it rightly when it refuses.
  auto refused = RunBuilt({"--database", path}, {{"QT_QPA_PLATFORM", "offscreen"}});
  EXPECT_EQ(refused.ExitCode, 1) << refused.Err;
  EXPECT_NE(refused.Err.find("SYSDBA в " + path + " е отказан"), std::string::npos) << refused.Err;
  // The fault: Firebird's own text, which names the file in UTF-8, was
  // converted again as if it were Windows-1251.
  EXPECT_NE(
      refused.Err.find("е отказан: I/O error during \"open\" operation for file \"" + path + "\""),
      std::string::npos)
      << refused.Err;

  // A file name of the system inside the module's own message.
  const std::string png = dir.File("Снимки/екран.png");
  auto shot = RunBuilt({"demo", "--screenshot", png}, {{"XDG_DATA_HOME", dir.File("data")}});
  EXPECT_EQ(shot.ExitCode, 1) << shot.Err;
  EXPECT_NE(shot.Err.find("orgtree: файлът не може да бъде записан: " + png + "\n"),
            std::string::npos)
      << shot.Err;
}

// The fault: the program's parser refused Qt's own options. -platform
// decides the platform as QT_QPA_PLATFORM does: no DISPLAY is needed for
// offscreen, and the program goes on to its login.
TEST(HostProgram, PlatformOptionReachesQt) {
  TempDir db;
  auto r = RunBuilt({"-platform", "offscreen", "--database", db.File("none.fdb")}, {});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_EQ(r.Err.find("Няма графичен дисплей"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("входът е отказан"), std::string::npos) << r.Err;
  // A missing database file is named as such, not only "входът е отказан".
  EXPECT_NE(r.Err.find("Файлът на базата данни не съществува: " + db.File("none.fdb")),
            std::string::npos)
      << r.Err;
}

// -display names the X server as DISPLAY does, for the display check too.
TEST(HostProgram, DisplayOptionNamesTheXServer) {
  if (!testing::XServer::Available())
    GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  testing::XServer x;
  TempDir db;
  auto r = RunBuilt({"-display", x.Display(), "--database", db.File("none.fdb")},
                    {{"ORGTREE_PASSWORD", "unused"}});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_EQ(r.Err.find("Няма графичен дисплей"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("входът е отказан"), std::string::npos) << r.Err;
}

// How far apart two pictures of the same size are: the mean difference of
// their pixels' grey values.
double Distance(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
  return sum / (a.width() * a.height());
}

// -reverse lays the window out right to left: its picture is close to the
// mirror image of the usual one (only the letters are not mirrored).
TEST(HostProgram, ReverseOptionMirrorsTheWindowsLayout) {
  TempDir dir;
  const testing::EnvChanges env{{"XDG_DATA_HOME", dir.File("data")}};
  const std::string usual = dir.File("usual.png"), reversed = dir.File("reversed.png");
  auto r = RunBuilt({"demo", "--screenshot", usual}, env);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  r = RunBuilt({"demo", "-reverse", "--screenshot", reversed}, env);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const QImage a(QString::fromStdString(usual)), b(QString::fromStdString(reversed));
  ASSERT_EQ(a.size(), b.size());
  const double apart = Distance(a, b), mirrored = Distance(a, b.mirrored(true, false));
  EXPECT_LT(mirrored * 2, apart) << "as mirrored " << mirrored << ", as shot " << apart;
}

// -style draws the window in that style (Qt's default here is Fusion).
TEST(HostProgram, StyleOptionDrawsTheWindowInThatStyle) {
  TempDir dir;
  const testing::EnvChanges env{{"XDG_DATA_HOME", dir.File("data")}};
  const std::string fusion = dir.File("fusion.png"), windows = dir.File("windows.png");
  auto r = RunBuilt({"demo", "-style", "fusion", "--screenshot", fusion}, env);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  r = RunBuilt({"demo", "--screenshot", windows, "-style=windows"}, env);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const QImage a(QString::fromStdString(fusion)), b(QString::fromStdString(windows));
  ASSERT_EQ(a.size(), b.size());
  EXPECT_GT(Distance(a, b), 1.0);
  // Each style again gives its own picture: the difference is the style's.
  r = RunBuilt({"demo", "--style", "fusion", "--screenshot", windows}, env);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_LT(Distance(a, QImage(QString::fromStdString(windows))), 0.1);
}

// The id of the top-level window of class ("orgtree" "orgtree") on display,
// as xwininfo lists it; empty while there is none.
std::string OrgtreeWindow(const std::string& display) {
  auto tree = RunProcess({"/usr/bin/xwininfo", "-display", display, "-root", "-children"});
  std::istringstream lines(tree.Out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("(\"orgtree\" \"orgtree\")") == std::string::npos) continue;
    if (line.find("Qt Selection Owner") != std::string::npos) continue;
    std::istringstream words(line);
    std::string id;
    words >> id;
    return id;
  }
  return {};
}

// The window is the program the desktop entry orgtree.desktop starts: its
// class names the entry, and it carries the entry's icon.
TEST(HostProgram, WindowNamesItsDesktopEntryAndShowsItsIcon) {
  if (!testing::XServer::Available())
    GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  testing::XServer x;
  TempDir data;
  testing::RunningProcess editor({kBuild + "/bin/orgtree", "demo"},
                                 {{"DISPLAY", x.Display()},
                                  {"XDG_DATA_HOME", data.Path().string()},
                                  {"QT_QPA_PLATFORM", std::nullopt}});
  std::string window;
  ASSERT_TRUE(testing::RunningProcess::Within(60, [&] {
    window = OrgtreeWindow(x.Display());
    return !window.empty();
  })) << "no orgtree window";
  auto icon =
      RunProcess({"/usr/bin/xprop", "-display", x.Display(), "-id", window, "_NET_WM_ICON"});
  EXPECT_NE(icon.Out.find("Icon ("), std::string::npos) << icon.Out << icon.Err;
}

}  // namespace
}  // namespace orgtree
