#include "terminal.h"

#include <iostream>

#include "support/terminal.h"
#include "support/text.h"

namespace orgtree::admin {

void Report(const std::string& line) { std::cout << line << '\n' << std::flush; }

void Complain(const std::string& line) { std::cerr << "orgtree-admin: " << line << '\n'; }

std::string PathForCore(const std::string& path) {
  try {
    return Utf8ToWin1251(path);
  } catch (const EncodingError&) {
    return path;
  }
}

void TerminalDialogs::ShowMessage(const std::string& text, Severity) {
  Complain(ForTerminal(text));
}

bool TerminalDialogs::Confirm(const std::string& text, DefaultAnswer) {
  return AskYesNo(ForTerminal(text)).value_or(false);
}

std::size_t TerminalDialogs::Choose(const std::string& text, const std::vector<std::string>&,
                                    std::size_t, std::size_t escapeAnswer) {
  Complain(ForTerminal(text));
  return escapeAnswer;
}

// The tool's commands take their values from the command line, never asked.
std::optional<std::string> TerminalDialogs::InputBox(const std::string&, const std::string&,
                                                     const std::string&, std::size_t) {
  return std::nullopt;
}

std::string TerminalDialogs::OpenFileName(const std::string&, const FileDialogOptions&) {
  return {};
}

std::vector<std::string> TerminalDialogs::OpenFileNames(const std::string&, const std::string&, int,
                                                        const std::string&) {
  return {};
}

std::string TerminalDialogs::SaveFileName(const std::string&, const FileDialogOptions&) {
  return {};
}

}  // namespace orgtree::admin
