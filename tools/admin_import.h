#pragma once
// orgtree-admin import: staff lists into the user table and the stored
// hierarchy, on the import of the window's page.
#include "admin_options.h"

namespace orgtree::admin {

// Reads every file, imports them into the stored tree and, unless a dry
// run, saves it as the window's exit saves (audit record, nesting rebuild);
// prints the summary. Returns the exit status: 1 when a row was not imported.
int Import(const Options& o);

}  // namespace orgtree::admin
