#include "admin_import.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "admin_session.h"
#include "editor/core/tree_store.h"
#include "editor/import/import_report.h"
#include "editor/import/user_import.h"
#include "hierarchy/hierarchy.h"
#include "readers/import_source.h"
#include "readers/text_reader.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/text.h"
#include "support/throttle.h"
#include "terminal.h"
#include "terminal_lists.h"

namespace orgtree::admin {
namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) { interrupted = 1; }

// While it lives, SIGINT asks the import to stop (it rolls everything back
// and says so) instead of ending the process; a second one ends it.
class StopOnInterrupt {
 public:
  StopOnInterrupt() {
    interrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = &OnInterrupt;
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &old_);
  }
  ~StopOnInterrupt() { ::sigaction(SIGINT, &old_, nullptr); }
  StopOnInterrupt(const StopOnInterrupt&) = delete;
  StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

 private:
  struct sigaction old_ {};
};

std::vector<ImportFile> ReadFiles(const Options& o, const std::string& separator) {
  std::vector<ImportFile> files;
  for (const std::string& f : o.Files) {
    const bool sheet = IsSpreadsheetFile(f);
    ImportSource source = sheet ? ReadSpreadsheet(f) : ReadImportTextFile(f, separator);
    // A sheet's title row is known by its column B.
    files.push_back({PathForCore(std::filesystem::path(f).filename().string()), std::move(source),
                     !sheet && o.Header == HeadingLine::Heading});
  }
  return files;
}

// The rows not imported are written as the first file is.
TextFormat RejectedFormat(const std::vector<ImportFile>& files, const std::string& separator) {
  TextFormat format = files.empty() ? TextFormat{} : files.front().Source.Format;
  format.Separator = separator[0];
  return format;
}

// A text file whose first line reads like a heading needs to be told what it is.
bool HeadingDecided(const Options& o, const std::vector<ImportFile>& files) {
  if (o.Header != HeadingLine::Unknown) return true;
  bool decided = true;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (const ImportLine* line = HeadingCandidate(files[i].Source)) {
      Complain(o.Files[i] + ":" + std::to_string(line->LineNumber) + ": " +
               TrUtf8("първият ред прилича на заглавен ред; задайте --header, за да се "
                      "пропусне, или --no-header, за да се въведе"));
      decided = false;
    }
  }
  return decided;
}

// Rows done and the time left on a terminal's standard error, a few times a
// second.
ImportProgress TerminalProgress(int& total) {
  ImportProgress progress;
  progress.Cancelled = [] { return interrupted != 0; };
  if (!::isatty(STDERR_FILENO)) return progress;
  const auto start = std::make_shared<std::chrono::steady_clock::time_point>();
  const auto throttle = std::make_shared<Throttle>(std::chrono::milliseconds(250));
  progress.Start = [&total, start](int n) {
    total = n;
    *start = std::chrono::steady_clock::now();
  };
  progress.Step = [&total, start, throttle](int done) {
    if (done != total && !throttle->Due()) return;
    std::cerr << '\r'
              << ForTerminal(ProgressText(done, total, std::chrono::steady_clock::now() - *start))
              << "\033[K" << (done == total ? "\n" : "") << std::flush;
  };
  return progress;
}

// After the commit: a failure loses nothing of the import, and says so.
bool WriteRejected(const Options& o, const ImportReport& report, const TextFormat& format) {
  if (o.RejectedFile.empty() || report.NotImported.empty() || report.Cancelled ||
      !report.Failure.empty())
    return true;
  try {
    WriteWholeFile(o.RejectedFile, RejectedRowsFile(report, format));
    return true;
  } catch (const std::exception& e) {
    Complain(ForTerminal(e.what()));
    Complain(report.RolledBack()
                 ? TrUtf8("Невъведените редове не са записани във файл.")
                 : TrUtf8("Невъведените редове не са записани във файл; въведеното остава "
                          "записано."));
    return false;
  }
}

}  // namespace

int Import(const Options& o) {
  const std::string separator = SeparatorFromField(Utf8ToWin1251(o.Separator));
  if (!CheckSeparator(separator)) return 1;
  // The files first: one that cannot be read changes nothing.
  const std::vector<ImportFile> files = ReadFiles(o, separator);
  if (!HeadingDecided(o, files)) return 1;
  Session s(o);
  if (!o.DryRun) s.RegisterWorkstation();
  Hierarchy h;
  TellEmptyRows(LoadStoredTree(h, s.WorkQuery()));
  TerminalFeedback feedback;
  EditorLists lists(s.Db(), feedback, UsersShown::ByName);
  ImportSettings settings;
  settings.DefaultDepartment = Utf8ToWin1251(o.DefaultDepartment);
  settings.DryRun = o.DryRun;
  int total = 0;
  ImportReport report;
  {
    const StopOnInterrupt stop;
    report = RunImport({h, lists, s.Dm()}, files, settings, TerminalProgress(total));
  }
  for (const std::string& line : ReportLines(report)) Report(ForTerminal(line));
  const bool rejectedWritten = WriteRejected(o, report, RejectedFormat(files, separator));
  if (report.Cancelled || !report.Failure.empty()) return 1;
  return report.NotImported.empty() && rejectedWritten ? 0 : 1;
}

}  // namespace orgtree::admin
