#pragma once
// The command-line library's own words (CLI11's labels, its help option) in
// the catalogue's language, for every program's help alike, and the word it
// would only call "not expected". Header-only: the programs that parse a
// command line link CLI11, the support library does not.
#include <CLI/CLI.hpp>
#include <string>

#include "support/i18n.h"

namespace orgtree {

inline void TranslateCommandLine(CLI::App& app) {
  app.option_defaults()->group(TrUtf8("Опции"));
  app.set_help_flag("-h,--help", TrUtf8("показва тази помощ"));
  auto format = app.get_formatter();
  format->label("Usage", TrUtf8("Употреба"));
  format->label("Positionals", TrUtf8("Аргументи"));
  format->label("OPTIONS", TrUtf8("ОПЦИИ"));
  format->label("SUBCOMMAND", TrUtf8("КОМАНДА"));
  format->label("REQUIRED", TrUtf8("ЗАДЪЛЖИТЕЛНО"));
}

// The first word of argv that is neither an option, an option's value nor a
// command of app: what the user took for a command. Empty when there is none.
inline std::string UnknownCommand(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (!word.empty() && word[0] == '-') {
      const CLI::Option* option = app.get_option_no_throw(word.substr(0, word.find('=')));
      const bool takesValue =
          option && option->get_type_size_max() > 0 && option->get_expected_max() > 0;
      if (takesValue && word.find('=') == std::string::npos) ++i;
      continue;
    }
    try {
      app.get_subcommand(word);
      return {};
    } catch (const CLI::OptionNotFound&) {
      return word;
    }
  }
  return {};
}

}  // namespace orgtree
