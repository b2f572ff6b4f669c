#include "admin_session.h"

#include <memory>
#include <optional>

#include "data/connection.h"
#include "data/db_error.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/terminal.h"
#include "support/text.h"
#include "terminal.h"

namespace orgtree::admin {

namespace {

// The connection takes the login's texts in Windows-1251. The conversion's
// own message would name a character of the password, so it gives way to one
// that names none.
std::string PasswordForCore(const std::string& utf8) {
  try {
    return Utf8ToWin1251(utf8);
  } catch (const EncodingError&) {
    throw Failure(TrUtf8("паролата съдържа знак извън Windows-1251"));
  }
}

std::string Password(const Options& o) {
  if (IsEmbeddedServerName(o.Database)) return {};
  std::optional<std::string> password;
  try {
    password = SessionPassword(o.PasswordFile, TrUtf8("Парола: "));
  } catch (const FileError& e) {
    throw Failure(ForTerminal(e.what()));
  }
  if (!password) throw Failure(NoPasswordText());
  return PasswordForCore(*password);
}

}  // namespace

Session::Session(const Options& o) {
  // The database's name stays as the system spells it: the engine opens the
  // file by these bytes.
  SetSessionParams(dm_.db_data, Utf8ToWin1251(o.User), Password(o), o.Database);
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
