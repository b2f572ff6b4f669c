#pragma once
// The import of a staff list into the user table and the hierarchy: for
// every row the department, the directorate and the sub-division are found
// or created, the user found by name gets department, sub-division and post
// (from a sheet also the four contact columns), and is placed in the tree
// under root -> directorate -> department through the adding commands of the
// lists, with their limits. Users are never created. Qt-free: the window's
// page and orgtree-admin both run it.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/db_error.h"
#include "editor/core/drag_drop.h"
#include "editor/core/hierarchy_replacement.h"
#include "editor/core/tree_commands.h"
#include "editor/core/users_reopened_once.h"
#include "editor/import/import_report.h"
#include "editor/import/import_tables.h"
#include "editor/import/import_tree_index.h"
#include "readers/import_source.h"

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
  std::vector<int> Unread;  // columns (A = 0) whose value the file does not hold
  bool IsUnread(int column) const;
};

// Leading and trailing blanks and control bytes removed.
std::string TrimBlanks(const std::string& text);
// True for a line without any text.
bool IsBlankLine(const ImportLine& line);
// True for a sheet's title row: column B holds "Име".
bool IsSheetHeader(const ImportLine& line);
// True when a text line reads like the heading row of a staff list: its
// name, region, directorate, department or post field is its column's label
// ("Име", "Район", "Дирекция", "Отдел", "Пост"), compared in ClearStr form.
bool LooksLikeHeading(const ImportLine& line);
// The first line of a text source with any text, when it looks like a
// heading; none otherwise (and for a sheet, whose title row is skipped).
const ImportLine* HeadingCandidate(const ImportSource& source);
// A line the reader refused (ImportLine::Refused) as a row not imported:
// its name field, the reader's reason and the fields as cut.
ImportReport::Rejected RefusedLineReport(const std::string& file, const ImportLine& line);
// The row a line stands for: text takes fields A..G, a sheet columns A..L;
// an empty department takes the directorate (which then goes) or, without
// one, defaultDepartment. None when the line has no name (B).
std::optional<ImportRow> RowOfLine(const ImportLine& line, bool fromSheet,
                                   const std::string& defaultDepartment);

struct ImportSettings {
  std::string DefaultDepartment;  // Windows-1251
  // Everything runs as in a real import and is rolled back at the end: the
  // report tells what a real run would change.
  bool DryRun = false;
  // Written with the tree: the nesting's log and the audit record's page.
  ReplacementRecord Record{};
  int LockTimeoutSeconds = kHierarchyLockTimeoutSeconds;
};

// Told how far an import has got: the number of lines, then after each line.
// Cancelled, asked after each line, ends the import with everything rolled
// back.
struct ImportProgress {
  std::function<void(int total)> Start;
  std::function<void(int done)> Step;
  std::function<bool()> Cancelled;
};

// One list to import; Name (Windows-1251) names it in the report, empty for
// the page's own text. SkipFirstLine: the first line with text is a heading.
struct ImportFile {
  std::string Name;
  ImportSource Source;
  bool SkipFirstLine = false;
};

// Imports the lists in order as one transaction under the writers' lock:
// the user rows, the departments, the sub-divisions, then the tree (IGROUP,
// when the import changed it), its nesting table and the audit record; each
// row in a savepoint of its own, so that a row the database refuses is
// rolled back whole. The lists' tree (h) takes the saved tree after the
// commit and is left as it was otherwise. Cancelled, failed (a lost
// server, another workstation's lock) and dry runs roll everything back; the
// report says which. The lists are reopened at the end.
ImportReport RunImport(EditorParts parts, const std::vector<ImportFile>& files,
                       const ImportSettings& settings, const ImportProgress& progress = {});

// RunImport's rows alone, into parts' tree (a copy of original, which it
// takes again should it have to start over), in the open transaction of
// parts' database; false when progress.Cancelled stopped it. Raises DbError
// when a row cannot even be rolled back (a lost server).
bool ImportRows(EditorParts parts, const Hierarchy& original, const std::vector<ImportFile>& files,
                const ImportSettings& settings, const ImportProgress& progress,
                ImportReport& report);

// An empty separator is refused with a message (false).
bool CheckSeparator(const std::string& separator);

// The import of one row after another into a tree (a working copy of the
// window's), in the open transaction of parts' database: the look-ups come
// from indexes read at the start, every change follows them. The user list,
// which each placed user would reload, is not reloaded: RunImport does it
// once at the end.
// The ClearStr forms of the names the rows of some lists look up: the
// users', each once, and the directorates' and departments'.
struct ImportNames {
  std::vector<std::string> Users;
  std::unordered_set<std::string> Places;
};
ImportNames RowNames(const std::vector<ImportFile>& files, const std::string& defaultDepartment);

struct DeferredWritesRefused : DbError {
  using DbError::DbError;
};

class UserImport {
 public:
  // names: what the rows will look up (RowNames of the lists); deferred:
  // the users' updates wait for FlushUserWrites.
  UserImport(EditorParts parts, ImportReport& report, const ImportNames& names,
             bool deferred = false);
  ~UserImport();
  UserImport(const UserImport&) = delete;
  UserImport& operator=(const UserImport&) = delete;

  // One row, its contacts and its entry in the report; fields as read.
  // Raises DbError when the row cannot even be rolled back (a lost server).
  void Import(const ImportRow& row, const std::string& file,
              const std::vector<std::string>& fields);
  // Runs the deferred updates; raises DeferredWritesRefused when the
  // database refuses one (none is written then).
  void FlushUserWrites();

 private:
  struct Plan;
  std::string ImportOne(const ImportRow& row, ImportReport& done);
  // Where a placed user goes: its parent when the node is there, and that
  // parent's level.
  struct UserPlace {
    TreeNode* Parent = nullptr;
    int Level = 0;
  };
  std::optional<std::string> PlanPlace(const ImportRow& row, const ImportTables::User& user,
                                       Plan& plan);
  std::optional<std::string> PlanDirectorate(const ImportRow& row, Plan& plan, TreeNode*& selected);
  std::optional<std::string> PlanDepartment(const ImportRow& row, TreeNode* selected, Plan& plan,
                                            UserPlace& place);
  std::optional<std::string> CheckUserPlace(const ImportRow& row, const ImportTables::User& user,
                                            const UserPlace& place, Plan& plan);
  int StatementsOf(const ImportRow& row) const;
  void Write(const ImportRow& row, int resId, Plan& plan, ImportReport& done);
  int FindOrAddDepartment(const std::string& name, ImportReport& done);
  std::optional<int> FindOrAddSubdivision(const ImportRow& row, ImportReport& done);
  void Place(int resId, const Plan& plan, ImportReport& done);
  void Select(TreeNode* node);

  std::unique_ptr<UsersReopenedOnce> lists_;
  EditorParts p_;
  ImportReport& report_;
  ImportTreeIndex index_;
  std::unique_ptr<ImportTables> tables_;
  std::string moveFailure_;  // a department move PlaceUser could not write
};

}  // namespace orgtree
