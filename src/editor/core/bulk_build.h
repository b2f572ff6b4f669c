#pragma once
// The four commands that build or tidy large parts of the hierarchy at once:
// a new hierarchy from the department and user tables, the automatic adding
// of missing active users, and the adding and removing of inactive users.
// They change the tree only (a removal runs DeleteUserNode's statements).
// Lookups go through per-command indexes, so the work grows linearly with
// the organisation. Nothing they make is refused by the save: a user that
// would give a node its 214th child, or stand too deep, is left out; the
// caller tells who was left out and why (TellLeftOut, or a tool's own list).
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
// The new hierarchy's question: with nodes in the tree, it first says that
// the tree of that many nodes will be replaced.
std::string NewHierarchyQuestion(int nodes);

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
  // The command could not run (its data or the root's caption not read; the
  // user was told): nothing was changed.
  bool Failed = false;
};

// How many left-out users the message names; the log names them all.
inline constexpr std::size_t kLeftOutShown = 20;

// The count of the left-out users, then one line for each (Windows-1251);
// none when nobody was left out.
std::vector<std::string> LeftOutLines(const BulkOutcome& outcome);
// The window's report of the left-out users: every line into the log, the
// first kLeftOutShown in a message. Over that many, the message offers to
// save the whole list as a text file (Windows-1251, CR LF).
void TellLeftOut(IEditorLists& lists, const BulkOutcome& outcome);

class BulkBuild {
 public:
  explicit BulkBuild(EditorParts parts) : p_(parts) {}

  // Empties the tree and adds the root, captioned with system text 2; the
  // change flag is left alone. None, with a message and the tree as it was,
  // when the text cannot be read (no row, or no text in it).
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

  EditorParts p_;
};

}  // namespace orgtree
