#pragma once
// The import of a staff list into the user table and the hierarchy: for
// every row the department, the directorate and the sub-division are found
// or created, the user found by name gets department, sub-division and post
// (from a sheet also the four contact columns), and is placed in the tree
// under root -> directorate -> department through the adding commands of the
// lists, with their limits and messages. Users are never created. Qt-free:
// the window's page and orgtree-admin both run it.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/core/drag_drop.h"
#include "editor/core/tree_commands.h"
#include "editor/core/users_reopened_once.h"
#include "editor/import/import_report.h"
#include "editor/import/import_source.h"
#include "editor/import/import_tree_index.h"

namespace orgtree {

// The default department of the page's field edDefDest (UTF-8 msgid).
inline constexpr const char* kDefaultDepartment = "Ръководство";
// RES_POST takes the first 39 bytes of the post.
inline constexpr std::size_t kPostBytes = 39;

// One row of a staff list as the import uses it (Windows-1251).
struct ImportRow {
  int Line = 0;
  std::string Name, Department, Directorate, Region, Post;
  bool WithContacts = false;  // a sheet row: columns I..L are written, empty ones too
  std::string Telephone, Email, Mobile, Room;
};

// Leading and trailing blanks and control bytes removed.
std::string TrimBlanks(const std::string& text);
// True for a line without any text.
bool IsBlankLine(const ImportLine& line);
// True for a sheet's title row: column B holds "Име".
bool IsSheetHeader(const ImportLine& line);
// The row a line stands for: text takes fields A..G, a sheet columns A..L;
// an empty department takes the directorate (which then goes) or, without
// one, defaultDepartment. None when the line has no name (B).
std::optional<ImportRow> RowOfLine(const ImportLine& line, bool fromSheet,
                                   const std::string& defaultDepartment);

struct ImportSettings {
  std::string DefaultDepartment;  // Windows-1251
  // Everything runs in a transaction that is rolled back, on a copy of the
  // tree: the report tells what a real run would change.
  bool DryRun = false;
};

// Told how far an import has got: the number of lines, then after each line.
struct ImportProgress {
  std::function<void(int total)> Start;
  std::function<void(int done)> Step;
};

// One list to import; Name (Windows-1251) names it in the report, empty for
// the page's own text.
struct ImportFile {
  std::string Name;
  ImportSource Source;
};

// Imports the lists in order and returns the report. The lists' user list
// must hold every active user (the tab by name). Raises DbError only when a
// dry run's transaction cannot be started or ended.
ImportReport RunImport(EditorParts parts, const std::vector<ImportFile>& files,
                       const ImportSettings& settings, const ImportProgress& progress = {});

// An empty separator is refused with a message (false).
bool CheckSeparator(const std::string& separator);

// The import of one row after another, with the tree indexes and the active
// users kept for its length. The user list is reloaded once, by Finish.
class UserImport {
 public:
  UserImport(EditorParts parts, ImportReport& report);
  ~UserImport();
  UserImport(const UserImport&) = delete;
  UserImport& operator=(const UserImport&) = delete;

  // One row, its contacts and its entry in the report; fields as read.
  void Import(const ImportRow& row, const std::string& file,
              const std::vector<std::string>& fields);
  // The user's RES_ID, or 0 when nothing was imported (why: LastReason()).
  int ImportUser(const std::string& name, const std::string& department,
                 const std::string& directorate, const std::string& region,
                 const std::string& post);
  // The DEST_ID of the department of this name, created when missing (1
  // when even that fails); a stored name spelt otherwise takes this spelling.
  int FindOrAddDepartment(const std::string& name);
  // The SD_ID of the region, created when missing; 1 for an empty region.
  int FindOrAddSubdivision(const std::string& region);
  const std::string& LastReason() const { return reason_; }
  // Reloads the user list when a placed user asked for it.
  void Finish();

 private:
  struct StoredUser;
  bool Run(Query& query, const std::string& sql, bool execute);
  std::optional<StoredUser> FindUser(const std::string& name);
  void NoteChanges(const StoredUser& old, const std::string& name, int destId,
                   const std::string& department, int sdId, const std::string& region,
                   const std::string& post);
  void Place(int resId, const std::string& name, int directorateId, const std::string& directorate,
             int departmentId, const std::string& department);
  void PlaceInTree(int resId, const std::string& name);
  bool WriteContacts(int resId, const ImportRow& row);
  void Select(TreeNode* node);

  EditorParts outer_;
  std::unique_ptr<UsersReopenedOnce> lists_;
  EditorParts p_;
  ImportReport& report_;
  ImportTreeIndex index_;
  std::unordered_map<int, std::string> active_;  // qrRes: RES_ID -> RES_TXT
  std::string reason_;
  const ImportRow* row_ = nullptr;  // the row being imported, for its contacts
};

// A copy of from's tree and pool into to (emptied first), the selection
// included.
void CopyHierarchy(const Hierarchy& from, Hierarchy& to);

}  // namespace orgtree
