/*
 * Carries the tool's texts to the terminal and answers the core's dialogs without a window. Report
 * writes to a stream that can be switched once results take standard output, while Complain stays
 * on standard error; both pass their line through Escaped. The dialogs convert the core's text
 * with ForTerminal first, because Escaped looks for UTF-8 sequences.
 */
#include "terminal.h"

#include <cstdio>
#include <iostream>

#include "support/i18n.h"
#include "support/terminal.h"
#include "support/text.h"

namespace orgtree::admin {

std::string Escaped(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // A C1 control is 0xc2 followed by 0x80 to 0x9f. The lead byte matters: c2 9b becomes \x9b,
    // but d0 9b is the letter Л and passes unchanged.
    const bool c1 = byte == 0xc2 && i + 1 < utf8.size() &&
                    static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(utf8[i + 1]) <= 0x9f;
    if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f || c1) {
      // For a C1 control this also steps over the second byte, so the pair gives one escape.
      const unsigned code = c1 ? static_cast<unsigned char>(utf8[++i]) : byte;
      char text[8];
      std::snprintf(text, sizeof text, "\\x%02x", code);
      out += text;
    } else {
      out += utf8[i];
    }
  }
  return out;
}

namespace {
// Shared by all reports, so the switch must come before the first one; main makes it before
// running the command.
std::ostream* reports = &std::cout;
}  // namespace

void ReportOnStandardError() { reports = &std::cerr; }

// Flushed line by line, so that results keep their order with messages on standard error.
void Report(const std::string& line) { *reports << Escaped(line) << '\n' << std::flush; }

void Complain(const std::string& line) { std::cerr << "orgtree-admin: " << Escaped(line) << '\n'; }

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

// Without a terminal the question is still printed, so that a script's log
// says why the command stopped.
bool TerminalDialogs::Confirm(const std::string& text, DefaultAnswer) {
  // An empty optional means that no answer was obtained, which differs from an answer of No.
  if (const std::optional<bool> answer = AskYesNo(Escaped(ForTerminal(text)))) return *answer;
  if (!StdinIsTerminal()) {
    Complain(ForTerminal(text));
    Complain(TrUtf8("няма терминал, на който да се отговори: отговорът е \"Не\"."));
  }
  // No answer counts as No, even where the caller's default is Yes.
  return false;
}

std::size_t TerminalDialogs::Choose(const std::string& text, const std::vector<std::string>&,
                                    std::size_t, std::size_t escapeAnswer) {
  // The text is shown, but not the possible answers.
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
