#pragma once
#include <initializer_list>
#include <string>

namespace orgtree {

inline constexpr const char* kTextDomain = "orgtree";

// The folder of the message catalogues: $ORGTREE_LOCALEDIR when set, else a
// "locale" folder beside the folder of the loaded module (<libdir>/../locale,
// the build tree) or <libdir>/../share/locale (an installation), whichever
// exists; else the installation's, which is missing then.
std::string CatalogueDir();
// Binds the text domain to CatalogueDir() with UTF-8 output. Looks the
// environment up again on every call.
void InitCatalogue();
// Looks a UTF-8 Bulgarian msgid up in the catalogue; returns UTF-8 (the msgid
// itself when there is no translation).
std::string TrUtf8(const char* msgid);
// The same, in Windows-1251 for the core; raises EncodingError for a
// translation that Windows-1251 cannot hold.
std::string Tr(const char* msgid);
// Tr of msgid with %1..%9 replaced by args (Windows-1251), so that a
// translation may put the values in another order.
std::string TrArgs(const char* msgid, std::initializer_list<std::string> args);
// The same in UTF-8, for the terminal's texts.
std::string TrArgsUtf8(const char* msgid, std::initializer_list<std::string> args);

}  // namespace orgtree
