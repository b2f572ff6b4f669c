#include "support/widgets/qt_dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QValidator>

#include "support/widgets/qt_text.h"

namespace orgtree {

namespace {

// Refuses text that the core could not store, so an input box never hands
// back a character outside Windows-1251, a NUL or more bytes than the column
// it is meant for holds.
class Win1251Validator final : public QValidator {
 public:
  Win1251Validator(std::size_t maxBytes, QObject* parent)
      : QValidator(parent), maxBytes_(maxBytes) {}
  State validate(QString& input, int&) const override {
    try {
      return FitsInputBox(FromQ(input), maxBytes_) ? Acceptable : Invalid;
    } catch (const EncodingError&) {
      return Invalid;
    }
  }

 private:
  std::size_t maxBytes_;
};

QString Title() { return QApplication::applicationDisplayName(); }

// A question asked in the middle of long work shows the ordinary pointer.
class OrdinaryCursor {
 public:
  OrdinaryCursor() : set_(QApplication::overrideCursor() != nullptr) {
    if (set_) QApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~OrdinaryCursor() {
    if (set_) QApplication::restoreOverrideCursor();
  }
  OrdinaryCursor(const OrdinaryCursor&) = delete;
  OrdinaryCursor& operator=(const OrdinaryCursor&) = delete;

 private:
  bool set_;
};

QMessageBox::Icon SeverityIcon(Severity severity) {
  switch (severity) {
    case Severity::Warning:
      return QMessageBox::Warning;
    case Severity::Error:
      return QMessageBox::Critical;
    case Severity::Information:
      break;
  }
  return QMessageBox::Information;
}

std::string ToPath(const QString& file) { return QFile::encodeName(file).toStdString(); }

// One entry of a filter: a description and its patterns.
struct FilterEntry {
  QString description;
  QStringList patterns;
};

std::vector<FilterEntry> ParseFilter(const std::string& filter) {
  const QStringList parts = ToQ(filter).split(QLatin1Char('|'));
  std::vector<FilterEntry> entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    entries.push_back({parts[i], parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)});
  }
  return entries;
}

// Each pattern with its lower- and upper-case spellings: a desktop's own
// (GTK) file dialog matches case-sensitively, and "*.IGT" would hide the
// proposed "….igt".
QStringList EitherCase(const QStringList& patterns) {
  QStringList spellings;
  for (const QString& pattern : patterns)
    for (const QString& spelling : {pattern, pattern.toLower(), pattern.toUpper()})
      if (!spellings.contains(spelling)) spellings << spelling;
  return spellings;
}

QString NameFilter(const FilterEntry& entry) {
  return entry.description + QLatin1String(" (") +
         EitherCase(entry.patterns).join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The extension of an entry made of one "*.ext" pattern, else empty.
QString DefaultSuffix(const FilterEntry& entry) {
  if (entry.patterns.size() != 1) return {};
  const QString& pattern = entry.patterns.front();
  if (!pattern.startsWith(QLatin1String("*."))) return {};
  const QString suffix = pattern.mid(2);
  const bool wildcard = suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?'));
  return wildcard ? QString() : suffix;
}

// Gives the dialog the filter with its index-th entry (from 1; else the
// first) chosen, and that entry's extension as the default one.
void SetFilter(QFileDialog& dialog, const std::string& filter, int index) {
  const std::vector<FilterEntry> entries = ParseFilter(filter);
  if (entries.empty()) return;
  QStringList filters;
  for (const FilterEntry& entry : entries) filters << NameFilter(entry);
  const bool inRange = index >= 1 && static_cast<std::size_t>(index) <= entries.size();
  const std::size_t chosen = inRange ? static_cast<std::size_t>(index - 1) : 0;
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters[chosen]);
  dialog.setDefaultSuffix(DefaultSuffix(entries[chosen]));
}

// An explicit default extension takes the place of the filter's.
void SetDefaultExtension(QFileDialog& dialog, const std::string& extension) {
  if (!extension.empty()) dialog.setDefaultSuffix(QFile::decodeName(extension.c_str()));
}

std::vector<std::string> RunFileDialog(QFileDialog& dialog) {
  const OrdinaryCursor pointer;
  std::vector<std::string> files;
  if (dialog.exec() != QDialog::Accepted) return files;
  for (const QString& file : dialog.selectedFiles()) files.push_back(ToPath(file));
  return files;
}

}  // namespace

QStringList QtNameFilters(const std::string& filter) {
  QStringList filters;
  for (const FilterEntry& entry : ParseFilter(filter)) filters << NameFilter(entry);
  return filters;
}

// The module's texts break lines with a carriage return, alone or before a
// line feed; a Qt message box breaks only on the line feed.
QString MessageText(const std::string& text) {
  QString q = ToQ(text);
  q.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return q;
}

void QtDialogs::ShowMessage(const std::string& text, Severity severity) {
  QMessageBox box(SeverityIcon(severity), Title(), MessageText(text), QMessageBox::Ok, parent_);
  Bind(box);
  const OrdinaryCursor pointer;
  box.exec();
}

bool QtDialogs::Confirm(const std::string& text, DefaultAnswer defaultAnswer) {
  QMessageBox box(QMessageBox::Question, Title(), MessageText(text),
                  QMessageBox::Yes | QMessageBox::No, parent_);
  box.setDefaultButton(defaultAnswer == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  Bind(box);
  const OrdinaryCursor pointer;
  return box.exec() == QMessageBox::Yes;
}

std::size_t QtDialogs::Choose(const std::string& text, const std::vector<std::string>& answers,
                              std::size_t defaultAnswer, std::size_t escapeAnswer) {
  QMessageBox box(QMessageBox::Question, Title(), MessageText(text), QMessageBox::NoButton,
                  parent_);
  std::vector<QPushButton*> buttons;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const auto role = i == escapeAnswer ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
    buttons.push_back(box.addButton(ToQ(answers[i]), role));
  }
  if (defaultAnswer < buttons.size()) box.setDefaultButton(buttons[defaultAnswer]);
  if (escapeAnswer < buttons.size()) box.setEscapeButton(buttons[escapeAnswer]);
  Bind(box);
  const OrdinaryCursor pointer;
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (box.clickedButton() == buttons[i]) return i;
  }
  return escapeAnswer;
}

std::optional<std::string> QtDialogs::InputBox(const std::string& caption,
                                               const std::string& prompt,
                                               const std::string& defaultText,
                                               std::size_t maxBytes) {
  QInputDialog dialog(parent_);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(ToQ(caption));
  dialog.setLabelText(ToQ(prompt));
  if (auto* edit = dialog.findChild<QLineEdit*>()) {
    // Every Windows-1251 character is one byte and one UTF-16 unit, so the
    // edit's own limit stops typing and cuts a paste at the column's length.
    if (maxBytes > 0) edit->setMaxLength(static_cast<int>(maxBytes));
    edit->setValidator(new Win1251Validator(maxBytes, edit));
  }
  dialog.setTextValue(ToQ(defaultText));
  Bind(dialog);
  const OrdinaryCursor pointer;
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const std::string answer = FromQ(dialog.textValue());
  // Text set past the validator is refused, not handed back cut.
  if (!FitsInputBox(answer, maxBytes)) return std::nullopt;
  return answer;
}

std::string QtDialogs::OpenFileName(const std::string& title, const FileDialogOptions& options) {
  QFileDialog dialog(parent_, ToQ(title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (!options.Folder.empty()) dialog.setDirectory(QFile::decodeName(options.Folder.c_str()));
  SetFilter(dialog, options.Filter, 1);
  SetDefaultExtension(dialog, options.DefaultExtension);
  Bind(dialog);
  std::vector<std::string> files = RunFileDialog(dialog);
  return files.empty() ? std::string() : files.front();
}

std::vector<std::string> QtDialogs::OpenFileNames(const std::string& title,
                                                  const std::string& filter, int filterIndex,
                                                  const std::string& folder) {
  QFileDialog dialog(parent_, ToQ(title));
  if (!folder.empty()) dialog.setDirectory(QFile::decodeName(folder.c_str()));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  SetFilter(dialog, filter, filterIndex);
  Bind(dialog);
  return RunFileDialog(dialog);
}

std::string QtDialogs::SaveFileName(const std::string& title, const FileDialogOptions& options) {
  QFileDialog dialog(parent_, ToQ(title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.AskBeforeOverwrite);
  SetFilter(dialog, options.Filter, 1);
  SetDefaultExtension(dialog, options.DefaultExtension);
  if (!options.FileName.empty()) dialog.selectFile(QFile::decodeName(options.FileName.c_str()));
  Bind(dialog);
  std::vector<std::string> files = RunFileDialog(dialog);
  return files.empty() ? std::string() : files.front();
}

}  // namespace orgtree
