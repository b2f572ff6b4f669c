#pragma once
#include <functional>
#include <string>
#include <vector>

#include "common/child_process.h"

namespace orgtree::testing {

// One answer typed on the terminal, once the program has written the prompt.
struct TypedAnswer {
  std::string Prompt;
  std::string Line;     // typed with a line end, unless LineEnd is false
  bool LineEnd = true;  // false: Line is typed as it is ("\x03" is Ctrl-C)
  int Signal = 0;       // nonzero: this signal is sent to the program instead
  // Called with the program's process id when the prompt has appeared, before
  // anything is typed.
  std::function<void(int pid)> AtPrompt{};
};

// The terminal as the program left it.
struct TerminalEnd {
  bool Echo = false;  // its echo is on
  int Signal = 0;     // the signal that ended the program; 0 when it exited
};

// Runs argv[0] (a path, no shell) on a pseudo-terminal of its own, so that
// standard input, output and error are a terminal. What it writes, typed
// answers echoed or not, ends up in Out. A program still running after
// timeoutSeconds is killed (ExitCode -1). Raises std::runtime_error when it
// cannot be started.
ProcessResult RunOnTerminal(const std::vector<std::string>& argv, const EnvChanges& env,
                            const std::vector<TypedAnswer>& answers, int timeoutSeconds = 30,
                            TerminalEnd* end = nullptr);

}  // namespace orgtree::testing
