#include "support/i18n.h"

#include <dlfcn.h>
#include <libintl.h>
#include <link.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "support/text.h"

namespace orgtree {

namespace fs = std::filesystem;

namespace {

// The file of the module (shared library or program) that holds this code;
// empty when it cannot be told.
fs::path ModuleFile() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&CatalogueDir), &info, reinterpret_cast<void**>(&map),
              RTLD_DL_LINKMAP) == 0) {
    return {};
  }
  // The main program's link map has no name: ask the kernel for its file.
  const bool inProgram = map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0';
  std::error_code ec;
  fs::path file = inProgram ? fs::read_symlink("/proc/self/exe", ec) : fs::path(map->l_name);
  if (ec) return {};
  return fs::weakly_canonical(file, ec);
}

// Whether dir holds a catalogue of the text domain in some language: the
// system's /usr/lib/locale, beside an installed module, holds none.
bool HoldsCatalogues(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (fs::exists(it->path() / "LC_MESSAGES" / (std::string(kTextDomain) + ".mo"), ec))
      return true;
  }
  return false;
}

// The catalogues beside the module: <module folder>/../locale (the build
// tree), <module folder>/../share/locale (a program installed in bin/) or
// <module folder>/../../share/locale (a library installed in lib/orgtree/),
// the first that holds some; empty when none does.
fs::path CatalogueBesideModule() {
  const fs::path module = ModuleFile();
  if (module.empty()) return {};
  for (const char* relative : {"../locale", "../share/locale", "../../share/locale"}) {
    std::error_code ec;
    fs::path dir = fs::weakly_canonical(module.parent_path() / relative, ec);
    if (!ec && HoldsCatalogues(dir)) return dir;
  }
  return {};
}

}  // namespace

std::string CatalogueDir() {
  if (const char* dir = std::getenv("ORGTREE_LOCALEDIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  if (fs::path dir = CatalogueBesideModule(); !dir.empty()) return dir.string();
  // An installation without its catalogues shows the Bulgarian texts: the
  // build tree it was made from is no place to look.
  const fs::path module = ModuleFile();
  return module.empty() ? std::string() : (module.parent_path() / "../share/locale").string();
}

void InitCatalogue() {
  const std::string dir = CatalogueDir();
  bindtextdomain(kTextDomain, dir.c_str());
  bind_textdomain_codeset(kTextDomain, "UTF-8");
}

std::string TrUtf8(const char* msgid) {
  // gettext answers the empty msgid with the catalogue's header.
  if (msgid == nullptr || *msgid == '\0') return {};
  return dgettext(kTextDomain, msgid);
}

std::string Tr(const char* msgid) { return Utf8ToWin1251(TrUtf8(msgid)); }

namespace {

// pattern with %1..%9 replaced by args; a number without its value stays.
std::string Substitute(const std::string& pattern, std::initializer_list<std::string> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    const std::size_t arg = static_cast<std::size_t>(next - '1');
    if (pattern[i] == '%' && next >= '1' && next <= '9' && arg < args.size()) {
      out += args.begin()[arg];
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

std::string TrArgs(const char* msgid, std::initializer_list<std::string> args) {
  return Substitute(Tr(msgid), args);
}

std::string TrArgsUtf8(const char* msgid, std::initializer_list<std::string> args) {
  return Substitute(TrUtf8(msgid), args);
}

}  // namespace orgtree
