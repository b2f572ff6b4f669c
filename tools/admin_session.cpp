#include "admin_session.h"

#include <memory>
#include <optional>

#include "data/connection.h"
#include "data/db_error.h"
#include "support/i18n.h"
#include "support/password.h"
#include "support/secret.h"
#include "support/terminal.h"
#include "support/text.h"
#include "terminal.h"

namespace orgtree::admin {

namespace {

// The connection takes the login's texts in Windows-1251. The conversion's
// own message would name a character of the password, so it gives way to one
// that names none.
SecretText PasswordForCore(const SecretText& utf8) {
  try {
    return SecretText(Utf8ToWin1251(utf8.Text()));
  } catch (const EncodingError&) {
    throw Failure(TrUtf8("паролата съдържа знак извън Windows-1251"));
  }
}

// A server's password; without one (no file, no variable, no terminal) the
// connection is refused saying how to give one, rather than tried empty.
SecretText Password(const std::string& database) {
  if (IsEmbeddedServerName(database)) return {};
  SecretText password = SessionPassword(TrUtf8("Парола: "));
  if (password.Text().empty()) throw Failure(NoPasswordText());
  return PasswordForCore(password);
}

}  // namespace

Session::Session(const Options& o) {
  // The database's name stays as the system spells it: the engine opens the
  // file by these bytes.
  // The connection keeps its own copy, for a reattach, and wipes it when it
  // goes.
  SetSessionParams(dm_.db_data, Utf8ToWin1251(o.User), Password(o.Database).Text(), o.Database);
  try {
    dm_.db_data.Connect();
  } catch (const DbError& e) {
    throw Failure(TrUtf8("Няма връзка с базата данни ") + o.Database + " : " +
                  ForTerminal(e.what()));
  }
  dm_.DBMan = std::make_unique<tBDEMan>(dm_.db_data);
}

void Session::RegisterWorkstation() { db_dataAfterConnect(dm_); }

}  // namespace orgtree::admin
