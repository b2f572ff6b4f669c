#pragma once
// The programs' conversation with the user on the terminal: questions and
// prompts go to standard error, answers come from standard input. Texts are
// UTF-8, as the terminal takes them.
#include <optional>
#include <string>

namespace orgtree {

bool StdinIsTerminal();

// A core text (Windows-1251) as the terminal shows it: UTF-8, every line
// break (CR, CR LF) a line feed.
std::string ForTerminal(const std::string& win1251);

// Reads one line without echo after prompt; none when standard input is no
// terminal or ends.
std::optional<std::string> ReadHiddenLine(const std::string& prompt);

// Asks question with a yes/no hint; none when standard input is no terminal
// or ends. Only an answer that means yes gives true.
std::optional<bool> AskYesNo(const std::string& question);

// Whether answer means yes: "y", "yes", "д", "да", in any letter case.
bool MeansYes(std::string answer);

// What to tell a user who gave no password where none could be asked for (UTF-8).
std::string NoPasswordText();

}  // namespace orgtree
