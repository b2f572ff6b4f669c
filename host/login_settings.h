#pragma once
// What the login dialog remembers between starts (QSettings): the last
// database, user and language. Never the password.
#include "login_dialog.h"

namespace orgtree::host {

// The remembered fields, the password empty; empty texts when none are kept.
LoginFields RememberedLogin();
// Keeps fields' database, user and language.
void RememberLogin(const LoginFields& fields);

}  // namespace orgtree::host
