#pragma once
// What the commands wrote to the department and user tables themselves,
// while the tree waits for the exit: it stays written whatever becomes of the
// tree, and the close question says so.
#include <string>
#include <vector>

namespace orgtree {

// Names as the tree or the list showed them (Windows-1251).
struct WrittenChanges {
  std::vector<std::string> InactiveUsers{};
  std::vector<std::string> InactiveDepartments{};
  std::vector<std::string> RenamedDepartments{};  // by their new names
  std::vector<std::string> NewDepartments{};
  std::vector<std::string> MovedUsers{};  // RES_GROUP written
  bool Empty() const;
};

// One line per kind of change that happened, each naming at most a few of
// them ("…, и още N"); empty when nothing was written.
std::string WrittenChangesText(const WrittenChanges& changes);

}  // namespace orgtree
