// The handlers of the import page TabSheet2: a staff list from a text, CSV
// or spreadsheet file, or from the memo mm, into the tables and the tree.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <filesystem>

#include "editor/core/snapshot_names.h"
#include "editor/import/import_report.h"
#include "editor/import/import_source.h"
#include "editor/import/user_import.h"
#include "editor/ui/file_folders.h"
#include "editor/ui/treeset.h"
#include "support/dialogs.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/widgets/qt_text.h"
#include "ui_treeset.h"

namespace orgtree {
namespace {

// OD1's filter, translated; spreadsheets of every kind the readers take,
// chosen at the start.
std::string ImportFilter() {
  return Tr("Текстови файлове") + "|*.txt|" + Tr("Разделени със запетая") + "|*.csv|Excel|*.xls|" +
         Tr("Електронни таблици") + "|*.xls *.xlsx *.ods|" + Tr("Всички файлове") + "|*.*";
}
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

void OfferRejectedRows(const ImportReport& report) {
  if (report.NotImported.empty() ||
      !Dialogs().Confirm(Tr("Да се запишат ли невъведените редове във файл?")))
    return;
  FileDialogOptions options;
  options.Filter = Tr("Разделени със запетая") + "|*.csv";
  options.DefaultExtension = "csv";
  // Beside the imported file, where it is fixed and imported again.
  options.FileName =
      (std::filesystem::path(StartFolder(FileKind::Import)) / "rejected.csv").string();
  const std::string path = Dialogs().SaveFileName(Tr("Невъведени редове"), options);
  if (!path.empty()) WriteWholeFile(path, RejectedRowsCsv(report));
}

}  // namespace

void TtreeSet_f::sbFileSelectClick() {
  const std::vector<std::string> files =
      Dialogs().OpenFileNames(Tr("Избор на файл за въвеждане"), ImportFilter(), kImportFilterIndex,
                              StartFolder(FileKind::Import));
  if (files.empty() || !std::filesystem::is_regular_file(files.front())) return;
  RememberFolder(FileKind::Import, files.front());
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
    const ImportProgress progress{[this](int total) { longWork_.Start(std::max(total, 1)); },
                                  [this](int done) { longWork_.SetPosition(done); }};
    const ImportSettings settings{FromQ(ui().edDefDest->text()), ui().cbDryRun->isChecked()};
    report = RunImport(Parts(), files, settings, progress);
    for (const std::string& line : ReportLines(report)) Log(line);
    longWork_.SetPosition(ui().pb->maximum());
  }
  Status(Tr("Въведени:") + " " + std::to_string(report.Imported) + ", " + Tr("невъведени:") + " " +
         std::to_string(report.NotImported.size()));
  Dialogs().ShowMessage(ReportMessage(report));
  OfferRejectedRows(report);
}

}  // namespace orgtree
