#include "module_library.h"

#include <dlfcn.h>

#include <string>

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
  if (!handle_) throw Error(dlerror());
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
