/*
 * Stands in for the user in tests: the Expect methods queue answers in script_, and the overridden
 * dialog methods consume them. Each of those packs its arguments into a ShownDialog and hands it
 * to Take, which records it, runs the look callback and returns the front step if the kinds agree.
 * The method then turns that step, or its absence, into its own return value.
 * ScopedScriptedDialogs puts such an object into the module's dialog slot through SetDialogs.
 */
#include "common/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <utility>

#include "support/text.h"

namespace orgtree::testing {

namespace {

// Failure output is read in a UTF-8 terminal.
std::string Readable(const std::string& win1251) { return Win1251ToUtf8(win1251); }

}  // namespace

const char* DialogKindName(DialogKind kind) {
  switch (kind) {
    case DialogKind::Message:
      return "message";
    case DialogKind::Confirm:
      return "confirmation";
    case DialogKind::Choice:
      return "question with its own answers";
    case DialogKind::Input:
      return "input box";
    case DialogKind::OpenFile:
      return "open dialog";
    case DialogKind::OpenFiles:
      return "open dialog for several files";
    case DialogKind::SaveFile:
      return "save dialog";
  }
  // Reached only by a value outside the enumerators, since every case above returns.
  return "dialog";
}

ScriptedDialogs::~ScriptedDialogs() {
  // ADD_FAILURE is nonfatal, so each leftover step gets its own report.
  for (const Step& step : script_) {
    ADD_FAILURE() << "expected " << DialogKindName(step.kind) << " was never shown"
                  << (step.text ? " (text \"" + Readable(*step.text) + "\")" : std::string());
  }
}

// Steps are appended here and Take removes them from the front, so they are met in the order
// queued. The returned reference stays valid while the caller fills the step, because nothing is
// removed in between.
ScriptedDialogs::Step& ScriptedDialogs::Push(DialogKind kind) {
  script_.emplace_back();
  script_.back().kind = kind;
  return script_.back();
}

// Without a text the step holds std::nullopt and Take skips the comparison. An empty string is
// still compared, and matches only an empty message.
void ScriptedDialogs::ExpectMessage(std::optional<std::string> text) {
  Push(DialogKind::Message).text = std::move(text);
}

void ScriptedDialogs::ExpectConfirm(bool answer, std::optional<std::string> text) {
  Step& step = Push(DialogKind::Confirm);
  step.text = std::move(text);
  step.confirm = answer;
}

void ScriptedDialogs::ExpectChoice(std::size_t answer, std::optional<std::string> text) {
  Step& step = Push(DialogKind::Choice);
  step.text = std::move(text);
  step.choice = answer;
}

// The two optionals mean different things when absent: no prompt accepts any prompt, no answer
// cancels the box.
void ScriptedDialogs::ExpectInput(std::optional<std::string> answer,
                                  std::optional<std::string> prompt) {
  Step& step = Push(DialogKind::Input);
  step.text = std::move(prompt);
  step.input = std::move(answer);
}

// Sets no expected text, so the filter, which is recorded as the dialog's text, is not compared; a
// test can look at it through Shown. One entry is stored even for an empty name, and OpenFileName
// relies on that when it calls front().
void ScriptedDialogs::ExpectOpenFile(std::string file) {
  Push(DialogKind::OpenFile).files = {std::move(file)};
}

void ScriptedDialogs::ExpectOpenFiles(std::vector<std::string> files) {
  Push(DialogKind::OpenFiles).files = std::move(files);
}

void ScriptedDialogs::ExpectSaveFile(std::string file) {
  Push(DialogKind::SaveFile).files = {std::move(file)};
}

std::vector<std::string> ScriptedDialogs::Texts() const {
  std::vector<std::string> texts;
  for (const ShownDialog& d : shown_) texts.push_back(d.text);
  return texts;
}

std::optional<ScriptedDialogs::Step> ScriptedDialogs::Take(ShownDialog shown) {
  shown_.push_back(std::move(shown));
  const ShownDialog& d = shown_.back();
  // Runs before the script is consulted, so the callback also sees dialogs that turn out to be
  // unexpected.
  if (onShown_) onShown_(d);
  // A step of another kind stays queued. With a confirmation at the front, a message fails the
  // test and gets no step, while a later confirmation still finds its answer; if none comes, the
  // destructor reports that step as well.
  if (script_.empty() || script_.front().kind != d.kind) {
    ADD_FAILURE() << "unexpected " << DialogKindName(d.kind) << ": \"" << Readable(d.text) << "\""
                  << (script_.empty() ? std::string(" (no dialog expected)")
                                      : std::string(" (expected ") +
                                            DialogKindName(script_.front().kind) + ")");
    return std::nullopt;
  }
  Step step = std::move(script_.front());
  script_.pop_front();
  // A wrong text fails the test, but the step is already used up and is still returned, so the
  // code under test goes on with the scripted answer.
  if (step.text && *step.text != d.text) {
    ADD_FAILURE() << DialogKindName(d.kind) << " shows \"" << Readable(d.text) << "\", expected \""
                  << Readable(*step.text) << "\"";
  }
  return step;
}

void ScriptedDialogs::ShowMessage(const std::string& text, Severity severity) {
  ShownDialog shown{DialogKind::Message, {}, text, {}};
  shown.severity = severity;
  Take(std::move(shown));
}

bool ScriptedDialogs::Confirm(const std::string& text, DefaultAnswer defaultAnswer) {
  ShownDialog shown{DialogKind::Confirm, {}, text, {}};
  shown.defaultAnswer = defaultAnswer;
  const std::optional<Step> step = Take(std::move(shown));
  // Out of script this is false, whatever defaultAnswer says; the default is only recorded.
  return step && step->confirm;
}

std::size_t ScriptedDialogs::Choose(const std::string& text,
                                    const std::vector<std::string>& answers,
                                    std::size_t defaultAnswer, std::size_t escapeAnswer) {
  ShownDialog shown{DialogKind::Choice, {}, text, {}};
  shown.answers = answers;
  shown.defaultChoice = defaultAnswer;
  shown.escapeChoice = escapeAnswer;
  const std::optional<Step> step = Take(std::move(shown));
  if (!step) return escapeAnswer;
  // Valid indexes end at answers.size() - 1: with three answers, a scripted 3 fails the test and
  // gives escapeAnswer, as a dialog out of script does.
  if (step->choice >= answers.size()) {
    ADD_FAILURE() << "the script chooses answer " << step->choice << " of " << answers.size();
    return escapeAnswer;
  }
  return step->choice;
}

std::optional<std::string> ScriptedDialogs::InputBox(const std::string& caption,
                                                     const std::string& prompt,
                                                     const std::string& defaultText,
                                                     std::size_t maxBytes) {
  ShownDialog shown{DialogKind::Input, caption, prompt, defaultText};
  shown.maxBytes = maxBytes;
  const std::optional<Step> step = Take(std::move(shown));
  // A dialog out of script and a scripted cancel look the same to the caller. A scripted empty
  // string is no cancel and goes on to the check below.
  if (!step || !step->input) return std::nullopt;
  if (!FitsInputBox(*step->input, maxBytes)) {
    ADD_FAILURE() << "the input box \"" << Readable(prompt) << "\" takes at most " << maxBytes
                  << " bytes and no NUL; the script types " << step->input->size() << " bytes";
    return std::nullopt;
  }
  return step->input;
}

std::string ScriptedDialogs::OpenFileName(const std::string& title,
                                          const FileDialogOptions& options) {
  // The values follow the field order of ShownDialog; the 0 fills filterIndex so that the
  // extension lands in defaultExtension.
  ShownDialog shown{DialogKind::OpenFile, title, options.Filter, {}, 0, options.DefaultExtension};
  shown.folder = options.Folder;
  const std::optional<Step> step = Take(std::move(shown));
  return step ? step->files.front() : std::string();
}

std::vector<std::string> ScriptedDialogs::OpenFileNames(const std::string& title,
                                                        const std::string& filter, int filterIndex,
                                                        const std::string& folder) {
  ShownDialog shown{DialogKind::OpenFiles, title, filter, {}, filterIndex};
  shown.folder = folder;
  const std::optional<Step> step = Take(std::move(shown));
  return step ? step->files : std::vector<std::string>();
}

std::string ScriptedDialogs::SaveFileName(const std::string& title,
                                          const FileDialogOptions& options) {
  const std::optional<Step> step =
      Take({DialogKind::SaveFile, title, options.Filter, options.FileName, 0,
            options.DefaultExtension, options.AskBeforeOverwrite});
  return step ? step->files.front() : std::string();
}

ScopedScriptedDialogs::ScopedScriptedDialogs() {
  auto script = std::make_unique<ScriptedDialogs>();
  // The plain pointer has to be taken before the move, which leaves script empty.
  script_ = script.get();
  previous_ = SetDialogs(std::move(script));
}

ScopedScriptedDialogs::~ScopedScriptedDialogs() {
  // Giving the slot back destroys the script, which reports what was left over.
  SetDialogs(std::move(previous_));
}

}  // namespace orgtree::testing
