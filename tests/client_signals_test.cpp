// SIGINT and SIGTERM keep doing what the process had them do once a
// connection is open. The Firebird client installs handlers of its own on
// its first attach that swallow both and shut every connection down: a
// process left at the defaults stayed up (the editor stayed open), and a
// host with its own handler found its connection shut ("connection
// shutdown" at its next statement). Real child processes, real signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/child_process.h"
#include "common/fresh_database.h"
#include "common/temp_dir.h"
#include "data/query.h"

namespace orgtree::testing {
namespace {

namespace fs = std::filesystem;

// Generous bounds against a hang; a child that ends does so at once.
constexpr int kReadySeconds = 60;
constexpr int kEndSeconds = 10;

bool Printed(const RunningProcess& child, const std::string& line) {
  return child.Out().find(line + "\n") != std::string::npos;
}

int RowsOf77(const FreshDatabase& fresh) {
  Database db;
  fresh.Connect(db);
  Query q(db);
  q.SetSQL("select count(*) from compdescr where cd_id = 77");
  q.Open();
  return q.Fields(0).AsInteger();
}

// Guards against the client swallowing the signal: a process at the
// defaults must die of it, and the write it left open is rolled back.
TEST(ClientSignals, AtTheDefaultsTheSignalEndsAConnectedProcess) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    FreshDatabase fresh;
    RunningProcess child({SIGNALS_CHILD, fresh.PathName(), "default"});
    ASSERT_TRUE(RunningProcess::Within(kReadySeconds, [&] { return Printed(child, "ready"); }))
        << child.Out();
    kill(child.Pid(), sig);
    int status = child.WaitForEnd(kEndSeconds);
    ASSERT_NE(status, -1) << "still running after the signal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "wait status " << status;
    EXPECT_EQ(RowsOf77(fresh), 0) << "the unfinished insert survived";
  }
}

// Guards against the connection being shut under a host that handles the
// signal itself: its handler runs and the next statement works.
TEST(ClientSignals, AHostsOwnHandlerRunsAndTheConnectionStaysUsable) {
  FreshDatabase fresh;
  RunningProcess child({SIGNALS_CHILD, fresh.PathName(), "handler"});
  ASSERT_TRUE(RunningProcess::Within(kReadySeconds, [&] { return Printed(child, "ready"); }))
      << child.Out();
  kill(child.Pid(), SIGINT);
  int status = child.WaitForEnd(kEndSeconds);
  ASSERT_NE(status, -1) << child.Out();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  EXPECT_TRUE(Printed(child, "handled")) << child.Out();
  // The row it inserted in its open transaction is still visible to it.
  EXPECT_TRUE(Printed(child, "statement=1")) << child.Out();
}

// Whether the process holds the file open (the embedded engine opens the
// database file in the process that attaches).
bool HoldsOpen(int pid, const fs::path& file) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    if (fs::read_symlink(fd.path(), ec) == file) return true;
  return false;
}

// Guards against the editor staying open after SIGTERM: the orgtree program
// with the demo open must end of the signal.
TEST(ClientSignals, TheOrgtreeProgramEndsOfSigterm) {
  TempDir data, runtime;
  const EnvChanges env{{"XDG_DATA_HOME", data.Path().string()},
                       {"XDG_RUNTIME_DIR", runtime.Path().string()},
                       {"FIREBIRD_LOCK", std::nullopt},
                       {"QT_QPA_PLATFORM", "offscreen"}};
  // The first run makes the demo database, so the second one's open file
  // is its session's connection.
  const std::string png = data.File("demo.png");
  ProcessResult made = RunProcess({ORGTREE_PROGRAM, "demo", "--screenshot", png}, env);
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  const fs::path demo = data.Path() / "orgtree" / "demo.fdb";
  ASSERT_TRUE(fs::exists(demo));

  RunningProcess editor({ORGTREE_PROGRAM, "demo"}, env);
  ASSERT_TRUE(RunningProcess::Within(kReadySeconds, [&] { return HoldsOpen(editor.Pid(), demo); }));
  kill(editor.Pid(), SIGTERM);
  int status = editor.WaitForEnd(kEndSeconds);
  ASSERT_NE(status, -1) << "the editor stayed open";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
}

}  // namespace
}  // namespace orgtree::testing
