#pragma once
// The command-line library's own words (CLI11's labels, its help option) in
// the catalogue's language, for every program's help alike. Header-only: the
// programs that parse a command line link CLI11, the support library does not.
#include <CLI/CLI.hpp>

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

}  // namespace orgtree
