// A host that works in a current folder of the test's choice: it changes to
// FOLDER, loads the liborgtree.so at MODULE with dlopen and opens a session
// (InitDLL with no login argument), so a test sees which libraries the
// module takes from the host's current folder.
//   folder_host FOLDER MODULE
// Prints load.error=TEXT, or init=0|1, or init.error=TEXT.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if (argc != 3 || chdir(argv[1]) != 0) return 2;
  void* module = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::printf("load.error=%s\n", dlerror());
    return 0;
  }
  using InitProc = bool (*)(uint32_t, const char*, const char*, const char*);
  auto init = reinterpret_cast<InitProc>(dlsym(module, "InitDLL"));
  auto freeDll = reinterpret_cast<void (*)()>(dlsym(module, "FreeDLL"));
  try {
    std::printf("init=%d\n", init(0, "", "ADMIN", "pw") ? 1 : 0);
  } catch (const std::exception& e) {
    std::printf("init.error=%s\n", e.what());
  }
  freeDll();
  dlclose(module);
  return 0;
}
