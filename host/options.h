#pragma once
#include <optional>
#include <string>

namespace orgtree::host {

struct Options {
  bool Demo = false;
  std::string Database;  // a Firebird connection string
  std::string User = "SYSDBA";
  bool UserGiven = false;  // --user was on the command line
  std::string LoginArg;
  std::string PasswordFile;  // the password's file, instead of ORGTREE_PASSWORD
  std::string Screenshot;    // with demo: render the editor to this PNG and exit
  int UserId = 0;            // the RES_ID of the user the editor opens on
  bool Help = false;
  bool Version = false;
};

// Parses the command line; none with error set when it is wrong.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);
std::string Usage();

}  // namespace orgtree::host
