#pragma once
#include <string>

namespace orgtree {

inline constexpr const char* kTextDomain = "orgtree";

// Binds the message catalogue of the text domain (the folder of .mo files
// beside the module, or the installed locale folder).
void InitCatalogue();
// Looks a UTF-8 Bulgarian msgid up in the catalogue; returns UTF-8.
std::string TrUtf8(const char* msgid);
// The same, in Windows-1251 for the core.
std::string Tr(const char* msgid);

}  // namespace orgtree
