#include "editor/core/editor_lists.h"

#include "data/params.h"
#include "editor/core/list_place.h"
#include "editor/core/list_sql.h"

namespace orgtree {

namespace {

std::vector<std::string> UsersLines(UsersShown shown) {
  std::vector<std::string> lines = UsersSqlTemplate();
  lines[kUsersFilterLine] = shown == UsersShown::ByName ? kUsersFilterAll : kUsersFilterByDest;
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace

std::string UsersSql(UsersShown shown) { return JoinLines(UsersLines(shown)); }

EditorLists::EditorLists(Database& db, ListsFeedback& feedback, UsersShown shown)
    : db_(db), feedback_(feedback), shown_(shown), dest_(db, "Dest_TBL"), users_(db, "qrRes") {
  // The lists show their first rows at once and fetch the rest as they are
  // scrolled or searched: a large organisation's users would take seconds.
  dest_.SetFetchMode(FetchMode::AsNeeded);
  users_.SetFetchMode(FetchMode::AsNeeded);
  dest_.SetSQL(kDestTableSql);
  SetUsersFilter(shown);
  users_.SetMaster(&dest_);
}

void EditorLists::SetUsersFilter(UsersShown shown) {
  shown_ = shown;
  usersLines_ = UsersLines(shown);
  users_.SetSQL(JoinLines(usersLines_));
  if (Param* destId = users_.Parameters().Find("dest_id")) destId->Type = DataType::ftInteger;
}

// qrRes closes first: a window that follows Dest_TBL opens it again for the
// first department, and then it is not opened twice.
void EditorLists::Open() {
  users_.Close();
  dest_.Close();
  dest_.Open();
  if (!users_.Active()) users_.Open();
}

void EditorLists::ShowUsers(UsersShown shown) {
  users_.Close();
  SetUsersFilter(shown);
  users_.Open();
}

void EditorLists::FollowDepartment() {
  users_.Close();
  if (users_.Parameters().Count() > 0) {
    Param& first = users_.Parameters()[0];
    if (dest_.Active() && !dest_.IsEmpty()) {
      first.SetInteger(dest_.FieldByName("DEST_ID").AsInteger());
    } else {
      first.Clear();
    }
  }
  users_.Open();
}

// The list stays on its user: the administrator goes on placing from there.
void EditorLists::ReopenUsers() { ReopenKeepingPlace(users_, "RES_ID"); }

void EditorLists::ReopenDestTable(int destId) {
  dest_.Close();
  dest_.Open();
  LocateDest(destId);
}

bool EditorLists::LocateDest(int destId) {
  return dest_.Active() && dest_.Locate("DEST_ID", Value(destId));
}

bool EditorLists::LocateListedUser(int resId) {
  return users_.Active() && ListedByName(db_, resId) && users_.Locate("RES_ID", Value(resId));
}

}  // namespace orgtree
