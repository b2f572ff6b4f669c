#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace orgtree::testing {

struct ProcessResult {
  int ExitCode = -1;  // -1 when it ended by a signal
  std::string Out;    // what it wrote to standard output
  std::string Err;    // and to standard error
};

// Changes to the environment of a child: a value sets the variable, nullopt
// removes it; the rest is inherited.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Runs argv[0] (a path, no shell) with the given arguments and waits for it.
// Raises std::runtime_error when it cannot be started.
ProcessResult RunProcess(const std::vector<std::string>& argv, const EnvChanges& env = {});

// A child that runs while the test works with it (signals it, waits for
// what it writes). Standard output goes to a file, standard error is the
// test's own. A child still running when the object goes is killed.
class RunningProcess {
 public:
  // Raises std::runtime_error when it cannot be started.
  RunningProcess(const std::vector<std::string>& argv, const EnvChanges& env = {});
  ~RunningProcess();
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  int Pid() const { return pid_; }
  std::string Out() const;  // what it has written so far
  // Whether ready() became true within the seconds, checked every 10 ms: a
  // guard against a hang, not a measure of speed.
  static bool Within(int seconds, const std::function<bool()>& ready);
  // The wait status (waitpid) once it has ended, or -1 when it still runs
  // after the seconds.
  int WaitForEnd(int seconds);

 private:
  TempDir dir_;
  std::string outPath_;
  int pid_ = -1;
  int status_ = -1;
  bool ended_ = false;
};

}  // namespace orgtree::testing
