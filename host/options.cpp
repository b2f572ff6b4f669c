#include "options.h"

#include <charconv>
#include <cstring>

namespace orgtree::host {

const char* Usage() {
  return "usage: orgtree [--database CONNECTION] [--user NAME] [--login-arg ARG] [--user-id N]\n"
         "       orgtree demo [--screenshot FILE.png] [--user-id N]\n"
         "The password comes from ORGTREE_PASSWORD or is asked for; an embedded database\n"
         "(a plain file path) needs none.\n";
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string number;
    if (a == "demo" && i == 1) {
      o.Demo = true;
    } else if (a == "--database" || a == "--user" || a == "--login-arg" || a == "--screenshot") {
      std::string& out = a == "--database"    ? o.Database
                         : a == "--user"      ? o.User
                         : a == "--login-arg" ? o.LoginArg
                                              : o.Screenshot;
      if (!value(out)) return std::nullopt;
    } else if (a == "--user-id") {
      if (!value(number)) return std::nullopt;
      auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), o.UserId);
      if (ec != std::errc() || p != number.data() + number.size()) {
        error = "--user-id needs a number";
        return std::nullopt;
      }
    } else if (a == "--help" || a == "-h") {
      o.Help = true;
    } else if (a == "--password") {
      error = "the password is never taken from the command line; set ORGTREE_PASSWORD";
      return std::nullopt;
    } else {
      error = "unknown argument: " + a;
      return std::nullopt;
    }
  }
  if (!o.Screenshot.empty() && !o.Demo) {
    error = "--screenshot goes with demo";
    return std::nullopt;
  }
  return o;
}

}  // namespace orgtree::host
