#include "support/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <iterator>
#include <utility>

#include "support/i18n.h"
#include "support/text.h"

namespace orgtree {

namespace {

// The settings EchoOff restores, where a signal handler can reach them.
termios echoSettings{};
volatile sig_atomic_t echoSaved = 0;

// The signals that end a program at its prompt: the terminal gets its echo
// back before the program ends as the signal would have ended it.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreEchoAndEnd(int signal) {
  if (echoSaved) tcsetattr(STDIN_FILENO, TCSANOW, &echoSettings);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// Turns the terminal's echo off for its lifetime, and back on when one of
// the ending signals arrives meanwhile.
class EchoOff {
 public:
  EchoOff() : active_(tcgetattr(STDIN_FILENO, &echoSettings) == 0) {
    if (!active_) return;
    echoSaved = 1;
    CatchEndingSignals();
    termios quiet = echoSettings;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  ~EchoOff() {
    if (!active_) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &echoSettings);
    echoSaved = 0;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
      sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  // A signal the program ignores stays ignored.
  void CatchEndingSignals() {
    struct sigaction restore {};
    restore.sa_handler = RestoreEchoAndEnd;
    sigemptyset(&restore.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      sigaction(kEndingSignals[i], nullptr, &previous_[i]);
      if (previous_[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &restore, nullptr);
    }
  }

  bool active_;
  struct sigaction previous_[std::size(kEndingSignals)]{};
};

std::optional<std::string> ReadLine() {
  std::string line;
  // Room enough that no answer (a password) is left behind in a block given
  // up while the line grew.
  line.reserve(256);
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

std::string NoPasswordText() {
  return TrUtf8(
      "няма парола за сървъра: задайте я в ORGTREE_PASSWORD, във файл с --password-file ФАЙЛ "
      "или пуснете програмата от терминал, за да я въведете");
}

}  // namespace orgtree
