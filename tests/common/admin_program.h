#pragma once
// The built orgtree-admin, run as a child process the way an administrator
// runs it from a script.
#include <string>
#include <vector>

#include "common/child_process.h"

namespace orgtree::testing {

inline const std::string kAdminProgram = ORGTREE_BINARY_DIR "/bin/orgtree-admin";

// Runs orgtree-admin with Bulgarian messages, whatever the test's own
// environment says: gettext translates nothing under C.UTF-8 without
// LANGUAGE. Standard input is /dev/null, so there is no terminal. Neither
// the user's login settings nor ORGTREE_DATABASE name a database.
// program: another copy of it, as an installation lays it out.
inline ProcessResult RunAdmin(std::vector<std::string> args, EnvChanges env = {},
                              const std::string& program = kAdminProgram) {
  env.try_emplace("LC_ALL", "C.UTF-8");
  env.try_emplace("LANGUAGE", std::nullopt);
  env.try_emplace("ORGTREE_PASSWORD", std::nullopt);
  env.try_emplace("ORGTREE_DATABASE", std::nullopt);
  env.try_emplace("XDG_CONFIG_HOME", "/nonexistent/orgtree-test-config");
  args.insert(args.begin(), program);
  return RunProcess(args, env);
}

}  // namespace orgtree::testing
