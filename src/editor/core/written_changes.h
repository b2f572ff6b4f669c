#pragma once
// What the commands wrote to the department and user tables themselves,
// while the tree waits for the exit: it stays written whatever becomes of the
// tree, and the close question says so.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orgtree {

// The columns a command writes one value of at once, and an undo writes back.
enum class WrittenColumn {
  Chief,           // RES_CHEF of a user: 1 for "T", 0 for "F"
  UserDepartment,  // RES_GROUP of a user
  DepartmentType,  // DEST_TYPE of a department
};

// One row's column as a command left it: the RES_ID or DEST_ID, the value
// before and after (none: NULL), and the user's or department's name.
struct WrittenValue {
  WrittenColumn Column = WrittenColumn::Chief;
  int Id = 0;
  std::optional<int> Before, After;
  std::string Name;
  bool operator==(const WrittenValue&) const = default;
};

// Names as the tree or the list showed them (Windows-1251).
struct WrittenChanges {
  std::vector<std::string> InactiveUsers{};
  std::vector<std::string> InactiveDepartments{};
  std::vector<std::string> RenamedDepartments{};  // by their new names
  std::vector<std::string> NewDepartments{};
  std::vector<std::string> MovedUsers{};  // RES_GROUP written
  // The RES_IDs and DEST_IDs of the users and departments made inactive,
  // when known, one for each name above: what an undo makes active again.
  std::vector<int> InactiveUserIds{};
  std::vector<int> InactiveDepartmentIds{};
  // The chief marks, users' departments and departments' types written, in
  // the order of their statements.
  std::vector<WrittenValue> Values{};
  bool Empty() const;
};

// How long each list was at some moment: what came after it is what the
// commands since then wrote.
struct WrittenMark {
  std::array<std::size_t, 8> Sizes{};
};
WrittenMark MarkOf(const WrittenChanges& changes);
// The entries of changes past mark, list by list.
WrittenChanges WrittenSince(const WrittenChanges& changes, const WrittenMark& mark);

// The deactivations of part (users and departments with their ids) alone.
WrittenChanges DeactivationsOf(const WrittenChanges& part);
// Takes part's entries out of changes, the last equal entry of each list for
// each of part's (its writes were taken back), or appends them again.
void WithdrawWritten(WrittenChanges& changes, const WrittenChanges& part);
void AppendWritten(WrittenChanges& changes, const WrittenChanges& part);

// One line per kind of change that happened, each naming at most a few of
// them ("…, и още N"); empty when nothing was written.
std::string WrittenChangesText(const WrittenChanges& changes);

// The review's group of the writes: one line per kind of change with its
// count, and the names under it (Windows-1251, translated).
struct WrittenGroup {
  std::string Title;
  std::vector<std::string> Names;
};
std::vector<WrittenGroup> WrittenGroups(const WrittenChanges& changes);

// The status line after an undo or a redo of the step name (Windows-1251):
// part is what its command wrote at once; compensated whether its undo or
// redo wrote that back (a rename, a deactivation); reloaded whether the
// command loaded the tree anew from rows it wrote (a file read).
std::string UndoStatusText(const std::string& name, bool undone, const WrittenChanges& part,
                           bool compensated, bool reloaded);
// What the status line adds when rows held another value than the step
// left, and kept it: their names; empty for none.
std::string KeptElsewhereText(const std::vector<std::string>& names);

}  // namespace orgtree
