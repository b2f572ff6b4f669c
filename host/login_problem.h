#pragma once
// Why a login was refused, told so that the user can act on it.
#include <string>

namespace orgtree::host {

// The reason, Windows-1251: no database given, a database file that is not
// there, else the database's own answer to the same credentials, led by
// what it means (a wrong name or password, a server that does not answer, a
// database the server cannot open). Empty when the database accepts them:
// the login library refused for reasons of its own. server is spelt as the
// file system spells it, user and password are Windows-1251.
std::string LoginProblem(const std::string& server, const std::string& user,
                         const std::string& password);

}  // namespace orgtree::host
