// Drives liborgtree.so as a host does, in a process of its own, so a test
// decides with LD_LIBRARY_PATH which login library the module finds.
// Arguments, in order, each a command:
//   init LOGINARG USER PASSWORD   InitDLL(0, ...); prints init=0|1 or init.error=TEXT
//   editor ID                     SetNewUser(ID) (with ORGTREE_SCREENSHOT set it renders)
//   free                          FreeDLL()
// Texts print with CR shown as "\r".
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

std::string Visible(const std::string& s) {
  std::string out;
  for (char c : s)
    out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  void* lib = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::printf("load.error=%s\n", dlerror());
    return 2;
  }
  auto init = reinterpret_cast<bool (*)(uint32_t, const char*, const char*, const char*)>(
      dlsym(lib, "InitDLL"));
  auto setNewUser = reinterpret_cast<void (*)(int32_t)>(dlsym(lib, "SetNewUser"));
  auto freeDll = reinterpret_cast<void (*)()>(dlsym(lib, "FreeDLL"));
  for (int i = 1; i < argc; ++i) {
    std::string cmd = argv[i];
    try {
      if (cmd == "init" && i + 3 < argc) {
        i += 3;
        bool ok = init(0, argv[i - 2], argv[i - 1], argv[i]);
        std::printf("init=%d\n", ok ? 1 : 0);
      } else if (cmd == "editor" && i + 1 < argc) {
        setNewUser(std::atoi(argv[++i]));
        std::printf("editor=done\n");
      } else if (cmd == "free") {
        freeDll();
        std::printf("free=done\n");
      } else {
        std::printf("usage.error=%s\n", cmd.c_str());
        return 2;
      }
    } catch (const std::exception& e) {
      std::printf("%s.error=%s\n", cmd.c_str(), Visible(e.what()).c_str());
    }
    std::fflush(stdout);
  }
  dlclose(lib);
  return 0;
}
