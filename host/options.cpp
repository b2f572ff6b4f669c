#include "options.h"

#include <CLI/CLI.hpp>

#include "orgtree_version.h"

namespace orgtree::host {

namespace {

// The program's command line, bound to the options it fills.
class CommandLine {
 public:
  explicit CommandLine(Options& o) : app_("Opens the hierarchy editor on a database.", "orgtree") {
    app_.set_version_flag("--version", VersionLine("orgtree"), "print the version and exit");
    app_.add_option("--database", o.Database,
                    "Firebird connection string (default: server= of login.conf, else "
                    "ORGTREE_DATABASE)")
        ->type_name("CONNECTION");
    app_.add_option("--user", o.User, "user name")->type_name("NAME")->capture_default_str();
    app_.add_option("--password-file", o.PasswordFile,
                    "read the server's password from the first line of FILE")
        ->type_name("FILE");
    app_.add_option("--login-arg", o.LoginArg, "argument for the login library")->type_name("ARG");
    app_.add_option("--user-id", o.UserId, "RES_ID of the user the editor opens on")
        ->type_name("N");
    app_.add_option("--screenshot", o.Screenshot, "with demo: render the editor to a PNG and exit")
        ->type_name("FILE.png");
    // Taken only to be refused: a password on the command line is seen by
    // every user of the machine.
    app_.add_option(
            "--password",
            [](const CLI::results_t&) -> bool {
              throw CLI::ValidationError(
                  "--password",
                  "the password is never taken from the command line; set ORGTREE_PASSWORD or "
                  "use --password-file");
            },
            "")
        ->expected(0, 1)
        ->trigger_on_parse()
        ->group("");
    demo_ = app_.add_subcommand("demo", "open the demo database (made on first use)");
    demo_->fallthrough();
    app_.fallthrough();
    app_.footer(
        "The password comes from --password-file, ORGTREE_PASSWORD or is asked for on the\n"
        "terminal; an embedded database (a plain file path) needs none.\n"
        "Exit status: 0 done, 1 refused or failed, 2 bad usage.");
  }

  // Empty when the command line is sound, else the reason.
  std::string Parse(int argc, char** argv, Options& o) {
    try {
      app_.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
      o.Help = true;
      return {};
    } catch (const CLI::CallForVersion&) {
      o.Version = true;
      return {};
    } catch (const CLI::ParseError& e) {
      return e.what();
    }
    o.Demo = demo_->parsed();
    if (!o.Screenshot.empty() && !o.Demo) return "--screenshot goes with demo";
    return {};
  }

  std::string Help() const { return app_.help(); }

 private:
  CLI::App app_;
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
  error = line.Parse(argc, argv, o);
  if (!error.empty()) return std::nullopt;
  return o;
}

}  // namespace orgtree::host
