#pragma once
// The four commands that build or tidy large parts of the hierarchy at once:
// a new hierarchy from the department and user tables, the automatic adding
// of missing active users, and the adding and removing of inactive users.
// They change the tree only (a removal runs DeleteUserNode's statements).
// Lookups go through per-command indexes, so the work grows linearly with
// the organisation. Nothing they make is refused by the save: a user that
// would give a node its 214th child, or stand too deep, is left out, and one
// message (also written to the log) lists who was left out and why.
#include <cstddef>
#include <string>
#include <vector>

#include "editor/core/tree_commands.h"
#include "support/dialogs.h"

namespace orgtree {

// The questions the window asks before each command (UTF-8 msgids; the
// window appends " ?").
inline constexpr const char* kNewHierarchyQuestion =
    "Да се създаде ли дървото от таблиците за отдели и резолиращи";
inline constexpr const char* kAutoAddQuestion =
    "Активните потребители които липсват в дървото ще бъдат добавени в дървото с йерархия. Да се "
    "продължи ли с операцията";
inline constexpr const char* kAddInactiveQuestion =
    "Неактивните потребители ще бъдат добавени. Да се продължи ли с операцията";
inline constexpr const char* kDeleteInactiveQuestion =
    "Неактивните потребители ще бъдат изтрити от дървото с йерархия. Да се продължи ли с "
    "операцията";
// Asks question (translated) + " ?" with Yes and No; true for Yes. A command
// that replaces or removes work asks with No as the default.
bool ConfirmBulkCommand(const char* question, DefaultAnswer defaultAnswer = DefaultAnswer::Yes);

// A user a command did not place, and why (Windows-1251).
struct LeftOutUser {
  int ResId = 0;
  std::string Name;
  std::string Reason;
};

struct BulkOutcome {
  int Added = 0;    // user and inactive user nodes
  int Removed = 0;  // user nodes
  std::vector<LeftOutUser> LeftOut;
};

// How many left-out users the message names; the log names them all.
inline constexpr std::size_t kLeftOutShown = 20;

class BulkBuild {
 public:
  explicit BulkBuild(EditorParts parts) : p_(parts) {}

  // Empties the tree and adds the root, captioned with system text 2; the
  // change flag is left alone. None when the text cannot be read.
  TreeNode* CreateRoot();
  // ReCr_SB: root, the active departments with active users (by name), their
  // active users (by name).
  BulkOutcome BuildHierarchyFromTables();
  // sbAutoAdd: the active users without a user row in IGROUP and not in the
  // tree, under the first node of their department (made at the end of the
  // root's children when missing); a chief first among its children.
  BulkOutcome AddMissingActiveUsers();
  // sbAddNoActive: the inactive users into the group SInactiveUsers or, with
  // InDest, into their department; with InspecDest and RemDest a placed one
  // moves into the group.
  BulkOutcome AddInactiveUsers();
  // sbaDelNoActive: each inactive user loses its first place in the tree.
  BulkOutcome DeleteInactiveUsers();

 private:
  // Opens sql on query; a failure is shown and gives false.
  bool Open(Query& query, const std::string& sql);
  TreeNode* RootOrNew();
  void Report(const BulkOutcome& outcome);

  EditorParts p_;
};

}  // namespace orgtree
