#pragma once
// The editor's two lists without Qt: Dest_TBL, the active departments, and
// qrRes, the users of the current department or every active user (the tab
// by name), with the editor's options. The window, the command-line tool
// and the tests each tell it where its log lines and status go.
#include <string>
#include <vector>

#include "data/database.h"
#include "data/query.h"
#include "editor/core/editor_context.h"
#include "editor/core/written_changes.h"

namespace orgtree {

// Where the lists' owner shows what the commands tell.
class ListsFeedback {
 public:
  virtual ~ListsFeedback() = default;
  virtual void Log(const std::string& line) = 0;
  virtual void Status(const std::string& text) = 0;
  virtual void ProcessEvents() = 0;
};

// Which users qrRes shows.
enum class UsersShown {
  OfDepartment,  // those of Dest_TBL's current department
  ByName,        // every active user
};

// The user list's statement for what it shows.
std::string UsersSql(UsersShown shown);

class EditorLists final : public IEditorLists {
 public:
  // Both lists fetch their rows as they are reached; neither is open yet.
  EditorLists(Database& db, ListsFeedback& feedback, UsersShown shown);
  EditorLists(const EditorLists&) = delete;
  EditorLists& operator=(const EditorLists&) = delete;

  const EditorOptions& Options() const override { return options_; }
  EditorOptions& Options() { return options_; }
  Query& DestTable() override { return dest_; }
  Query& Users() override { return users_; }
  // On the tab by name, a list that stands beyond its first page, or was
  // opened at a name, opens again at its user's name: the rows before that
  // user are not fetched again.
  void ReopenUsers() override;
  void ReopenDestTable(int destId) override;
  bool LocateDest(int destId) override;
  void Log(const std::string& line) override { feedback_.Log(line); }
  void ProcessEvents() override { feedback_.ProcessEvents(); }
  void Status(const std::string& text) override { feedback_.Status(text); }
  WrittenChanges& Written() override { return written_; }

  // Opens both lists anew: Dest_TBL on its first department, then qrRes.
  void Open();
  // Reopens qrRes showing shown.
  void ShowUsers(UsersShown shown);
  UsersShown Shown() const { return shown_; }
  // The lines of qrRes's statement; the filter line tells what it shows.
  const std::vector<std::string>& UsersSqlLines() const { return usersLines_; }
  // qrRes reopened on the users of Dest_TBL's current department (none when
  // the list is empty): after Dest_TBL moved, on the tab by department.
  void FollowDepartment();
  // Makes resId qrRes's current row when the tab by name lists that user;
  // false, the current row kept, when it does not. A user beyond the rows
  // fetched so far is reached by opening the list at the user's name.
  bool LocateListedUser(int resId);
  // Makes qrRes's last user current. On the tab by name a list that has
  // rows left to fetch opens at its last name, with a page of the rows before
  // it, instead of fetching every user; elsewhere (the tab by department, a
  // user without a name) the rows left are fetched.
  void UsersToEnd();
  // Whether qrRes was opened at a name: it fetches the rows before its
  // first one as the list is scrolled up (Query::FetchEarlier).
  bool UsersOpenedAtName() const { return atName_; }

 private:
  void SetUsersFilter(UsersShown shown);
  // Opens qrRes at name with a page of the rows before it; false, nothing
  // done, where a list opened at a name would not show every user.
  bool OpenUsersAt(const Value& name);
  // The last name of the list on the tab by name; null for none.
  Value LastUserName();

  Database& db_;
  ListsFeedback& feedback_;
  EditorOptions options_;
  WrittenChanges written_;
  UsersShown shown_;
  bool atName_ = false;
  std::vector<std::string> usersLines_;
  Query dest_;
  Query users_;
};

}  // namespace orgtree
