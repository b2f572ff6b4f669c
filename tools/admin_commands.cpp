#include "admin_commands.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin_bulk.h"
#include "admin_chart.h"
#include "admin_diff.h"
#include "admin_import.h"
#include "admin_session.h"
#include "editor/core/hierarchy_check.h"
#include "editor/core/hierarchy_replacement.h"
#include "editor/core/hierarchy_snapshot.h"
#include "editor/core/nesting.h"
#include "editor/core/save_guard.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/tree_outline.h"
#include "support/dialogs.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/messages.h"
#include "support/terminal.h"
#include "terminal.h"

namespace orgtree::admin {

namespace {

// Rebuilds HNESTEDNODES from the tree IGROUP holds; false, after saying
// why, when a statement of the rebuild failed.
bool RebuildNesting(Session& s) {
  const std::optional<std::size_t> rows = BuildStoredNesting(s.Man(), s.WorkQuery());
  // The core has told why (on standard error) and kept the old table.
  if (!rows) return false;
  Report(TrUtf8("Вложените отдели са построени наново, редове: ") + std::to_string(*rows));
  return true;
}

// The window's question before a restore, asked on the terminal.
bool Confirmed(const std::string& file) {
  if (!StdinIsTerminal()) {
    Complain(TrUtf8("няма терминал, на който да се попита; потвърдете с --yes"));
    return false;
  }
  const std::string name = std::filesystem::absolute(file).string();
  if (Dialogs().Confirm(
          " " +
          Tr("Текущото дърво на йерархия ще бъде изтрито и ще бъде въведено записаното в файл") +
          " : " + PathForCore(name))) {
    return true;
  }
  Complain(TrUtf8("Отказано; нищо не е променено."));
  return false;
}

// A file that would empty the hierarchy, or with --yes cut it to under half,
// is entered only when the command line says so. False after saying why.
bool SizeAllowed(const Options& o, std::size_t records, std::int64_t stored) {
  Report(ForTerminal(ReplacementCountText(records, stored)));
  if (records == 0 && !o.AllowEmpty) {
    Complain(
        TrUtf8("Файлът не съдържа нито един запис и би изпразнил йерархията; за това "
               "добавете --allow-empty. IGROUP е непроменена."));
    return false;
  }
  if (o.Yes && records > 0 && ShrinksByHalf(records, stored) && !o.AllowShrink) {
    Complain(
        TrUtf8("Файлът съдържа по-малко от половината от записаните редове (отрязан или "
               "друг файл?); с --yes това се разрешава само с --allow-shrink. IGROUP е "
               "непроменена."));
    return false;
  }
  return true;
}

// What the window says when a file is not entered: SError, the reason, the
// verdict.
void ReportNotEntered(const RestoreReport& report, const Options& o) {
  Complain(ForTerminal(SError) + " : " + ForTerminal(RefusedRecordsText(report)) + " " +
           TrUtf8("файлът не е въведен"));
  if (o.KeepPartial && report.Entered == 0) {
    Complain(
        TrUtf8("IGROUP е непроменена: нито един запис не е въведен, а празна йерархия се "
               "записва само с --allow-empty."));
  } else {
    Complain(TrUtf8("IGROUP е непроменена; с --keep-partial се запазват въведените записи."));
  }
}

void ReportEntered(const std::string& file, const RestoreReport& report) {
  if (report.Refused == 0) {
    Report(TrUtf8("Файлът") + " " + file + " " + TrUtf8("беше въведен успешно"));
    Report(TrUtf8("Въведени записи: ") + std::to_string(report.Entered));
  } else {
    Complain(ForTerminal(RefusedRecordsText(report)));
    Complain(TrUtf8("Въведените записи са запазени (--keep-partial)."));
  }
}

// Replaces IGROUP by records under the hierarchy's write lock, as the
// window's save holds it, with the nesting table and the audit record in the
// same transaction, and commits unless a record was refused without
// --keep-partial, or unless it would leave IGROUP empty without
// --allow-empty. None, after saying so, when another workstation kept the
// table longer than the lock timeout.
std::optional<RestoreOutcome> ReplaceUnderLock(Session& s, const std::vector<IgtRecord>& records,
                                               const Options& o) {
  try {
    return RestoreWithStoredNesting(s.Dm(), records, {o.KeepPartial, o.AllowEmpty});
  } catch (const DbError& e) {
    if (!IsLockConflict(e)) throw;
    Complain(ForTerminal(OtherWorkstationSavingText()) + " " + TrUtf8("IGROUP е непроменена.") +
             " " + ForTerminal(TryAgainText()));
    return std::nullopt;
  }
}

int Export(const Options& o) {
  Session s(o);
  const std::size_t records = ExportHierarchyFile(s.WorkQuery(), o.File);
  Report(TrUtf8("Записани във файла записи: ") + std::to_string(records));
  return 0;
}

// The outline as the system keeps it (Windows-1251, CR LF), or as a Linux
// text (UTF-8, LF) with --encoding utf-8.
void WriteOutline(const Tree& tree, const Options& o) {
  if (o.Encoding == "utf-8") {
    WriteWholeFile(o.File, ForTerminal(TreeOutline(tree)));
  } else {
    ExportTreeOutline(tree, o.File);
  }
}

int Outline(const Options& o) {
  Session s(o);
  Hierarchy h;
  LoadStoredTree(h, s.WorkQuery());
  WriteOutline(h.TV, o);
  Report(TrUtf8("Записани във файла възли: ") + std::to_string(h.TV.Count()));
  return 0;
}

// The file as a whole first: one that cannot be read, or whose records form
// no tree, changes nothing and asks nothing.
std::optional<std::vector<IgtRecord>> ReadRestoreFile(const std::string& file) {
  try {
    return ReadHierarchyFile(file);
  } catch (const FileError& e) {
    Complain(ForTerminal(SError) + " : " + ForTerminal(e.what()) + " " +
             TrUtf8("файлът не е въведен"));
    Complain(TrUtf8("IGROUP е непроменена."));
    return std::nullopt;
  }
}

int Restore(const Options& o) {
  const std::optional<std::vector<IgtRecord>> records = ReadRestoreFile(o.File);
  if (!records) return 1;
  Session s(o);
  if (o.DryRun) {
    PrintStoredDifference(s, *records);
    Complain(TrUtf8("Само проверка: IGROUP е непроменена."));
    return 0;
  }
  if (!SizeAllowed(o, records->size(), ReadStoredVersions(s.Db()).Rows)) return 1;
  if (!o.Yes && !Confirmed(o.File)) return 1;
  s.RegisterWorkstation();
  const std::optional<RestoreOutcome> out = ReplaceUnderLock(s, *records, o);
  if (!out) return 1;
  if (!out->Committed) {
    ReportNotEntered(out->Records, o);
    return 1;
  }
  // Committed: nothing after this point asks the database, so that a server
  // lost now cannot turn a done restore into a failure.
  ReportEntered(o.File, out->Records);
  Report(TrUtf8("Вложените отдели са построени наново, редове: ") +
         std::to_string(out->NestingRows));
  return out->Records.Refused == 0 ? 0 : 1;
}

int Nesting(const Options& o) {
  Session s(o);
  return RebuildNesting(s) ? 0 : 1;
}

int Check(const Options& o) {
  Session s(o);
  int errors = 0, warnings = 0;
  for (const CheckFinding& f : CheckHierarchy(s.Db())) {
    const bool error = f.Severity == CheckFinding::Level::Error;
    (error ? errors : warnings)++;
    Report(ForTerminal(FindingLine(f)));
  }
  Complain(TrUtf8("Грешки: ") + std::to_string(errors) + TrUtf8(", предупреждения: ") +
           std::to_string(warnings));
  return errors > 0 || (o.Strict && warnings > 0) ? 1 : 0;
}

}  // namespace

int RunCommand(const Options& o) {
  switch (o.Run) {
    case Command::Export:
      return Export(o);
    case Command::Outline:
      return Outline(o);
    case Command::Restore:
      return Restore(o);
    case Command::Nesting:
      return Nesting(o);
    case Command::Check:
      return Check(o);
    case Command::Missing:
      return Missing(o);
    case Command::AutoAdd:
      return AutoAdd(o);
    case Command::Import:
      return Import(o);
    case Command::Diff:
      return Diff(o);
    case Command::Chart:
      return Chart(o);
    case Command::StaffList:
      return StaffListCommand(o);
  }
  return 2;
}

}  // namespace orgtree::admin
