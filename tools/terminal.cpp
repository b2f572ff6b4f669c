#include "terminal.h"

#include <iostream>

#include "support/terminal.h"
#include "support/text.h"

namespace orgtree::admin {

void Report(const std::string& line) { std::cout << line << '\n' << std::flush; }

void Complain(const std::string& line) { std::cerr << "orgtree-admin: " << line << '\n'; }

std::string ForTerminal(const std::string& win1251) {
  // The core's messages break their lines with CR, as the window's do; a
  // terminal would write the next line over the first.
  const std::string utf8 = Win1251ToUtf8(win1251);
  std::string text;
  text.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '\r') {
      text += utf8[i];
    } else if (i + 1 == utf8.size() || utf8[i + 1] != '\n') {
      text += '\n';
    }
  }
  return text;
}

std::string PathForCore(const std::string& path) {
  try {
    return Utf8ToWin1251(path);
  } catch (const EncodingError&) {
    return path;
  }
}

void TerminalDialogs::ShowMessage(const std::string& text) { Complain(ForTerminal(text)); }

bool TerminalDialogs::Confirm(const std::string& text) {
  return AskYesNo(ForTerminal(text)).value_or(false);
}

std::string TerminalDialogs::InputBox(const std::string&, const std::string&,
                                      const std::string& defaultText) {
  return defaultText;
}

std::string TerminalDialogs::OpenFileName(const std::string&, const FileDialogOptions&) {
  return {};
}

std::vector<std::string> TerminalDialogs::OpenFileNames(const std::string&, const std::string&,
                                                        int) {
  return {};
}

std::string TerminalDialogs::SaveFileName(const std::string&, const FileDialogOptions&) {
  return {};
}

}  // namespace orgtree::admin
