/*
 * Turns the command line into an Options record, or into a readable reason for refusing it.
 * CommandLine declares the options with bindings to fields of the Options it is given, so the
 * parser writes those fields directly, and Parse then fills in the ones that depend on the
 * outcome. ParseOptions and Usage each build a fresh CommandLine and declare the Options first,
 * because the bindings refer to it.
 */
#include "options.h"

#include <CLI/CLI.hpp>

#include "orgtree_version.h"
#include "support/cli_texts.h"
#include "support/i18n.h"

namespace orgtree::host {

namespace {

// The program's command line, bound to the options it fills.
class CommandLine {
 public:
  explicit CommandLine(Options& o)
      : app_(TrUtf8("Отваря редактора на йерархията върху база данни."), "orgtree") {
    TranslateCommandLine(app_);
    app_.set_version_flag("--version", VersionLine("orgtree"), TrUtf8("показва версията"));
    app_.add_option("--database", o.Database,
                    TrUtf8("база данни: път до файл (вграденият сървър), СЪРВЪР:път или "
                           "СЪРВЪР/ПОРТ:път; без нея от login.conf или ORGTREE_DATABASE"))
        ->type_name("CONNECTION");
    app_.add_option("--user", o.User, TrUtf8("потребител на сървъра"))
        ->type_name("NAME")
        ->capture_default_str();
    app_.add_option("--password-file", o.PasswordFile,
                    TrUtf8("паролата е първият ред на този файл (достъпен само за собственика)"))
        ->type_name("FILE");
    app_.add_option("--login-arg", o.LoginArg, TrUtf8("аргумент за библиотеката за вход"))
        ->type_name("ARG");
    app_.add_option("--user-id", o.UserId,
                    TrUtf8("RES_ID на потребителя, на когото се отваря редакторът"))
        ->type_name("N");
    app_.add_option("--screenshot", o.Screenshot,
                    TrUtf8("с demo: рисува редактора във файл PNG и излиза"))
        ->type_name("FILE.png");
    // Taken only to be refused: a password on the command line is seen by
    // every user of the machine.
    app_.add_option(
            "--password",
            [](const CLI::results_t&) -> bool {
              // Thrown rather than returning false so that the user reads this text:
              // ValidationError is a ParseError, which Parse turns into its reason. The value is
              // stored nowhere.
              throw CLI::ValidationError(
                  "--password",
                  TrUtf8("паролата не се приема от командния ред; задайте ORGTREE_PASSWORD "
                         "или --password-file"));
            },
            "")
        ->expected(0, 1)
        ->trigger_on_parse()
        ->group("");
    demo_ = app_.add_subcommand(
        "demo", TrUtf8("отваря демонстрационната база данни (създава се при първото пускане)"));
    demo_->group(TrUtf8("Команди"));
    TranslateCommandLine(*demo_);
    // Options written after the subcommand are looked up in the main parser, so "demo --screenshot
    // x.png" works although demo itself declares no such option.
    demo_->fallthrough();
    app_.fallthrough();
    app_.footer(
        TrUtf8("Паролата за сървър се взема от --password-file, от ORGTREE_PASSWORD или се пита\n"
               "на терминала; база данни във файл (вграденият сървър) не иска парола.\n"
               "Изход: 0 успех, 1 отказ или неуспех, 2 грешна употреба.") +
        "\n" +
        TrUtf8("Без терминал и без парола (пуснат от менюто) показва прозорец за вход.\n"
               "Приема и стандартните опции на Qt: -style СТИЛ, -platform ПЛАТФОРМА, -reverse\n"
               "и другите опции на QApplication."));
  }

  // Empty when the command line is sound, else the reason.
  std::string Parse(int argc, char** argv, Options& o) {
    if (const std::string unknown = UnknownCommand(app_, argc, argv); !unknown.empty())
      return TrUtf8("непозната команда: ") + unknown;
    // CallForHelp and CallForVersion derive from ParseError, so their handlers must come before
    // the general one. They return early: Demo and UserGiven stay false and the --screenshot rule
    // is not applied.
    try {
      app_.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
      o.Help = true;
      return {};
    } catch (const CLI::CallForVersion&) {
      o.Version = true;
      return {};
    } catch (const CLI::ParseError& e) {
      return ParseErrorText(e);
    }
    o.Demo = demo_->parsed();
    // User has a default, so its value cannot tell whether the option was typed: "--user SYSDBA"
    // and no option both leave SYSDBA.
    o.UserGiven = app_.count("--user") > 0;
    if (!o.Screenshot.empty() && !o.Demo) return TrUtf8("--screenshot върви само с demo");
    return {};
  }

  std::string Help() const { return app_.help(); }

 private:
  CLI::App app_;
  // Owned by app_, like every subcommand.
  CLI::App* demo_ = nullptr;
};

}  // namespace

std::string Usage() {
  Options unused;
  return CommandLine(unused).Help();
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Options o;
  CommandLine line(o);
  // Assigned on every call, so success clears an old message. Help and version requests also count
  // as success; the caller has to look at those flags.
  error = line.Parse(argc, argv, o);
  if (!error.empty()) return std::nullopt;
  return o;
}

}  // namespace orgtree::host
