#pragma once
#include <string>
#include <vector>

#include "common/child_process.h"

namespace orgtree::testing {

// One answer typed on the terminal, once the program has written the prompt.
struct TypedAnswer {
  std::string Prompt;
  std::string Line;  // typed with a line end
};

// Runs argv[0] (a path, no shell) on a pseudo-terminal of its own, so that
// standard input, output and error are a terminal. What it writes, typed
// answers echoed or not, ends up in Out. A program still running after
// timeoutSeconds is killed (ExitCode -1). Raises std::runtime_error when it
// cannot be started.
ProcessResult RunOnTerminal(const std::vector<std::string>& argv, const EnvChanges& env,
                            const std::vector<TypedAnswer>& answers, int timeoutSeconds = 30);

}  // namespace orgtree::testing
