// The handlers of the import page TabSheet2: a staff list from a text, CSV
// or spreadsheet file, or from the memo mm, into the tables and the tree.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <chrono>
#include <filesystem>

#include "editor/core/snapshot_names.h"
#include "editor/import/import_report.h"
#include "editor/import/import_source.h"
#include "editor/import/user_import.h"
#include "editor/ui/stop_button.h"
#include "editor/ui/treeset.h"
#include "support/dialogs.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/widgets/qt_text.h"
#include "ui_treeset.h"

namespace orgtree {
namespace {

// OD1's filter; spreadsheets of every kind the readers take, chosen at the start.
constexpr const char* kImportFilter =
    "Text Files|*.txt|Comma Separated|*.csv|Excel|*.xls|Spreadsheets|*.xls *.xlsx *.ods|All|*.*";
constexpr int kImportFilterIndex = 4;

// A name holding a space, a comma or a double quote is quoted in the question.
std::string NamesForQuestion(const std::vector<std::string>& files) {
  std::string out;
  for (const std::string& f : files) {
    if (!out.empty()) out += ",";
    const std::string name = PathInMessage(f);
    out += name.find_first_of(" ,\"") == std::string::npos ? name : "\"" + name + "\"";
  }
  return out;
}

std::string DisplayName(const std::string& path) {
  return PathInMessage(std::filesystem::path(path).filename().string());
}

// The file's lines as the memo's: the end of the last line makes no empty line.
std::string MemoLines(std::string text) {
  if (text.ends_with('\n')) text.pop_back();
  if (text.ends_with('\r')) text.pop_back();
  return text;
}

// The status line's progress text, every so many rows.
constexpr int kProgressTextRows = 50;

std::string HeadingQuestion(const ImportLine& line) {
  return Tr("Първият ред прилича на заглавен ред:") + " " + std::to_string(line.LineNumber) + "\r" +
         Tr("Да се пропусне ли като заглавие (Да), или да се въведе като данни (Не)?");
}

void OfferRejectedRows(const ImportReport& report) {
  // A stopped or failed import's rows tell nothing: none was written.
  if (report.NotImported.empty() || report.Cancelled || !report.Failure.empty() ||
      !Dialogs().Confirm(Tr("Да се запишат ли невъведените редове във файл?")))
    return;
  FileDialogOptions options;
  options.Filter = "Comma Separated|*.csv";
  options.DefaultExtension = "csv";
  options.FileName = "rejected.csv";
  const std::string path = Dialogs().SaveFileName(Tr("Невъведени редове"), options);
  if (path.empty()) return;
  try {
    WriteWholeFile(path, RejectedRowsCsv(report));
  } catch (const std::exception& e) {
    // The import is committed or rolled back already: only the file is lost.
    Dialogs().ShowMessage(Tr("Невъведените редове не са записани във файл:") + " " + e.what());
  }
}

}  // namespace

void TtreeSet_f::sbFileSelectClick() {
  const std::vector<std::string> files =
      Dialogs().OpenFileNames(Tr("Избор на файл за въвеждане"), kImportFilter, kImportFilterIndex);
  if (files.empty() || !std::filesystem::is_regular_file(files.front())) return;
  if (!IsSpreadsheetFile(files.front())) {
    ui().sbImport->setEnabled(true);
    ui().mm->setPlainText(ToQ(MemoLines(ReadImportTextFile(files.front()))));
    return;
  }
  if (!Dialogs().Confirm(Tr("Информацията за потребителите и отделите ще бъде въведена от файл :") +
                         " " + NamesForQuestion(files) + "\r" +
                         Tr("Да се продължи ли с операцията?")))
    return;
  ui().sbImport->setEnabled(false);
  // Every file is read before anything is written: one that cannot be read
  // imports nothing.
  std::vector<ImportFile> sources;
  for (const std::string& f : files) sources.push_back({DisplayName(f), ReadSpreadsheet(f)});
  RunImportAndReport(sources);
}

void TtreeSet_f::sbImportClick() {
  const std::string separator = FromQ(ui().edSep->text()).substr(0, 1);
  if (!CheckSeparator(separator)) return;
  std::vector<ImportFile> sources;
  sources.push_back({"", ParseImportText(FromQ(ui().mm->toPlainText()), separator)});
  if (const ImportLine* line = HeadingCandidate(sources.front().Source))
    sources.front().SkipFirstLine = Dialogs().Confirm(HeadingQuestion(*line));
  RunImportAndReport(sources);
}

void TtreeSet_f::RunImportAndReport(const std::vector<ImportFile>& files) {
  // Every active user is in qrRes on the tab by name.
  QTabBar& tabs = *ui().tcPerGroup;
  const int byName = TabIndexByName(kTabByName);
  if (tabs.currentIndex() != byName)
    tabs.setCurrentIndex(byName);
  else
    tcPerGroupChange();
  ImportReport report;
  {
    const LongWorkPaint::Work work(longWork_);
    StopButtonScope stop(*ui().sbStop);
    int total = 0;
    const auto start = std::chrono::steady_clock::now();
    ImportProgress progress;
    progress.Start = [this, &total](int n) {
      total = n;
      longWork_.Start(std::max(n, 1));
    };
    progress.Step = [this, &total, start](int done) {
      longWork_.SetPosition(done);
      if (done % kProgressTextRows == 0 || done == total)
        Status(ProgressText(done, total, std::chrono::steady_clock::now() - start));
    };
    progress.Cancelled = [&stop] { return stop.Stopped(); };
    ImportSettings settings;
    settings.DefaultDepartment = FromQ(ui().edDefDest->text());
    settings.DryRun = ui().cbDryRun->isChecked();
    settings.Record = Record();
    report = RunImport(Parts(), files, settings, progress);
    for (const std::string& line : ReportLines(report)) Log(line);
    longWork_.SetPosition(ui().pb->maximum());
  }
  Status(report.RolledBack() && !report.DryRun
             ? Tr("Въвеждането не е записано.")
             : Tr("Въведени:") + " " + std::to_string(report.Imported) + ", " + Tr("невъведени:") +
                   " " + std::to_string(report.NotImported.size()));
  Dialogs().ShowMessage(ReportMessage(report));
  OfferRejectedRows(report);
}

}  // namespace orgtree
