#pragma once
#include <cstdint>
#include <string>

namespace orgtree::host {

// liborgtree.so loaded with dlopen, with its three exports; unloaded with the
// object.
class ModuleLibrary {
 public:
  ModuleLibrary();  // raises Error with dlerror's text
  ~ModuleLibrary();
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  bool (*InitDLL)(uint32_t, const char*, const char*, const char*) = nullptr;
  void (*SetNewUser)(int32_t) = nullptr;
  void (*FreeDLL)() = nullptr;

 private:
  void* handle_ = nullptr;
};

}  // namespace orgtree::host
