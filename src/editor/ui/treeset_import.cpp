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
#include "editor/import/user_import.h"
#include "editor/ui/file_folders.h"
#include "editor/ui/stop_button.h"
#include "editor/ui/treeset.h"
#include "readers/import_source.h"
#include "readers/text_lines.h"
#include "readers/text_reader.h"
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

// A file larger than this is shown in mm only in part: a memo slows down
// past it, and one huge line froze it.
constexpr std::size_t kMemoLines = 1000;
constexpr std::size_t kMemoBytes = 256 * 1024;

// The first lines of a file, as many as the memo shows, joined by LF.
std::string MemoText(const std::vector<std::string>& lines, std::size_t& shown) {
  std::string text;
  for (shown = 0; shown < lines.size() && shown < kMemoLines; ++shown) {
    if (text.size() + lines[shown].size() + 1 > kMemoBytes) break;
    if (shown > 0) text += '\n';
    text += lines[shown];
  }
  return text;
}

// The status line's progress text, every so many rows.
constexpr int kProgressTextRows = 50;

std::string HeadingQuestion(const ImportLine& line) {
  return Tr("Първият ред прилича на заглавен ред:") + " " + std::to_string(line.LineNumber) + "\r" +
         Tr("Да се пропусне ли като заглавие (Да), или да се въведе като данни (Не)?");
}

void OfferRejectedRows(const ImportReport& report, const TextFormat& format) {
  // A stopped or failed import's rows tell nothing: none was written.
  if (report.NotImported.empty() || report.Cancelled || !report.Failure.empty() ||
      !Dialogs().Confirm(Tr("Да се запишат ли невъведените редове във файл?")))
    return;
  FileDialogOptions options;
  options.Filter = Tr("Разделени със запетая") + "|*.csv";
  options.DefaultExtension = "csv";
  // Beside the imported file, where it is fixed and imported again.
  options.FileName =
      (std::filesystem::path(StartFolder(FileKind::Import)) / "rejected.csv").string();
  const std::string path = Dialogs().SaveFileName(Tr("Невъведени редове"), options);
  if (path.empty()) return;
  try {
    WriteWholeFile(path, RejectedRowsFile(report, format));
  } catch (const std::exception& e) {
    // The import is committed or rolled back already: only the file is lost.
    Dialogs().ShowMessage(Tr("Невъведените редове не са записани във файл:") + " " + e.what(),
                          Severity::Error);
  }
}

}  // namespace

void TtreeSet_f::sbFileSelectClick() {
  const std::vector<std::string> files =
      Dialogs().OpenFileNames(Tr("Избор на файл за въвеждане"), ImportFilter(), kImportFilterIndex,
                              StartFolder(FileKind::Import));
  if (files.empty() || !std::filesystem::is_regular_file(files.front())) return;
  RememberFolder(FileKind::Import, files.front());
  if (!IsSpreadsheetFile(files.front())) return LoadTextFile(files.front());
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

// A file read whole before anything is shown: one that is not a staff list
// is refused here, with its reason, and leaves mm as it was.
void TtreeSet_f::LoadTextFile(const std::string& path) {
  const TextLines text = ReadTextLines(path);
  std::size_t shown = 0;
  const std::string memo = MemoText(text.Lines, shown);
  memoFormat_ = text.Format;
  previewedFile_ = shown < text.Lines.size() ? path : std::string();
  ui().mm->setReadOnly(!previewedFile_.empty());
  ui().mm->setPlainText(ToQ(memo));
  ui().sbImport->setEnabled(true);
  if (!previewedFile_.empty())
    Log(Tr("Показани са първите") + " " + std::to_string(shown) + " " + Tr("от") + " " +
        std::to_string(text.Lines.size()) + " " +
        Tr("реда на файла; въвеждането чете целия файл."));
}

// The memo's own text, or the file it shows only the beginning of.
ImportSource TtreeSet_f::MemoOrFileSource(const std::string& separator) {
  if (!previewedFile_.empty()) return ReadImportTextFile(previewedFile_, separator);
  const TextLines text = TextLinesOf(ui().mm->toPlainText().toStdString(), "");
  ImportSource source = ParseImportLines(text.Lines, separator);
  source.Format.Encoding = memoFormat_.Encoding;
  source.Format.CrLf = memoFormat_.CrLf;
  return source;
}

void TtreeSet_f::sbImportClick() {
  const std::string separator = SeparatorFromField(FromQ(ui().edSep->text()));
  if (!CheckSeparator(separator)) return;
  std::vector<ImportFile> sources;
  sources.push_back({"", MemoOrFileSource(separator)});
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
  Dialogs().ShowMessage(ReportMessage(report),
                        report.Failure.empty() ? Severity::Information : Severity::Error);
  // Written as the first list was, with the page's separator.
  TextFormat format = files.empty() ? TextFormat{} : files.front().Source.Format;
  const std::string separator = SeparatorFromField(FromQ(ui().edSep->text()));
  if (!separator.empty()) format.Separator = separator[0];
  OfferRejectedRows(report, format);
}

}  // namespace orgtree
