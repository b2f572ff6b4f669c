/*
 * Holds the dialogs in use for the whole process and supplies a stderr fallback when none are
 * installed. Dialogs looks the installed object up at each call, while SetDialogs swaps it and
 * hands the old one's ownership to the caller.
 */
#include "support/dialogs.h"

#include <iostream>

#include "support/text.h"

namespace orgtree {

namespace {

// Dialogs for a process without a window: messages go to stderr, questions
// are answered No, inputs and file dialogs are cancelled.
class StderrDialogs final : public IDialogs {
 public:
  void ShowMessage(const std::string& text, Severity) override { Print("message", text); }
  bool Confirm(const std::string& text, DefaultAnswer) override {
    Print("question (answered No)", text);
    return false;
  }
  // The caller's own escape index is given back, as there is no generally harmless answer to pick.
  std::size_t Choose(const std::string& text, const std::vector<std::string>&, std::size_t,
                     std::size_t escapeAnswer) override {
    Print("question (escaped)", text);
    return escapeAnswer;
  }
  std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                      const std::string&, std::size_t) override {
    Print("input (cancelled)", caption + ": " + prompt);
    return std::nullopt;
  }
  std::string OpenFileName(const std::string& title, const FileDialogOptions&) override {
    Print("open file (cancelled)", title);
    return {};
  }
  std::vector<std::string> OpenFileNames(const std::string& title, const std::string&, int,
                                         const std::string&) override {
    Print("open files (cancelled)", title);
    return {};
  }
  std::string SaveFileName(const std::string& title, const FileDialogOptions&) override {
    Print("save file (cancelled)", title);
    return {};
  }

 private:
  static void Print(const char* kind, const std::string& text) {
    std::cerr << "orgtree " << kind << ": " << Win1251ToUtf8(text) << '\n';
  }
};

// A function-local static exists from its first use, so even another static's initialiser can call
// Dialogs.
std::unique_ptr<IDialogs>& Installed() {
  static std::unique_ptr<IDialogs> installed;
  return installed;
}

}  // namespace

// With maxBytes 3, "abc" fits and "abcd" does not; with 0 only a NUL is refused.
bool FitsInputBox(const std::string& text, std::size_t maxBytes) {
  if (text.find('\0') != std::string::npos) return false;
  return maxBytes == 0 || text.size() <= maxBytes;
}

// The reference to an installed object lasts only as long as that object, so fetch it anew after
// SetDialogs.
IDialogs& Dialogs() {
  static StderrDialogs fallback;
  IDialogs* d = Installed().get();
  return d != nullptr ? *d : fallback;
}

std::unique_ptr<IDialogs> SetDialogs(std::unique_ptr<IDialogs> d) {
  // After the swap d holds the previous dialogs; a caller that ignores the result destroys them.
  Installed().swap(d);
  return d;
}

}  // namespace orgtree
