#pragma once
// What orgtree-admin tells the user: results on standard output, messages
// and questions on standard error, all UTF-8. The core's texts are
// Windows-1251 and are converted here.
#include <string>

#include "support/dialogs.h"
#include "support/terminal.h"

namespace orgtree::admin {

// Text as it may reach a terminal: control bytes (C0 but line feed and tab,
// DEL, and the C1 controls of UTF-8) as \xNN, so that a name from the
// database or an import file never steers the administrator's terminal.
std::string Escaped(const std::string& utf8);
// One line of results (UTF-8), Escaped, on standard output unless a run's
// output itself goes there.
void Report(const std::string& line);
// From now on Report writes to standard error.
void ReportOnStandardError();
// One line on standard error, after the program's name (UTF-8), Escaped.
void Complain(const std::string& line);
// A core text as the terminal shows it (support/terminal.h).
using orgtree::ForTerminal;
// A file name (as the system spells it) as the core's texts hold it; a name
// Windows-1251 cannot hold stays as it is.
std::string PathForCore(const std::string& path);

// The dialogs of a program without a window: messages go to standard error,
// confirmations are asked on the terminal (No without one), inputs and file
// dialogs are cancelled.
class TerminalDialogs final : public IDialogs {
 public:
  using IDialogs::Confirm;
  using IDialogs::ShowMessage;
  void ShowMessage(const std::string& text, Severity severity) override;
  bool Confirm(const std::string& text, DefaultAnswer defaultAnswer) override;
  // Not asked on the terminal: the escape answer.
  std::size_t Choose(const std::string& text, const std::vector<std::string>& answers,
                     std::size_t defaultAnswer, std::size_t escapeAnswer) override;
  std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& defaultText,
                                      std::size_t maxBytes) override;
  std::string OpenFileName(const std::string& title, const FileDialogOptions& options) override;
  std::vector<std::string> OpenFileNames(const std::string& title, const std::string& filter,
                                         int filterIndex, const std::string& folder) override;
  std::string SaveFileName(const std::string& title, const FileDialogOptions& options) override;
};

}  // namespace orgtree::admin
