#pragma once
// The commands of the tree's popup menu TV_PP and of the Delete key: new
// virtual groups and departments, delete, rename, chief, the user's
// department and the department type. Qt-free: the window's handlers call
// them; questions and messages go through Dialogs(). A statement the
// database refuses is shown with its reason, and the tree is changed only
// after the statements the change depends on; a removal is marked changed
// before its statements run.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_module.h"
#include "editor/core/editor_context.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/tree_keys.h"

namespace orgtree {

// What a command of the editor works on: the window's tree with its pool and
// change flag, the window's lists and options, and the session's data module
// (whose manager DBMan must exist).
struct EditorParts {
  Hierarchy& H;
  IEditorLists& Lists;
  TDM& Data;
};

// The items of TV_PP that are enabled.
struct PopupEnabling {
  bool N1 = true;
  bool Delete_MI = true;
  bool miSetName = true;
  bool miNewDest = true;
  bool miDestChef = true;
  bool miPlaceinDest = true;
  bool miDesttype = true;
  bool operator==(const PopupEnabling&) const = default;
};
// The enabling of TV_PP as it opens on node; none without a node, when the
// items keep the state they had.
std::optional<PopupEnabling> PopupEnablingFor(const TreeNode* node);

// What a name typed for a department or a group may hold: DEST_TXT and
// IG_COMENT both take 150 bytes.
inline constexpr std::size_t kNameInputBytes = 150;

// Whether a name typed or pasted for a node can be one: no line break or
// other control byte, and more than blanks.
bool IsNodeName(std::string_view name);

// Firebird takes at most 1500 values in one IN list; a longer list of users
// to deactivate is split into statements of the same form.
inline constexpr int kMaxIdsPerStatement = 1499;

class TreeCommands {
 public:
  explicit TreeCommands(EditorParts parts) : p_(parts) {}

  // New virtual group under the selected node, named by an input box.
  void AddVirtualGroup();
  // Delete_MI and the Delete key. A department's delete asks whether its
  // users become inactive, or cancels; a user's asks first when the user
  // would become inactive.
  void DeleteSelected();
  // Removes a user node; with cbDelDeActive the user becomes inactive, and
  // then true.
  bool DeleteUserNode(TreeNode* node);
  // Removes node with its branch; deactivates the branch's users when asked
  // and, with cbDelDeActive, the department at its top, which then leaves
  // the department list.
  void DeleteBranch(TreeNode* node, bool deactivateUsers);
  // Renames the selected virtual group (in the tree) or department (in the
  // tree and in DESTINATION_NOM).
  void RenameSelected();
  // Adds a department by name under the selected node, or selects the one
  // that has that name already; cancelled, does nothing.
  void AddDepartmentByName();
  // Makes the selected user the chief of the user's department.
  void MakeSelectedUserChief();
  // Writes the department the selected user stands in as the user's RES_GROUP.
  void SetUserDepartmentFromTree();
  // Sets the type (a DSTNT_ID) of the selected department.
  void SetDepartmentType(int destTypeId);

 private:
  // Runs sql on WQ; a failure is shown with whatFailed and gives false.
  bool Run(const std::string& sql, const std::string& whatFailed);
  bool DeactivateUsers(const std::vector<int>& resIds);
  bool DeactivateDepartment(int destId);
  // Asks for a name of at most kNameInputBytes; none when cancelled or empty,
  // and none after a message when IsNodeName refuses it.
  std::optional<std::string> AskName(const std::string& caption, const std::string& prompt,
                                     const std::string& defaultText);

  EditorParts p_;
};

// Gives department destId the name in DESTINATION_NOM, as a rename does:
// what an undo of a rename writes back. False after showing the failure.
bool RenameDepartmentRow(Query& query, int destId, const std::string& name);

// Gives the users and departments part made inactive their active state
// back (active) or makes them inactive again, in one transaction of query's
// database, each only from the state the other left: what an undo of a
// delete writes back and its redo writes again. False after showing the
// failure, when nothing was written.
bool WriteDeactivationsBack(Query& query, const WrittenChanges& part, bool active);

// Writes destId as the RES_GROUP of user resId (name), with the value it
// replaces read in the same transaction: what the commands that place a user
// keep for their undo. None after showing the failure with whatFailed.
std::optional<WrittenValue> WriteUserDepartment(Query& query, int resId, int destId,
                                                const std::string& name,
                                                const std::string& whatFailed);

// The chief marks CHANGE_CHEF is about to write for user resId (name) in
// department destId: the user's own unless it is the chief already, and
// every other chief's of the department. Read before the procedure runs.
std::vector<WrittenValue> ChiefMarksToWrite(Query& query, int resId, int destId,
                                            const std::string& name);

// Writes each value's old value back (undo) or its new one again, in one
// transaction of query's database, each only where the row still holds the
// value the other left: what an undo of a chief, a user's department or a
// department's type writes back and its redo writes again. The names of the
// rows that held another value (written elsewhere meanwhile, and left so)
// go to kept. False after showing the failure, when nothing was written.
bool WriteValuesBack(Query& query, const std::vector<WrittenValue>& values, bool undo,
                     std::vector<std::string>* kept = nullptr);

// True when target may take one more child while it stands at most
// maxTargetLevel deep; otherwise shows SNoMoreNodes or SNoMoreSubnodes
// followed by " !!!" and returns false.
bool CheckChildLimits(const TreeNode* target, int maxTargetLevel);

}  // namespace orgtree
