#pragma once
// The command-line library's own words (CLI11's labels, its help option, its
// parse errors) in the catalogue's language, for every program alike, and the
// word it would only call "not expected". Header-only: the programs that parse a
// command line link CLI11, the support library does not.
#include <CLI/CLI.hpp>
#include <regex>
#include <string>

#include "support/i18n.h"

namespace orgtree {

template <typename Kind>
bool IsCliError(const CLI::Error& e) {
  return dynamic_cast<const Kind*>(&e) != nullptr;
}

// One kind of CLI11's parse errors: the exception's class (its name may be a
// command's), the English text CLI11 makes (its values in groups) and the
// catalogue's msgid that says it again with those values as %1, %2, ….
struct CliErrorText {
  bool (*kind)(const CLI::Error&);
  const char* english;
  const char* msgid;
};

inline const CliErrorText kCliErrorTexts[] = {
    {IsCliError<CLI::ExtrasError>, "The following argument was not expected: (.*)",
     "неочакван аргумент: %1"},
    {IsCliError<CLI::ExtrasError>, "The following arguments were not expected: (.*)",
     "неочаквани аргументи: %1"},
    {IsCliError<CLI::ArgumentMismatch>, "(\\S+): \\d+ required (\\S+) missing",
     "%1: липсва стойност (%2)"},
    {IsCliError<CLI::ArgumentMismatch>, "Expected exactly (\\d+) arguments to (\\S+), got (\\d+)",
     "%2 иска точно %1 стойности, дадени са %3"},
    {IsCliError<CLI::ArgumentMismatch>, "Expected at least (\\d+) arguments to (\\S+), got (\\d+)",
     "%2 иска поне %1 стойности, дадени са %3"},
    {IsCliError<CLI::ArgumentMismatch>, "(\\S+): At least (\\d+) required but received (\\d+)",
     "%1 иска поне %2 стойности, дадени са %3"},
    {IsCliError<CLI::ArgumentMismatch>, "(\\S+): At Most (\\d+) required but received (\\d+)",
     "%1 приема най-много %2 стойности, дадени са %3"},
    {IsCliError<CLI::ArgumentMismatch>, "(\\S+) was given a disallowed flag override",
     "%1 не приема стойност"},
    {IsCliError<CLI::RequiredError>, "A subcommand is required", "липсва команда"},
    {IsCliError<CLI::RequiredError>, "(\\S+) is required", "%1 е задължителна"},
    {IsCliError<CLI::ConversionError>, "The value (.*) is not an allowed value for (\\S+)",
     "%1 не е допустима стойност за %2"},
    {IsCliError<CLI::ConversionError>, "Could not convert: (\\S+) = (.*)",
     "%1: стойността %2 не се разчита"},
    {IsCliError<CLI::ConversionError>, "(\\S+): too many inputs for a flag",
     "%1 не приема стойност"},
    {IsCliError<CLI::ConversionError>, "(\\S+): Should be true/false or a number",
     "%1: стойността трябва да е true/false или число"},
    {IsCliError<CLI::ValidationError>, "(\\S+): Value (.*) not in range 0 to 1\\.79\\d*e\\+308",
     "%1: стойността %2 трябва да е неотрицателно число"},
    {IsCliError<CLI::ValidationError>, "(\\S+): Value (.*) not in range (\\S+) to (\\S+)",
     "%1: стойността %2 трябва да е от %3 до %4"},
    {IsCliError<CLI::ValidationError>, "(\\S+): Value (.*) could not be converted.*",
     "%1: стойността %2 не се разчита"},
    {IsCliError<CLI::ValidationError>, "(\\S+): (.*) not in (\\{.*\\})", "%1: %2 не е сред %3"},
    {IsCliError<CLI::RequiresError>, "(\\S+) requires (\\S+)", "%1 иска и %2"},
    {IsCliError<CLI::ExcludesError>, "(\\S+) excludes (\\S+)", "%1 не върви с %2"},
};

// A parse error of CLI11 in the catalogue's language, its values kept; a
// text of a kind the table does not know (our own validators' texts,
// already translated, among them) as CLI11 made it.
inline std::string ParseErrorText(const CLI::Error& e) {
  const std::string text = e.what();
  for (const CliErrorText& t : kCliErrorTexts) {
    std::smatch m;
    if (!t.kind(e) || !std::regex_match(text, m, std::regex(t.english))) continue;
    std::string args[4];
    for (std::size_t i = 1; i < m.size() && i <= 4; ++i) args[i - 1] = m[i].str();
    return TrArgsUtf8(t.msgid, {args[0], args[1], args[2], args[3]});
  }
  return text;
}

inline void TranslateCommandLine(CLI::App& app) {
  app.option_defaults()->group(TrUtf8("Опции"));
  app.set_help_flag("-h,--help", TrUtf8("показва тази помощ"));
  auto format = app.get_formatter();
  format->label("Usage", TrUtf8("Употреба"));
  format->label("Positionals", TrUtf8("Аргументи"));
  format->label("OPTIONS", TrUtf8("ОПЦИИ"));
  format->label("SUBCOMMAND", TrUtf8("КОМАНДА"));
  format->label("REQUIRED", TrUtf8("ЗАДЪЛЖИТЕЛНО"));
  // What App::exit prints for a parse error.
  app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
    return ParseErrorText(e) + "\n" + TrArgsUtf8("Вижте %1 --help.", {failed->get_name()}) + "\n";
  });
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
