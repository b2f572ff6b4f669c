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
  atName_ = false;
  usersLines_ = UsersLines(shown);
  users_.SetSQL(JoinLines(usersLines_));
  users_.SetEarlierSQL({});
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
// When that user left, the list opened at the name stands on the user now
// at that place, or on the last one before it.
void EditorLists::ReopenUsers() {
  const bool farDown = atName_ || users_.RecNo() > kFetchPageRows;
  if (shown_ != UsersShown::ByName || !farDown || users_.IsEmpty()) {
    ReopenKeepingPlace(users_, "RES_ID");
    return;
  }
  const Value key = users_.FieldByName("RES_ID").AsValue();
  const Value name = users_.FieldByName("RES_TXT").AsValue();
  if (OpenUsersAt(name)) {
    LocateFetched(users_, "RES_ID", key);
  } else if (users_.Active()) {
    ReopenKeepingPlace(users_, "RES_ID");
  } else {  // back to the whole list, which a nameless user joined
    users_.Open();
    users_.Locate("RES_ID", key);
  }
}

bool EditorLists::OpenUsersAt(const Value& name) {
  if (shown_ != UsersShown::ByName || name.IsNull()) return false;
  Query nameless(db_);
  nameless.SetSQL(kNamelessUserSql);
  nameless.Open();
  if (!nameless.IsEmpty()) {
    if (atName_) SetUsersFilter(shown_);  // back to the whole list
    return false;
  }
  users_.Close();
  std::vector<std::string> lines = UsersSqlTemplate();
  lines[kUsersFilterLine] = kUsersFilterFromName;
  users_.SetSQL(JoinLines(lines));
  lines[kUsersFilterLine] = kUsersFilterBeforeName;
  lines[kUsersOrderLine] = kUsersOrderNearestFirst;
  users_.SetEarlierSQL(JoinLines(lines));
  users_.ParamByName("from_txt").SetString(name.AsString());
  users_.Open();
  atName_ = true;
  // Rows above the user at once, so that the list scrolls up from there.
  users_.FetchEarlier(kFetchPageRows);
  return true;
}

void EditorLists::UsersToEnd() {
  if (!users_.Active()) return;
  const bool rowsLeft = users_.CanFetchMore();
  if (rowsLeft && shown_ == UsersShown::ByName && !OpenUsersAt(LastUserName()) && !users_.Active())
    users_.Open();  // back to the whole list, which a nameless user joined
  users_.Last();
}

Value EditorLists::LastUserName() {
  Query last(db_);
  last.SetSQL(LastUserNameSql());
  last.Open();
  return last.IsEmpty() ? Value() : last.Fields(0).AsValue();
}

void EditorLists::ReopenDestTable(int destId) {
  dest_.Close();
  dest_.Open();
  LocateDest(destId);
}

bool EditorLists::LocateDest(int destId) {
  return dest_.Active() && dest_.Locate("DEST_ID", Value(destId));
}

bool EditorLists::LocateListedUser(int resId) {
  if (!users_.Active()) return false;
  const std::optional<Value> name = ListedUserName(db_, resId);
  if (!name) return false;
  const Value key(resId);
  if (LocateFetched(users_, "RES_ID", key)) return true;
  if (OpenUsersAt(*name) && LocateFetched(users_, "RES_ID", key)) return true;
  return users_.Locate("RES_ID", key);
}

}  // namespace orgtree
