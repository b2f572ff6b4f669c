#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/dialogs.h"

namespace orgtree::testing {

enum class DialogKind { Message, Confirm, Choice, Input, OpenFile, OpenFiles, SaveFile };
const char* DialogKindName(DialogKind kind);

// One dialog as the code under test showed it (Windows-1251 texts).
struct ShownDialog {
  DialogKind kind;
  std::string caption;              // input caption or file dialog title; empty for messages
  std::string text;                 // message, question, input prompt or file filter
  std::string initial;              // input default or proposed file name
  int filterIndex = 0;              // the filter entry chosen at the start (several files)
  std::string defaultExtension{};   // file dialogs
  bool askBeforeOverwrite = false;  // save dialogs
  std::size_t maxBytes = 0;         // the input box's limit (0: none)
  Severity severity = Severity::Information;         // messages
  DefaultAnswer defaultAnswer = DefaultAnswer::Yes;  // confirmations
  std::vector<std::string> answers{};                // choices
  std::string folder{};                              // where an open dialog starts
  std::size_t defaultChoice = 0, escapeChoice = 0;   // choices
};

// Dialogs that answer from a script. The test queues the dialogs it expects,
// in order, with their answers; a dialog shown out of script fails the test
// (ADD_FAILURE) and gets the harmless answer: No, cancel, no file.
// An expected text, when given, must match byte for byte. Expectations left
// over fail the test when the script is destroyed.
class ScriptedDialogs final : public IDialogs {
 public:
  ~ScriptedDialogs() override;

  void ExpectMessage(std::optional<std::string> text = std::nullopt);
  void ExpectConfirm(bool answer, std::optional<std::string> text = std::nullopt);
  // The index of the answer chosen.
  void ExpectChoice(std::size_t answer, std::optional<std::string> text = std::nullopt);
  // The answer as typed; std::nullopt cancels. An answer that the box would
  // not take (a NUL, more than its limit) fails the test and cancels.
  void ExpectInput(std::optional<std::string> answer,
                   std::optional<std::string> prompt = std::nullopt);
  // Empty file names cancel.
  void ExpectOpenFile(std::string file);
  void ExpectOpenFiles(std::vector<std::string> files);
  void ExpectSaveFile(std::string file);

  // Runs as each dialog shows, before it is answered: a test looks at the
  // window meanwhile.
  void OnShown(std::function<void(const ShownDialog&)> look) { onShown_ = std::move(look); }
  // Every dialog shown so far, in order, expected or not.
  const std::vector<ShownDialog>& Shown() const { return shown_; }
  // The text of each of them, in order.
  std::vector<std::string> Texts() const;
  std::size_t Pending() const { return script_.size(); }

  using IDialogs::Confirm;
  using IDialogs::ShowMessage;
  void ShowMessage(const std::string& text, Severity severity) override;
  bool Confirm(const std::string& text, DefaultAnswer defaultAnswer) override;
  std::size_t Choose(const std::string& text, const std::vector<std::string>& answers,
                     std::size_t defaultAnswer, std::size_t escapeAnswer) override;
  std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& defaultText,
                                      std::size_t maxBytes) override;
  std::string OpenFileName(const std::string& title, const FileDialogOptions& options) override;
  std::vector<std::string> OpenFileNames(const std::string& title, const std::string& filter,
                                         int filterIndex, const std::string& folder) override;
  std::string SaveFileName(const std::string& title, const FileDialogOptions& options) override;

 private:
  struct Step {
    DialogKind kind = DialogKind::Message;
    std::optional<std::string> text;  // expected text
    bool confirm = false;
    std::size_t choice = 0;
    std::optional<std::string> input;
    std::vector<std::string> files;
  };
  Step& Push(DialogKind kind);
  // Records the dialog and takes the next step if it is of this kind; none
  // (after a test failure) when the dialog is out of script.
  std::optional<Step> Take(ShownDialog shown);

  std::deque<Step> script_;
  std::function<void(const ShownDialog&)> onShown_;
  std::vector<ShownDialog> shown_;
};

// Installs a ScriptedDialogs as the module's dialogs for one scope and puts
// the previous ones back afterwards.
class ScopedScriptedDialogs {
 public:
  ScopedScriptedDialogs();
  ~ScopedScriptedDialogs();
  ScopedScriptedDialogs(const ScopedScriptedDialogs&) = delete;
  ScopedScriptedDialogs& operator=(const ScopedScriptedDialogs&) = delete;

  ScriptedDialogs& operator*() const { return *script_; }
  ScriptedDialogs* operator->() const { return script_; }

 private:
  ScriptedDialogs* script_;  // owned by the module's dialog slot while installed
  std::unique_ptr<IDialogs> previous_;
};

}  // namespace orgtree::testing
