#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orgtree {

// What a file dialog offers besides its title. An empty title is the
// platform's own ("Save As", "Open").
struct FileDialogOptions {
  std::string Filter{};
  // Without the dot; added to a name chosen without an extension. Empty: the
  // extension of the first filter entry when it names exactly one.
  std::string DefaultExtension{};
  std::string FileName{};  // proposed by a save dialog, an absolute path
  std::string Folder{};    // where an open dialog starts; empty: the platform's choice
  // A save dialog asks before it lets an existing file be chosen.
  bool AskBeforeOverwrite = true;
};

// Every question, input, message and file dialog of the module goes through
// this interface; texts are Windows-1251. The window uses Qt dialogs, tests a
// scripted implementation.
//
// Filters are written as pairs of a description and patterns, separated by
// '|': "Text Files|*.txt|All|*.*". File names are file-system paths as the
// system spells them (UTF-8 bytes), not Windows-1251 texts.
// How bad the news of a message is: its icon.
enum class Severity { Information, Warning, Error };

// The answer of a confirmation that Enter gives. A question that replaces or
// discards work has No, the answer that keeps it; Escape always answers No.
enum class DefaultAnswer { Yes, No };

class IDialogs {
 public:
  virtual ~IDialogs() = default;
  virtual void ShowMessage(const std::string& text, Severity severity) = 0;
  void ShowMessage(const std::string& text) { ShowMessage(text, Severity::Information); }
  // A confirmation with Yes and No; true for Yes.
  virtual bool Confirm(const std::string& text, DefaultAnswer defaultAnswer) = 0;
  bool Confirm(const std::string& text) { return Confirm(text, DefaultAnswer::Yes); }
  // A question with answers of its own (button texts, '&' before a
  // mnemonic); the index of the one chosen. Enter gives defaultAnswer,
  // Escape and closing the question give escapeAnswer.
  virtual std::size_t Choose(const std::string& text, const std::vector<std::string>& answers,
                             std::size_t defaultAnswer, std::size_t escapeAnswer) = 0;
  // An input box that takes at most maxBytes bytes of Windows-1251 (a
  // column's length; 0 for no limit) and no NUL; none when cancelled.
  virtual std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                              const std::string& defaultText,
                                              std::size_t maxBytes) = 0;
  // File dialogs; an empty result means cancelled. The open dialogs accept
  // only existing files.
  virtual std::string OpenFileName(const std::string& title, const FileDialogOptions& options) = 0;
  // An open dialog for several files, with the filterIndex-th filter entry
  // (from 1) chosen at the start, starting in folder (empty: the platform's
  // choice).
  virtual std::vector<std::string> OpenFileNames(const std::string& title,
                                                 const std::string& filter, int filterIndex,
                                                 const std::string& folder) = 0;
  // A save dialog proposing options.FileName.
  virtual std::string SaveFileName(const std::string& title, const FileDialogOptions& options) = 0;
};

// True when an input box may give back text: no NUL and, with a limit, at
// most maxBytes bytes.
bool FitsInputBox(const std::string& text, std::size_t maxBytes);

// The module-wide dialogs; never null (a plain stderr implementation until the
// module installs its own).
IDialogs& Dialogs();
// Installs d and returns the previous one (null restores the default; the
// default itself is given back as null).
std::unique_ptr<IDialogs> SetDialogs(std::unique_ptr<IDialogs> d);

}  // namespace orgtree
