#pragma once
// orgtree-admin's commands on the users missing from the stored hierarchy:
// the two lists, and the automatic adding saved as the window's exit saves.
#include "admin_options.h"

namespace orgtree::admin {

// Prints the missing active users, then the inactive ones: RES_ID, the name
// and "активен" or "неактивен" (translated), tab-separated, one per line.
// Returns the exit status.
int Missing(const Options& o);
// Adds the missing active users to the stored tree and saves it, with the
// audit record and the nesting rebuild; the users left out are listed once,
// on standard error. Returns the exit status.
int AutoAdd(const Options& o);

}  // namespace orgtree::admin
