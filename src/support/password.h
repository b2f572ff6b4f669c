#pragma once
// Where the programs take a session's password from. Texts are UTF-8, as the
// terminal and the file give them.
#include <string>

#include "support/error.h"
#include "support/secret.h"

namespace orgtree {

inline constexpr const char* kPasswordVariable = "ORGTREE_PASSWORD";

// Raised when the password file cannot serve; what() is Windows-1251 and
// names the file, never its contents.
class PasswordFileError : public Error {
 public:
  using Error::Error;
};

// Takes ORGTREE_PASSWORD out of the environment (TakeEnvironmentVariable) and
// keeps its value for SessionPassword. A program calls it first thing, so
// that no child it starts (Qt starts a session-bus launcher) inherits it.
void TakePasswordFromEnvironment();

// Names a file whose first line SessionPassword takes (empty: none).
void SetPasswordFile(std::string path);

// The first line of path, without its line end. Raises PasswordFileError
// when group or others may read the file, or it cannot be read.
SecretText ReadPasswordFile(const std::string& path);

// The password of a session: the first line of the password file when one
// was named, else ORGTREE_PASSWORD's value (handed over once), else read on
// the terminal without echo after prompt; empty when there is none.
SecretText SessionPassword(const std::string& prompt);

}  // namespace orgtree
