// The password on its way through the programs, end to end: where it comes
// from, what it leaves behind, and the terminal it was typed on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/admin_fixture.h"
#include "common/admin_program.h"
#include "common/child_process.h"
#include "common/fresh_database.h"
#include "common/loopback_server.h"
#include "common/table_rows.h"
#include "common/temp_dir.h"
#include "common/terminal_process.h"
#include "hierarchy/hierarchy_file.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::EnvChanges;
using testing::ProcessResult;
using testing::RunProcess;
using testing::TempDir;

const std::string kHost = ORGTREE_BINARY_DIR "/bin/orgtree";
const std::string& kAdmin = testing::kAdminProgram;
// The test login library in front of the reference one; the build's own
// folder named too, for a build whose loader ignores the program's RUNPATH
// (the sanitizer's).
const std::string kFakeLoginFirst = std::string(FAKE_LOGIN_DIR) + ":" + ORGTREE_LIB_DIR;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Bulgarian texts, no display, no password from the test's own environment.
EnvChanges ProgramEnv(EnvChanges env = {}) {
  env.try_emplace("LC_ALL", "C.UTF-8");
  env.try_emplace("LANGUAGE", std::nullopt);
  env.try_emplace("ORGTREE_PASSWORD", std::nullopt);
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
    env.try_emplace(name, std::nullopt);
  return env;
}

std::string WritePasswordFile(const TempDir& dir, const std::string& content, mode_t mode) {
  const std::string path = dir.File("password");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  chmod(path.c_str(), mode);
  return path;
}

// A server database that no server answers: both programs ask for its
// password before they try it.
const std::string kUnanswered = "localhost/1:/nowhere.fdb";

struct Program {
  const char* name;
  std::vector<std::string> argv;
};

std::vector<Program> ProgramsAskingForAPassword() {
  return {{"orgtree", {kHost, "--database", kUnanswered}},
          {"orgtree-admin", {kAdmin, "check", "--database", kUnanswered}}};
}

// The fault: a Ctrl-C or a SIGTERM while the prompt had the echo off ended
// the program with the terminal left without echo.
TEST(PasswordPrompt, SignalAtThePromptGivesTheTerminalItsEchoBack) {
  struct Ending {
    const char* what;
    testing::TypedAnswer answer;
    int signal;
  };
  const Ending endings[] = {
      {"Ctrl-C", {"Парола: ", "\x03", false}, SIGINT},
      {"SIGTERM", {"Парола: ", "", true, SIGTERM}, SIGTERM},
  };
  for (const Program& program : ProgramsAskingForAPassword()) {
    for (const Ending& ending : endings) {
      SCOPED_TRACE(std::string(program.name) + " " + ending.what);
      testing::TerminalEnd end;
      ProcessResult r =
          testing::RunOnTerminal(program.argv, ProgramEnv(), {ending.answer}, 30, &end);
      EXPECT_TRUE(Contains(r.Out, "Парола: ")) << r.Out;
      EXPECT_EQ(end.Signal, ending.signal) << r.Out;
      EXPECT_TRUE(end.Echo);
    }
  }
}

// The fault: ORGTREE_PASSWORD stayed in the environment, so every child (the
// session-bus launcher Qt starts) received it.
TEST(PasswordEnvironment, HostTakesTheVariableOutBeforeTheModuleRuns) {
  TempDir dir;
  const std::string log = dir.File("login.log");
  ProcessResult r = RunProcess({kHost, "--database", kUnanswered},
                               ProgramEnv({{"ORGTREE_PASSWORD", "Env-Pw-81"},
                                           {"LD_LIBRARY_PATH", kFakeLoginFirst},
                                           {"FAKE_LOGIN_LOG", log},
                                           {"FAKE_LOGIN_RESULT", "0"},
                                           {"QT_QPA_PLATFORM", "offscreen"}}));
  EXPECT_EQ(r.ExitCode, 1) << r.Err;  // the login refused
  const std::string calls = ReadAll(log);
  // The login library, inside the host, finds it neither in the environment
  // nor in the process's environment block, and gets it in the record.
  EXPECT_TRUE(Contains(calls, "\tORGTREE_PASSWORD=absent\t")) << calls;
  EXPECT_TRUE(Contains(calls, "\tpassword=Env-Pw-81\n")) << calls;
}

class AdminEnvironment : public testing::AdminProgramTest {};

TEST_F(AdminEnvironment, AdminTakesTheVariableOutAtStart) {
  OnDb([](Database& db) { testing::ExecSql(db, "delete from igroup"); });
  TempDir dir;
  const std::string file = dir.File("tree.igt");
  WriteWholeFile(file, EncodeIgtFile({{1, "###", 0, 0, "G", Utf8ToWin1251("Фирма"), 0}}));
  std::string environ;
  testing::TypedAnswer atQuestion{"(да/не)", "не"};
  atQuestion.AtPrompt = [&](int pid) {
    environ = ReadAll("/proc/" + std::to_string(pid) + "/environ");
  };
  // An embedded database needs no password: the variable goes all the same.
  ProcessResult r =
      testing::RunOnTerminal({kAdmin, "restore", "--database", fresh_.PathName(), file},
                             ProgramEnv({{"ORGTREE_PASSWORD", "Env-Pw-82"}}), {atQuestion});
  EXPECT_EQ(r.ExitCode, 1) << r.Out;
  ASSERT_FALSE(environ.empty()) << r.Out;
  EXPECT_TRUE(Contains(environ, "LC_ALL=C.UTF-8"));
  EXPECT_FALSE(Contains(environ, "ORGTREE_PASSWORD"));
  EXPECT_FALSE(Contains(environ, "Env-Pw-82"));
}

// A script's password from a file that only its owner may read.
TEST(PasswordFile, AdminTakesTheFirstLineAndRefusesAFileOthersMayRead) {
  testing::LoopbackServer server;
  testing::FreshDatabase fresh;
  TempDir dir;
  const std::string connection = server.ConnectionString(fresh.PathName());
  struct Case {
    mode_t mode;
    std::string content;
    int exitCode;
  } cases[] = {
      {0600, server.SysdbaPassword() + "\n", 0},
      {0400, server.SysdbaPassword() + "\r\nsecond line\n", 0},
      {0640, server.SysdbaPassword() + "\n", 1},
      {0604, server.SysdbaPassword(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string file = WritePasswordFile(dir, c.content, c.mode);
    ProcessResult r = testing::RunAdmin(
        {"export", "--database", connection, "--password-file", file, dir.File("out.igt")},
        {{"ORGTREE_PASSWORD", "wrong-from-env"}});
    EXPECT_EQ(r.ExitCode, c.exitCode) << r.Err;
    if (c.exitCode != 0) {
      EXPECT_TRUE(Contains(r.Err, "chmod 600")) << r.Err;
    }
    EXPECT_FALSE(Contains(r.Out + r.Err, server.SysdbaPassword()));
    std::remove(file.c_str());
  }
}

TEST(PasswordFile, HostHandsTheFirstLineToTheLogin) {
  TempDir dir;
  const std::string log = dir.File("login.log");
  EnvChanges env = ProgramEnv({{"LD_LIBRARY_PATH", kFakeLoginFirst},
                               {"FAKE_LOGIN_LOG", log},
                               {"FAKE_LOGIN_RESULT", "0"},
                               {"QT_QPA_PLATFORM", "offscreen"}});
  std::string file = WritePasswordFile(dir, "File-Pw-83\nrest\n", 0600);
  ProcessResult r = RunProcess({kHost, "--database", kUnanswered, "--password-file", file}, env);
  EXPECT_EQ(r.ExitCode, 1) << r.Err;  // the login refused
  EXPECT_TRUE(Contains(ReadAll(log), "\tpassword=File-Pw-83\n")) << ReadAll(log);

  std::remove(log.c_str());
  file = WritePasswordFile(dir, "File-Pw-83\n", 0644);
  r = RunProcess({kHost, "--database", kUnanswered, "--password-file", file}, env);
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "chmod 600")) << r.Err;
  EXPECT_FALSE(Contains(r.Err, "File-Pw-83"));
  EXPECT_EQ(ReadAll(log), "");  // the module was never asked
}

}  // namespace
}  // namespace orgtree
