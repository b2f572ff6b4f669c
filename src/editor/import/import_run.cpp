// The import as one unit of work: every row, then the tree, its nesting
// table and the audit record, in one transaction under the writers' lock,
// on a working copy of the tree that replaces the lists' tree only once the
// transaction is committed.
#include <unordered_set>
#include <utility>

#include "data/db_error.h"
#include "data/query.h"
#include "editor/core/bulk_build.h"
#include "editor/core/db_failure_text.h"
#include "editor/core/hierarchy_replacement.h"
#include "editor/core/save_guard.h"
#include "editor/core/tree_difference.h"
#include "editor/core/tree_store.h"
#include "editor/import/user_import.h"
#include "hierarchy/hierarchy_copy.h"
#include "support/dialogs.h"
#include "support/i18n.h"
#include "support/messages.h"
#include "support/text.h"

namespace orgtree {

namespace {

bool Cancelled(const ImportProgress& progress) {
  return progress.Cancelled && progress.Cancelled();
}

}  // namespace

namespace {

// Every row of every list, the users' updates deferred or not; false when
// the user stopped it.
bool ImportEachRow(EditorParts parts, const std::vector<ImportFile>& files,
                   const ImportSettings& settings, const ImportProgress& progress,
                   ImportReport& report, bool deferred) {
  int total = 0, done = 0;
  for (const ImportFile& f : files) total += static_cast<int>(f.Source.Lines.size());
  if (progress.Start) progress.Start(total);
  UserImport import(parts, report, RowNames(files, settings.DefaultDepartment), deferred);
  for (const ImportFile& f : files) {
    bool heading = f.SkipFirstLine;
    for (const ImportLine& line : f.Source.Lines) {
      if (Cancelled(progress)) return false;
      if (progress.Step) progress.Step(++done);
      if (IsBlankLine(line)) continue;
      if (std::exchange(heading, false) || (f.Source.FromSheet && IsSheetHeader(line))) continue;
      if (!line.Refused.empty()) {
        ++report.Rows;
        report.NotImported.push_back(RefusedLineReport(f.Name, line));
        continue;
      }
      if (const auto row = RowOfLine(line, f.Source.FromSheet, settings.DefaultDepartment)) {
        import.Import(*row, f.Name, line.Fields);
        continue;
      }
      ++report.Rows;
      report.NotImported.push_back(
          {f.Name, line.LineNumber, std::string(), Tr("няма име (колона B)"), line.Fields});
    }
  }
  import.FlushUserWrites();
  return true;
}

void Run(Database& db, const char* sql) {
  Query q(db);
  q.SetSQL(sql);
  q.ExecSQL();
}

}  // namespace

bool ImportRows(EditorParts parts, const Hierarchy& original, const std::vector<ImportFile>& files,
                const ImportSettings& settings, const ImportProgress& progress,
                ImportReport& report) {
  Database& db = parts.Data.db_data;
  const ImportReport empty = report;
  Run(db, "savepoint import_rows");
  if (!parts.H.TV.First()) BulkBuild(parts).CreateRoot();
  try {
    const bool done = ImportEachRow(parts, files, settings, progress, report, true);
    Run(db, "release savepoint import_rows only");
    return done;
  } catch (const DeferredWritesRefused&) {
  }
  // A block of users' updates was refused: the rows once more, each on its
  // own, so that the refused one is told and the others go in.
  Run(db, "rollback to savepoint import_rows");
  CopyHierarchy(original, parts.H);
  if (!parts.H.TV.First()) BulkBuild(parts).CreateRoot();
  report = empty;
  return ImportEachRow(parts, files, settings, progress, report, false);
}

namespace {

// Whether IGROUP still holds what the tree was loaded from, or the user lets
// the import overwrite what another workstation saved since.
bool MayReplaceStoredTree(Hierarchy& work, TDM& dm) {
  if (!work.Pool.Stored || StoredAsLoaded(work.Pool, dm.WQ, dm.db_data)) return true;
  return Dialogs().Confirm(ChangedElsewhereQuestion(), DefaultAnswer::No);
}

// Runs in the writers' transaction; true when it is to be committed. The
// tree is written only when the import changed it.
bool ImportAndWrite(EditorParts parts, Hierarchy& work, const std::vector<ImportFile>& files,
                    const ImportSettings& settings, const ImportProgress& progress,
                    ImportReport& report, std::optional<WrittenTreeRows>& written) {
  TDM& dm = parts.Data;
  if (!settings.DryRun && !MayReplaceStoredTree(work, dm)) {
    report.Cancelled = true;
    return false;
  }
  work.FModified = false;
  if (!ImportRows({work, parts.Lists, dm}, parts.H, files, settings, progress, report)) {
    report.Cancelled = true;
    return false;
  }
  if (work.FModified) {
    if (const auto refused = RefusedBeforeSave(work.TV, work.Pool)) {
      if (*refused != SaveResult::NothingToSave) {
        report.Failure = HierarchyNotSavedText();
        return false;
      }
    } else {
      written = WriteTreeRows(work.TV, work.Pool, dm.WQ, dm.db_data);
      WriteNestingAndRecord(work, dm, settings.Record);
    }
  }
  if (Cancelled(progress)) {
    report.Cancelled = true;
    return false;
  }
  return !settings.DryRun;
}

std::string FailureText(const DbError& e) {
  if (IsLockConflict(e)) return OtherWorkstationSavingText() + " " + TryAgainText();
  const std::string lost =
      IsConnectionLost(e) ? Tr("връзката с базата данни е прекъсната") + "; " : std::string();
  return lost + SError + " : " + e.what();
}

// After the transaction: the lists show the database again, when it is there.
void ReopenLists(IEditorLists& lists) {
  try {
    lists.ReopenDestTable(0);
    lists.ReopenUsers();
  } catch (const DbError&) {
    // The connection is gone; the report says so already.
  }
}

}  // namespace

ImportReport RunImport(EditorParts parts, const std::vector<ImportFile>& files,
                       const ImportSettings& settings, const ImportProgress& progress) {
  ImportReport report;
  report.DryRun = settings.DryRun;
  Hierarchy work;
  CopyHierarchy(parts.H, work);
  Database& db = parts.Data.db_data;
  std::optional<WrittenTreeRows> written;
  try {
    HierarchyWriteLock lock(db, settings.LockTimeoutSeconds);
    if (ImportAndWrite(parts, work, files, settings, progress, report, written)) {
      lock.Commit();
      if (written) {
        KeepWrittenTreeRows(work.Pool, *written, db);
        work.FModified = false;
        CopyHierarchy(work, parts.H);
      }
    }
  } catch (const DbError& e) {
    report.Failure = FailureText(e);
  }
  // Rolled back: what the import would have changed in the tree.
  if (settings.DryRun && !report.Cancelled && report.Failure.empty())
    report.TreeChanges = TreeChangeLines(parts.H, work);
  // The lists were read inside the transaction.
  ReopenLists(parts.Lists);
  return report;
}

}  // namespace orgtree
