// The command-line conventions of orgtree, orgtree-admin and
// orgtree-create-db, run as child processes the way a shell runs them:
// --version, exit statuses, "-" and other files that are no regular file as
// outputs, and the connection settings the tool shares with the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/admin_program.h"
#include "common/child_process.h"
#include "common/loopback_server.h"
#include "common/temp_dir.h"
#include "data/database.h"
#include "data/query.h"
#include "orgtree_version.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree {
namespace {

namespace fs = std::filesystem;
using testing::kAdminProgram;
using testing::ProcessResult;
using testing::RunAdmin;
using testing::RunProcess;
using testing::TempDir;

const std::string kBin = ORGTREE_BINARY_DIR "/bin/";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Whether UTF-8 text holds a Cyrillic letter (U+0400..U+04FF).
bool HasCyrillic(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == 0xD0 || byte == 0xD1 || byte == 0xD2 || byte == 0xD3;
  });
}

// Runs script with sh, its arguments as $0, $1, ...: the pipes and
// redirections of a shell, with no argument spliced into the script.
ProcessResult Shell(const std::string& script, std::vector<std::string> args,
                    testing::EnvChanges env = {}) {
  env.try_emplace("LC_ALL", "C.UTF-8");
  env.try_emplace("LANGUAGE", std::nullopt);
  env.try_emplace("ORGTREE_PASSWORD", std::nullopt);
  env.try_emplace("ORGTREE_DATABASE", std::nullopt);
  env.try_emplace("XDG_CONFIG_HOME", "/nonexistent/orgtree-test-config");
  args.insert(args.begin(), {"/bin/sh", "-c", script});
  return RunProcess(args, env);
}

TEST(Version, EveryProgramShowsTheProjectsVersion) {
  for (const char* program : {"orgtree", "orgtree-admin", "orgtree-create-db"}) {
    SCOPED_TRACE(program);
    ProcessResult r = RunProcess({kBin + program, "--version"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, std::string(program) + " (orgtree) " + kVersion + "\n");
  }
}

// Help in Bulgarian, as the window speaks, or in English with LANGUAGE=en,
// from the catalogue beside each program.
TEST(Help, EveryProgramHelpsInBulgarianOrInEnglish) {
  struct Case {
    const char* program;
    const char* bulgarian;
    const char* english;
  } cases[] = {
      {"orgtree", "Отваря редактора на йерархията", "Opens the hierarchy editor"},
      {"orgtree-admin", "Йерархията на организацията от командния ред",
       "The organisation's hierarchy from the command line"},
      {"orgtree-create-db", "Създава файл на база данни", "Creates an orgtree database file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    for (const char* language : {"", "en"}) {
      ProcessResult r = RunProcess({kBin + c.program, "--help"},
                                   {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", std::string(language)}});
      EXPECT_EQ(r.ExitCode, 0) << r.Err;
      EXPECT_TRUE(Contains(r.Out, *language ? c.english : c.bulgarian)) << r.Out;
      EXPECT_TRUE(Contains(r.Out, *language ? "Exit status: 0" : "Изход: 0")) << r.Out;
    }
  }
}

// Fault: CLI11's own parse errors stayed English under the Bulgarian
// catalogue and the other way round; every program says them in the
// catalogue's language, with the values the user gave.
TEST(ParseErrors, EveryProgramSaysThemInTheCataloguesLanguage) {
  struct Case {
    std::vector<std::string> args;
    const char* bulgarian;
    const char* english;
  } cases[] = {
      {{"orgtree-admin", "export", "--database"},
       "--database: липсва стойност (CONNECTION)",
       "--database: a value is missing (CONNECTION)"},
      {{"orgtree-admin", "export"}, "FILE е задължителна", "FILE is required"},
      {{"orgtree-admin", "nesting", "--database", "x.fdb", "--bogus", "y"},
       "неочаквани аргументи: y --bogus",
       "unexpected arguments: y --bogus"},
      {{"orgtree-admin", "import", "--heading=maybe", "f.txt"},
       "неочакван аргумент: --heading=maybe",
       "unexpected argument: --heading=maybe"},
      {{"orgtree", "--user"},
       "--user: липсва стойност (NAME)",
       "--user: a value is missing (NAME)"},
      {{"orgtree", "--bogus"}, "неочакван аргумент: --bogus", "unexpected argument: --bogus"},
      {{"orgtree-create-db"}, "PATH е задължителна", "PATH is required"},
      {{"orgtree-create-db", "x.fdb", "--demo", "-5"},
       "--demo: стойността -5 трябва да е от 0 до",
       "--demo: the value -5 must be from 0 to"},
  };
  for (const Case& c : cases) {
    for (const char* language : {"", "en"}) {
      std::vector<std::string> args = c.args;
      args[0] = kBin + args[0];
      std::string shown = std::string("LANGUAGE=") + language;
      for (const std::string& a : c.args) shown += " " + a;
      SCOPED_TRACE(shown);
      ProcessResult r =
          RunProcess(args, {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", std::string(language)}});
      EXPECT_EQ(r.ExitCode, 2) << r.Err;
      EXPECT_TRUE(Contains(r.Err, *language ? c.english : c.bulgarian)) << r.Err;
      if (*language) {
        EXPECT_FALSE(HasCyrillic(r.Err)) << r.Err;
      } else {
        for (const char* english : {"required", "expected", "missing", "See "})
          EXPECT_FALSE(Contains(r.Err, english)) << r.Err;
      }
    }
  }
}

// A database file made by orgtree-create-db with a generated organisation.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProcessResult made = RunProcess({kBin + "orgtree-create-db", Db(), "--demo", "40"});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
  }
  std::string Db() const { return dir_.File("org.fdb"); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  int Rows() const {
    Database db;
    db.Attach(Db(), "SYSDBA", "");
    Query q(db);
    q.SetSQL("select count(*) from igroup");
    q.Open();
    return q.Fields(0).AsInteger();
  }
  // The files of the folder, to show that no temporary file was left beside a target.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
};

TEST_F(CommandLineTest, ExitStatusIsZeroDoneOneFailedTwoBadUsage) {
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    int status;
    std::string errPart;
  } cases[] = {
      {"admin done", "orgtree-admin", {"check", "--database", Db()}, 0, ""},
      {"admin failed",
       "orgtree-admin",
       {"check", "--database", File("none.fdb")},
       1,
       "Няма връзка с базата данни"},
      {"admin unknown command",
       "orgtree-admin",
       {"frobnicate", "--database", Db()},
       2,
       "непозната команда: frobnicate"},
      {"admin unknown option", "orgtree-admin", {"check", "--bogus"}, 2, "--bogus"},
      {"admin two-character separator",
       "orgtree-admin",
       {"import", "--database", Db(), "--separator", ";;", File("list.txt")},
       2,
       "точно един знак"},
      {"admin Cyrillic one-character separator passes the parse",
       "orgtree-admin",
       {"import", "--database", Db(), "--separator", "ж", File("none.txt")},
       1,
       "none.txt"},
      {"admin unknown encoding",
       "orgtree-admin",
       {"outline", "--database", Db(), "--encoding", "koi8-r", "-"},
       2,
       "--encoding"},
      {"admin no database", "orgtree-admin", {"check"}, 2, "няма зададена база данни"},
      {"host unknown option", "orgtree", {"--bogus"}, 2, "--bogus"},
      {"host unknown command", "orgtree", {"--user", "ana", "dmeo"}, 2, "непозната команда: dmeo"},
      {"host refused login", "orgtree", {"--database", File("none.fdb")}, 1, "входът е отказан"},
      {"host without a database", "orgtree", {}, 1, "няма зададена база данни"},
      {"create-db no path", "orgtree-create-db", {}, 2, "PATH"},
      {"create-db existing file", "orgtree-create-db", {Db()}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv{kBin + c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProcessResult r = RunProcess(argv, {{"LC_ALL", "C.UTF-8"},
                                        {"LANGUAGE", std::nullopt},
                                        {"ORGTREE_DATABASE", std::nullopt},
                                        {"XDG_CONFIG_HOME", dir_.File("no-config")},
                                        {"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(r.ExitCode, c.status) << r.Err;
    EXPECT_TRUE(Contains(r.Err, c.errPart)) << r.Err;
  }
}

// A hierarchy file is 200 bytes a record; through a pipe no byte is lost
// and the summary stays out of the data.
TEST_F(CommandLineTest, ExportToStandardOutputThroughAPipe) {
  ProcessResult counted = Shell("\"$0\" export --database \"$1\" - | wc -c", {kAdminProgram, Db()});
  ASSERT_EQ(counted.ExitCode, 0) << counted.Err;
  EXPECT_EQ(std::stoi(counted.Out), 200 * Rows());
  EXPECT_TRUE(Contains(counted.Err, "Записани във файла записи: " + std::to_string(Rows())));

  ASSERT_EQ(RunAdmin({"export", "--database", Db(), File("file.igt")}).ExitCode, 0);
  ProcessResult piped = RunAdmin({"export", "--database", Db(), "-"});
  ASSERT_EQ(piped.ExitCode, 0) << piped.Err;
  EXPECT_EQ(piped.Out, ReadWholeFile(File("file.igt")));
}

// The fault: every output went to a temporary file beside the target and
// was renamed onto it, which a pipe, a terminal or /dev/stdout does not allow
// (a temporary file in /dev, or a rename over /dev/stdout itself).
TEST_F(CommandLineTest, DevStdoutAsAPipeOrARedirectedFileIsWrittenDirectly) {
  ProcessResult piped =
      Shell("\"$0\" export --database \"$1\" /dev/stdout | wc -c", {kAdminProgram, Db()});
  EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
  EXPECT_EQ(std::stoi(piped.Out), 200 * Rows());

  const std::vector<std::string> before = Files();
  ProcessResult redirected = Shell("\"$0\" export --database \"$1\" /dev/stdout > \"$2\"",
                                   {kAdminProgram, Db(), File("redirected.igt")});
  EXPECT_EQ(redirected.ExitCode, 0) << redirected.Err;
  EXPECT_EQ(fs::file_size(File("redirected.igt")), static_cast<std::uintmax_t>(200 * Rows()));
  std::vector<std::string> after = before;
  after.push_back("redirected.igt");
  std::sort(after.begin(), after.end());
  EXPECT_EQ(Files(), after);
}

TEST_F(CommandLineTest, OutlineInUtf8ToStandardOutput) {
  ProcessResult system = RunAdmin({"outline", "--database", Db(), "-"});
  ASSERT_EQ(system.ExitCode, 0) << system.Err;
  ProcessResult utf8 = RunAdmin({"outline", "--database", Db(), "--encoding", "utf-8", "-"});
  ASSERT_EQ(utf8.ExitCode, 0) << utf8.Err;
  // The system's form: Windows-1251 with CR LF; the Linux text: the same
  // lines in UTF-8 with LF.
  EXPECT_TRUE(Contains(system.Out, "\r\n"));
  std::string expected = Win1251ToUtf8(system.Out);
  for (std::size_t at = expected.find("\r\n"); at != std::string::npos;
       at = expected.find("\r\n", at))
    expected.erase(at, 1);
  EXPECT_EQ(utf8.Out, expected);
  EXPECT_TRUE(Contains(utf8.Out, "\t"));
  EXPECT_FALSE(Contains(utf8.Out, "\r"));
}

TEST_F(CommandLineTest, RejectedRowsToStandardOutput) {
  // A row that removes a user the database does not know: not imported.
  std::ofstream(File("list.txt")) << "x;Няма Такъв;;;;Склад;\n";
  ProcessResult r =
      RunAdmin({"import", "--database", Db(), "--dry-run", "--rejected", "-", File("list.txt")});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  // In the list's own encoding (UTF-8 here).
  EXPECT_EQ(r.Out.rfind("x;Няма Такъв;;;;Склад;", 0), 0u) << r.Out;
  // The summary goes to standard error, out of the data.
  EXPECT_FALSE(Contains(r.Out, "Редове:")) << r.Out;
  EXPECT_TRUE(Contains(r.Err, "Редове: 1, въведени: 0, невъведени: 1")) << r.Err;
}

// Without --database the tool opens what the window opens: the server= line
// of the login settings, else ORGTREE_DATABASE; --database overrides both.
TEST_F(CommandLineTest, DatabaseFromTheLoginSettingsOrTheEnvironment) {
  TempDir config;
  fs::create_directories(config.Path() / "orgtree");
  const std::string missing = File("none.fdb");
  struct Case {
    const char* what;
    std::string loginConf;  // empty: no file
    std::optional<std::string> variable;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"variable", "", Db(), {}, 0},
      {"settings file", "# the window's settings\nserver=" + Db() + "\n", std::nullopt, {}, 0},
      {"settings file before the variable", "server=" + Db() + "\n", missing, {}, 0},
      {"--database before both", "server=" + missing + "\n", missing, {"--database", Db()}, 0},
      {"a missing one is opened, not passed over", "", missing, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path conf = config.Path() / "orgtree" / "login.conf";
    fs::remove(conf);
    if (!c.loginConf.empty()) std::ofstream(conf) << c.loginConf;
    std::vector<std::string> args{"check"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult r = RunAdmin(
        args, {{"XDG_CONFIG_HOME", config.Path().string()}, {"ORGTREE_DATABASE", c.variable}});
    EXPECT_EQ(r.ExitCode, c.status) << r.Err;
    EXPECT_TRUE(c.status == 0 || Contains(r.Err, missing)) << r.Err;
  }
}

// The fault: without a terminal and without ORGTREE_PASSWORD the tool tried
// the server with an empty password in silence.
TEST(ServerPassword, WithoutATerminalItComesFromTheEnvironmentOrAFileOrIsRefused) {
  testing::LoopbackServer server;
  TempDir dir;
  const std::string db = dir.File("org.fdb");
  ASSERT_EQ(RunProcess({kBin + "orgtree-create-db", db}).ExitCode, 0);
  const std::string connection = server.ConnectionString(db);
  const std::string right = dir.File("right"), wrong = dir.File("wrong");
  std::ofstream(right) << server.SysdbaPassword() << "\n";
  std::ofstream(wrong) << "wrong\n";
  for (const std::string& f : {right, wrong})
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    const char* what;
    std::vector<std::string> extra;
    std::optional<std::string> variable;
    int status;
    std::string errPart;
  } cases[] = {
      {"neither", {}, std::nullopt, 1, "--password-file"},
      // No server takes an empty password: said as for none.
      {"empty variable", {}, std::string(), 1, "--password-file"},
      {"variable", {}, server.SysdbaPassword(), 0, ""},
      {"file", {"--password-file", right}, std::nullopt, 0, ""},
      {"file before the variable", {"--password-file", right}, std::string("wrong"), 0, ""},
      {"wrong file", {"--password-file", wrong}, std::nullopt, 1, "Няма връзка"},
      {"missing file", {"--password-file", dir.File("none")}, std::nullopt, 1, dir.File("none")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"check", "--database", connection};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ProcessResult r = RunAdmin(args, {{"ORGTREE_PASSWORD", c.variable}});
    EXPECT_EQ(r.ExitCode, c.status) << r.Err;
    EXPECT_TRUE(Contains(r.Err, c.errPart)) << r.Err;
    EXPECT_FALSE(Contains(r.Err + r.Out, server.SysdbaPassword()));
  }
  // The window's program refuses the same way, before the module loads.
  ProcessResult host =
      RunProcess({kBin + "orgtree", "--database", connection}, {{"ORGTREE_PASSWORD", std::nullopt},
                                                                {"ORGTREE_DATABASE", std::nullopt},
                                                                {"QT_QPA_PLATFORM", "offscreen"}});
  EXPECT_EQ(host.ExitCode, 1) << host.Err;
  EXPECT_TRUE(Contains(host.Err, "--password-file")) << host.Err;
}

}  // namespace
}  // namespace orgtree
