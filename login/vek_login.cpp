// The reference login library: a login succeeds when the database accepts
// the user name and password. The server name is the login argument, else
// the configured default database. It grants no rights and lists no users.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "data/database.h"
#include "support/i18n.h"
#include "support/text.h"
#include "veklogin.h"

namespace {

// Reasons go to standard error in UTF-8, in the catalogue's language (the
// host binds it); texts from the record and from
// Firebird are Windows-1251.
void Complain(const std::string& textUtf8) {
  std::fprintf(stderr, "libVekLogin: %s\n", textUtf8.c_str());
}

std::string Utf8(std::string_view win1251) {
  try {
    return orgtree::Win1251ToUtf8(win1251);
  } catch (const std::exception&) {
    return std::string(win1251);
  }
}

// Firebird's texts spell file names as the system does (UTF-8); one that is
// not UTF-8 is taken as Windows-1251.
std::string FirebirdText(const char* text) {
  try {
    orgtree::Utf8ToWin1251(text);
    return text;
  } catch (const std::exception&) {
    return Utf8(text);
  }
}

// The record's server name is Windows-1251, as the login argument is; the
// configured default is spelt as the file system spells it.
std::string ServerNameFor(const char* loginArg) {
  if (loginArg && *loginArg) return loginArg;
  return orgtree::Utf8ToWin1251(orgtree::DefaultServerName());
}

// Attaches and detaches again; the attach decides whether the credentials hold.
bool CheckCredentials(const std::string& server, const std::string& user,
                      const std::string& password) {
  try {
    // The client fixes its lock folder at its first use in the process; the
    // module may open a database file with the embedded engine afterwards.
    orgtree::PrepareEmbeddedEngine();
    orgtree::Database db;
    db.Params().Set("USER NAME", user);
    db.Params().Set("PASSWORD", password);
    db.Params().Set("SERVER NAME", orgtree::Win1251ToUtf8(server));
    db.Params().Set("LANGDRIVER", "ancyrr");
    db.Connect();
    db.Disconnect();
    return true;
  } catch (const std::exception& e) {
    Complain(orgtree::TrArgsUtf8("входът на %1 в %2 е отказан: %3",
                                 {Utf8(user), Utf8(server), FirebirdText(e.what())}));
    return false;
  }
}

bool Login(const char* loginArg, TLogInfoRec& info) {
  info.UsersCount = 0;
  info.RightsCount = 0;
  std::string server = ServerNameFor(loginArg);
  if (server.empty()) {
    Complain(
        orgtree::TrUtf8("няма зададена база данни: подайте я при входа, в server= на "
                        "~/.config/orgtree/login.conf или в ORGTREE_DATABASE"));
    return false;
  }
  if (server.size() > veklogin::kServerNameCapacity) {
    Complain(orgtree::TrUtf8("името на базата данни е по-дълго от 255 знака: ") + Utf8(server));
    return false;
  }
  veklogin::WriteText(info.ServerName, server, veklogin::kServerNameCapacity);
  std::string user(veklogin::ReadText(info.UserName, veklogin::kUserNameCapacity));
  std::string password(veklogin::ReadText(info.Password, veklogin::kPasswordCapacity));
  return CheckCredentials(server, user, password);
}

}  // namespace

VEKLOGIN_EXPORT void SetClientNames(const char*, const char*) {}

VEKLOGIN_EXPORT unsigned char ExternalLogin(uint32_t, const char*, const char* loginArg, int32_t,
                                            int, TLogInfoRec* info) {
  if (!info) return 0;
  try {
    return Login(loginArg, *info) ? 1 : 0;
  } catch (const std::exception& e) {
    Complain(orgtree::TrUtf8("грешка при входа: ") + e.what());
    return 0;
  }
}

// No rights and no users: the counts are always 0, so these are never asked
// to fill anything.
VEKLOGIN_EXPORT void GetUserRights(void**) {}

VEKLOGIN_EXPORT void GetAppUsersList(void**) {}
