/*
 * Explains a refused login by repeating it: after two checks that need no connection, it attaches
 * with the same credentials and disconnects at once. A failure gives a plain sentence chosen by
 * error code, then "\r" and the error's own text.
 */
#include "login_problem.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "data/database.h"
#include "data/db_error.h"
#include "editor/core/snapshot_names.h"
#include "support/i18n.h"
#include "support/text.h"

namespace orgtree::host {

namespace {

// Firebird's first status codes of a refused attachment (iberror.h).
constexpr std::intptr_t kLogin = 335544472;         // isc_login: user name and password
constexpr std::intptr_t kNetworkError = 335544721;  // isc_network_error: no answer
constexpr std::intptr_t kIoError = 335544344;       // isc_io_error: the file cannot be opened

std::string Meaning(std::intptr_t gdsCode) {
  switch (gdsCode) {
    case kLogin:
      return Tr("Грешно име на потребител или парола.");
    case kNetworkError:
      return Tr("Сървърът на базата данни не отговаря.");
    case kIoError:
      return Tr("Сървърът не може да отвори базата данни: няма ли я?");
    default:
      return Tr("Базата данни отказа връзката.");
  }
}

// Firebird spells file names in its texts as the system does (UTF-8).
std::string FirebirdText(const std::string& text) {
  try {
    return Utf8ToWin1251(text);
  } catch (const EncodingError&) {
    // A text that cannot be converted is kept as it came; an exception from here would escape
    // LoginProblem's handlers and replace the reason.
    return text;
  }
}

bool FileMissing(const std::string& path) {
  std::error_code ec;
  // When the check itself fails, as in a folder that may not be searched, ec is set and the file
  // does not count as missing; the attach then gives the reason.
  return !std::filesystem::exists(path, ec) && !ec;
}

}  // namespace

std::string LoginProblem(const std::string& server, const std::string& user,
                         const std::string& password) {
  if (server.empty())
    return Tr(
        "Не е зададена база данни: посочете я в --database, в server= на "
        "~/.config/orgtree/login.conf или в ORGTREE_DATABASE.");
  if (IsEmbeddedServerName(server) && FileMissing(server))
    return TrArgs("Файлът на базата данни не съществува: %1", {PathInMessage(server)});
  try {
    PrepareEmbeddedEngine();
    Database db;
    db.Attach(server, user, password);
    db.Disconnect();
    return {};
  } catch (const DbError& e) {
    return Meaning(e.GdsCode) + "\r" + FirebirdText(e.what());
  } catch (const std::exception& e) {
    // 0 matches no case in Meaning, so an error without a database code gets the general sentence.
    return Meaning(0) + "\r" + FirebirdText(e.what());
  }
}

}  // namespace orgtree::host
