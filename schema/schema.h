#pragma once
#include <string>

#include "data/database.h"

namespace orgtree {

// Creates a fresh database file at path with the whole schema and its fixed
// rows (SYSTEM_STRINGS, DESTINATIONTYPE), using the embedded engine.
void CreateOrgDatabase(const std::string& path);

// Runs a schema script: statements end with ";" or, between SET TERM lines,
// with the terminator those lines name.
void RunScript(Database& db, const std::string& script);

struct DemoOptions {
  int Users = 1000;
  unsigned Seed = 1;
};
// Fills an empty schema database with a deterministic organisation of about
// options.Users users (departments, users, sub-divisions, hierarchy).
void FillDemo(Database& db, const DemoOptions& options);

}  // namespace orgtree
