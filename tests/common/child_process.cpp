/*
 * Starts child programs with posix_spawn, with standard input on /dev/null and output captured in
 * files of a temporary folder. RunProcess waits for the child and then reads both files into its
 * result; RunningProcess returns as soon as the child is started, and Out can be called while it
 * still writes. Both build the child's environment from the test's own plus the requested changes.
 * A RunningProcess has its child to reap until waitpid reports the end, which ended_ records.
 */
#include "common/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/temp_dir.h"

extern char** environ;

namespace orgtree::testing {

namespace {

// An inherited entry whose name is in changes is dropped first, so a new value replaces the old
// one instead of standing beside it. With LANGUAGE mapped to nullopt, "LANGUAGE=bg" is dropped and
// nothing is added.
std::vector<std::string> ChildEnvironment(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    if (!changes.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value) env.push_back(name + "=" + *value);
  return env;
}

// The pointers lead into texts, which must stay alive and unchanged until the spawn call returns.
// The closing null marks the end of the array for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* Get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const EnvChanges& env) {
  // Output goes to files rather than pipes: a server the child leaves
  // running must not keep the test waiting for the end of a pipe.
  TempDir dir;
  std::string out = dir.File("out"), err = dir.File("err");
  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.Get(), 1, out.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(actions.Get(), 2, err.c_str(), O_WRONLY | O_CREAT, 0600);

  std::vector<std::string> args = argv, envTexts = ChildEnvironment(env);
  std::vector<char*> argp = Pointers(args), envp = Pointers(envTexts);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args.at(0).c_str(), actions.Get(), nullptr, argp.data(), envp.data());
  if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  int status = 0;
  // A signal can interrupt the wait; without the retry the output would be read before the child
  // is done.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ProcessResult result;
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Out = ReadFile(out);
  result.Err = ReadFile(err);
  return result;
}

RunningProcess::RunningProcess(const std::vector<std::string>& argv, const EnvChanges& env)
    : outPath_(dir_.File("out")) {
  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.Get(), 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> args = argv, envTexts = ChildEnvironment(env);
  std::vector<char*> argp = Pointers(args), envp = Pointers(envTexts);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args.at(0).c_str(), actions.Get(), nullptr, argp.data(), envp.data());
  if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  pid_ = pid;
}

RunningProcess::~RunningProcess() {
  if (!ended_) {
    kill(pid_, SIGKILL);
    WaitForEnd(60);
  }
}

std::string RunningProcess::Out() const { return ReadFile(outPath_); }

bool RunningProcess::Within(int seconds, const std::function<bool()>& ready) {
  // One second gives up to 100 checks. The check after the loop catches a condition met during the
  // last pause, and makes zero seconds mean a single check.
  for (int i = 0; i < seconds * 100; ++i) {
    if (ready()) return true;
    usleep(10000);
  }
  return ready();
}

int RunningProcess::WaitForEnd(int seconds) {
  Within(seconds, [&] {
    // ended_ is tested first because a reaped pid must not be waited for again; later calls return
    // the status kept in status_.
    ended_ = ended_ || waitpid(pid_, &status_, WNOHANG) == pid_;
    return ended_;
  });
  return ended_ ? status_ : -1;
}

}  // namespace orgtree::testing
