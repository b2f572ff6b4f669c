#pragma once
#include <memory>
#include <string>

namespace orgtree {

// Every question, input, message and file dialog of the module goes through
// this interface; texts are Windows-1251. The window uses Qt dialogs, tests a
// scripted implementation.
class IDialogs {
 public:
  virtual ~IDialogs() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  // A confirmation with Yes and No; true for Yes.
  virtual bool Confirm(const std::string& text) = 0;
  // An input box; cancelling gives back the default text.
  virtual std::string InputBox(const std::string& caption, const std::string& prompt,
                               const std::string& defaultText) = 0;
  // File dialogs; an empty result means cancelled.
  virtual std::string OpenFileName(const std::string& title, const std::string& filter) = 0;
  virtual std::string SaveFileName(const std::string& title, const std::string& filter) = 0;
};

// The module-wide dialogs; never null (a plain stderr implementation until the
// module installs its own).
IDialogs& Dialogs();
// Installs d and returns the previous one (null restores the default).
std::unique_ptr<IDialogs> SetDialogs(std::unique_ptr<IDialogs> d);

}  // namespace orgtree
