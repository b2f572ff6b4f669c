#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace orgtree::testing
