#include "module_library.h"

#include <dlfcn.h>

#include <string>

#include "editor/core/snapshot_names.h"
#include "support/error.h"

namespace orgtree::host {

namespace {
template <typename Fn>
void Bind(void* handle, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(handle, name));
  if (!fn) throw Error(std::string("liborgtree.so has no ") + name);
}
}  // namespace

ModuleLibrary::ModuleLibrary() {
  handle_ = dlopen("liborgtree.so", RTLD_NOW | RTLD_LOCAL);
  // The loader's text names files as the system spells them; the host's
  // errors are Windows-1251, as the module's are.
  if (!handle_) throw Error(PathInMessage(dlerror()));
  try {
    Bind(handle_, "InitDLL", InitDLL);
    Bind(handle_, "SetNewUser", SetNewUser);
    Bind(handle_, "FreeDLL", FreeDLL);
  } catch (...) {
    dlclose(handle_);
    throw;
  }
}

ModuleLibrary::~ModuleLibrary() { dlclose(handle_); }

}  // namespace orgtree::host
