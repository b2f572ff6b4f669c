#include "support/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <utility>

#include "support/file_io.h"
#include "support/i18n.h"
#include "support/text.h"

namespace orgtree {

namespace {

// Turns the terminal's echo off for its lifetime.
class EchoOff {
 public:
  EchoOff() : active_(tcgetattr(STDIN_FILENO, &saved_) == 0) {
    if (!active_) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  ~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool active_;
};

std::optional<std::string> ReadLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Folds the letters a yes can be written with: A..Z and the Cyrillic Д, А.
std::string Folded(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (auto [upper, lower] : {std::pair{"Д", "д"}, std::pair{"А", "а"}}) {
    for (std::size_t at = text.find(upper); at != std::string::npos; at = text.find(upper, at))
      text.replace(at, 2, lower);
  }
  return text;
}

}  // namespace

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

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::optional<std::string> ReadHiddenLine(const std::string& prompt) {
  if (!StdinIsTerminal()) return std::nullopt;
  std::optional<std::string> line;
  {
    // Off before the prompt shows: an answer typed at once is not echoed.
    EchoOff quiet;
    std::cerr << prompt << std::flush;
    line = ReadLine();
  }
  std::cerr << "\n";
  return line;
}

std::optional<bool> AskYesNo(const std::string& question) {
  if (!StdinIsTerminal()) return std::nullopt;
  std::cerr << question << TrUtf8(" (да/не) ") << std::flush;
  std::optional<std::string> answer = ReadLine();
  if (!answer) return std::nullopt;
  return MeansYes(*answer);
}

bool MeansYes(std::string answer) {
  answer.erase(0, answer.find_first_not_of(" \t"));
  answer.erase(answer.find_last_not_of(" \t") + 1);
  const std::string a = Folded(answer);
  return a == "y" || a == "yes" || a == "д" || a == "да";
}

std::optional<std::string> SessionPassword(const std::string& passwordFile,
                                           const std::string& prompt) {
  if (!passwordFile.empty()) {
    const std::string text = ReadWholeFile(passwordFile);
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  if (const char* p = std::getenv("ORGTREE_PASSWORD")) return std::string(p);
  return ReadHiddenLine(prompt);
}

std::string NoPasswordText() {
  return TrUtf8(
      "няма парола за сървъра: задайте я в ORGTREE_PASSWORD, във файл с --password-file ФАЙЛ "
      "или пуснете програмата от терминал, за да я въведете");
}

}  // namespace orgtree
