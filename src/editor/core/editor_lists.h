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
  // false, the current row kept, when it does not.
  bool LocateListedUser(int resId);

 private:
  void SetUsersFilter(UsersShown shown);

  Database& db_;
  ListsFeedback& feedback_;
  EditorOptions options_;
  WrittenChanges written_;
  UsersShown shown_;
  std::vector<std::string> usersLines_;
  Query dest_;
  Query users_;
};

}  // namespace orgtree
