#pragma once
// What an import did, or with a dry run would do: the departments and
// sub-divisions it created, the departments it renamed, the users it
// updated and placed, and the rows it did not import, with why. Texts are
// Windows-1251.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "readers/import_source.h"

namespace orgtree {

struct ImportReport {
  struct Renamed {
    std::string From, To;
  };
  // One user's columns before and after, as "column: old -> new" parts.
  struct UserChange {
    std::string Name;
    std::vector<std::string> Changes;
  };
  struct Placed {
    std::string Name;
    std::string To;    // the caption of the new parent
    std::string From;  // the caption of the old parent; empty when newly placed
  };
  struct Rejected {
    std::string File;  // empty for the page's own text
    int Line = 0;
    std::string Name;
    std::string Reason;
    std::vector<std::string> Fields;  // the row as read, to fix and import again
  };

  // A cell whose value the file does not hold: its field was left as stored.
  struct UnreadCell {
    std::string File;
    int Line = 0;
    int Column = 0;  // A = 0
  };

  int Rows = 0;      // rows with any text, the skipped header included
  int Imported = 0;  // rows whose user was written
  std::vector<std::string> DepartmentsCreated;
  std::vector<std::string> SubdivisionsCreated;
  std::vector<Renamed> DepartmentsRenamed;
  std::vector<UserChange> UsersUpdated;
  std::vector<Placed> UsersPlaced;
  std::vector<std::string> NotFound;
  std::vector<std::string> Inactive;
  std::vector<Rejected> NotImported;
  std::vector<UnreadCell> Unread;
  bool DryRun = false;
  // A dry run's difference of the tree it would save from the tree it
  // started from, one line per change (tree_difference.h).
  std::vector<std::string> TreeChanges{};
  // Nothing was written: the user stopped the import, or the database
  // refused the whole (Failure says why).
  bool Cancelled = false;
  std::string Failure;
  bool RolledBack() const { return DryRun || Cancelled || !Failure.empty(); }
};

// How far an import has got: "done от total реда", and once the pace is
// known, the time left at that pace ("остават около 1 мин 05 с").
std::string ProgressText(int done, int total, std::chrono::steady_clock::duration elapsed);

// The letter of a column from 0 (A).
std::string ColumnName(int column);
// Adds what one row wrote (its lists) to the report.
void AddRowReport(ImportReport& to, ImportReport&& row);

// How many rows not imported the message box names; the log names them all.
inline constexpr std::size_t kRejectedShown = 20;

// The summary as log lines: the counts, then each list.
std::vector<std::string> ReportLines(const ImportReport& report);
// The summary for a message box: the counts and the first kRejectedShown
// rows not imported.
std::string ReportMessage(const ImportReport& report);
// Why a cell the reader could not read keeps its field: the .xls holds no
// result of its formula (translated).
std::string UnstoredFormulaText();
// One row not imported as the summary names it: file:line, name, reason.
std::string RejectedLine(const ImportReport::Rejected& row);

// The rows not imported as a CSV text (Windows-1251, CR LF): the fields of
// each row, columns A to L, then the reason; a field that holds the
// separator, a double quote or a line end is quoted with its quotes doubled.
std::string RejectedRowsCsv(const ImportReport& report, char separator = ';');

// The same rows as a file written as format says: with its separator, its
// line ends and in its encoding (with the byte-order mark the encoding
// has), so that it imports again as the rows were read.
std::string RejectedRowsFile(const ImportReport& report, const TextFormat& format);

}  // namespace orgtree
