#include "admin_import.h"

#include <filesystem>
#include <string>
#include <vector>

#include "admin_session.h"
#include "editor/core/hierarchy_replacement.h"
#include "editor/core/tree_store.h"
#include "editor/import/import_report.h"
#include "editor/import/import_source.h"
#include "editor/import/text_reader.h"
#include "editor/import/user_import.h"
#include "hierarchy/hierarchy.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/text.h"
#include "terminal.h"
#include "terminal_lists.h"

namespace orgtree::admin {
namespace {

std::vector<ImportFile> ReadFiles(const Options& o, const std::string& separator) {
  std::vector<ImportFile> files;
  for (const std::string& f : o.Files) {
    ImportSource source =
        IsSpreadsheetFile(f) ? ReadSpreadsheet(f) : ReadImportTextFile(f, separator);
    files.push_back({PathForCore(std::filesystem::path(f).filename().string()), std::move(source)});
  }
  return files;
}

// The rows not imported are written as the first file is.
TextFormat RejectedFormat(const std::vector<ImportFile>& files, const std::string& separator) {
  TextFormat format = files.empty() ? TextFormat{} : files.front().Source.Format;
  format.Separator = separator[0];
  return format;
}

// Saves the tree as the window's exit saves it; false after saying why.
bool SaveImported(Session& s, Hierarchy& h) {
  s.RegisterWorkstation();
  return SaveHierarchy(h, s.Dm(), {}) == SaveResult::Written;
}

}  // namespace

int Import(const Options& o) {
  const std::string separator = SeparatorFromField(Utf8ToWin1251(o.Separator));
  if (!CheckSeparator(separator)) return 1;
  // The files first: one that cannot be read changes nothing.
  const std::vector<ImportFile> files = ReadFiles(o, separator);
  Session s(o);
  Hierarchy h;
  TellEmptyRows(LoadStoredTree(h, s.WorkQuery()));
  TerminalLists lists(s.Db());
  const ImportSettings settings{Utf8ToWin1251(o.DefaultDepartment), o.DryRun};
  const ImportReport report = RunImport({h, lists, s.Dm()}, files, settings);
  for (const std::string& line : ReportLines(report)) Report(ForTerminal(line));
  if (!o.RejectedFile.empty() && !report.NotImported.empty())
    WriteWholeFile(o.RejectedFile, RejectedRowsFile(report, RejectedFormat(files, separator)));
  if (!o.DryRun && h.FModified && !SaveImported(s, h)) return 1;
  return report.NotImported.empty() ? 0 : 1;
}

}  // namespace orgtree::admin
