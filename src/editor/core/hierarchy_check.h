#pragma once
// The integrity report of the stored hierarchy: IGROUP, the department and
// user rows it names, and HNESTEDNODES, read without changing anything.
#include <string>
#include <vector>

#include "data/database.h"

namespace orgtree {

struct CheckFinding {
  enum class Level { Error, Warning };
  Level Severity = Level::Error;
  std::string Text;  // one line, Windows-1251, translated
};

// Every finding, errors and warnings in the order found; none for a sound
// hierarchy. Raises DbError when the tables cannot be read.
std::vector<CheckFinding> CheckHierarchy(Database& db);

}  // namespace orgtree
