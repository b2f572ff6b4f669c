#pragma once
#include "admin_options.h"

namespace orgtree::admin {

// Runs the command the options name and returns the exit status: 0 done,
// 1 refused or failed (after saying why). Raises Failure, or the core's
// errors (Windows-1251 texts), for the caller to report.
int RunCommand(const Options& o);

}  // namespace orgtree::admin
