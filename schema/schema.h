#pragma once
#include <string>

#include "data/database.h"

namespace orgtree {

// Creates a fresh database file at path with the whole schema and its fixed
// rows (SYSTEM_STRINGS, DESTINATIONTYPE), using the embedded engine. Forced
// writes are off unless asked: tests, demos and benchmarks make a fresh file
// per fixture, which must be cheap; production runs with them on.
void CreateOrgDatabase(const std::string& path, bool forcedWrites = false);

// Runs a schema script: statements end with ";" or, between SET TERM lines,
// with the terminator those lines name. The script is Windows-1251 text and
// is sent as it stands (":name" is no parameter here); outside an open
// transaction every statement commits on its own, so later statements see
// the objects earlier ones made. Raises DbError naming the failing statement.
void RunScript(Database& db, const std::string& script);

struct DemoOptions {
  int Users = 1000;
  unsigned Seed = 1;
};
inline constexpr int kMaxDemoUsers = 5'000'000;
// Fills an empty schema database with a deterministic organisation of
// options.Users users (departments, users, sub-divisions, hierarchy), in one
// transaction. Raises DbError when the database already holds such rows and
// std::invalid_argument for a count outside 0..kMaxDemoUsers.
void FillDemo(Database& db, const DemoOptions& options);

}  // namespace orgtree
