// Drives liborgtree.so as a host does, in a process of its own, so a test
// decides with LD_LIBRARY_PATH which login library the module finds.
// Arguments, in order, each a command:
//   init LOGINARG USER PASSWORD   InitDLL(0, ...); prints init=0|1 or init.error=TEXT
//   editor ID                     SetNewUser(ID)
//   free                          FreeDLL()
//   thread COMMAND ...            runs the next command on a thread of its own
//   hold-login                    keeps libVekLogin.so loaded beside the module
//   env NAME                      prints env.NAME=VALUE, or env.NAME=<unset>
//   record-password               prints record.password=zero|TEXT: the password
//                                 field of the login record the held library saw
// Texts print with CR shown as "\r".
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

namespace {

std::string Visible(const std::string& s) {
  std::string out;
  for (char c : s)
    out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

struct Module {
  bool (*init)(uint32_t, const char*, const char*, const char*);
  void (*setNewUser)(int32_t);
  void (*freeDll)();
  void* login = nullptr;  // the login library, when held
};

void PrintRecordPassword(const Module& m) {
  using Reader = const unsigned char* (*)();
  auto read =
      m.login ? reinterpret_cast<Reader>(dlsym(m.login, "FakeLoginRecordPassword")) : nullptr;
  const unsigned char* field = read ? read() : nullptr;
  if (!field) {
    std::printf("record.password=<none>\n");
    return;
  }
  bool zero = true;
  for (int i = 0; i < 51; ++i) zero = zero && field[i] == 0;
  std::string text(reinterpret_cast<const char*>(field + 1), field[0] < 50 ? field[0] : 50);
  std::printf("record.password=%s\n", zero ? "zero" : text.c_str());
}

// Runs the command at argv[i] and returns the index of the next one; -1 for
// a usage error.
int Run(Module& m, int argc, char** argv, int i) {
  const std::string cmd = argv[i];
  try {
    if (cmd == "init" && i + 3 < argc) {
      bool ok = m.init(0, argv[i + 1], argv[i + 2], argv[i + 3]);
      std::printf("init=%d\n", ok ? 1 : 0);
      return i + 4;
    }
    if (cmd == "editor" && i + 1 < argc) {
      m.setNewUser(std::atoi(argv[i + 1]));
      std::printf("editor=done\n");
      return i + 2;
    }
    if (cmd == "free") {
      m.freeDll();
      std::printf("free=done\n");
      return i + 1;
    }
    if (cmd == "thread" && i + 1 < argc) {
      int next = -1;
      std::thread other([&] { next = Run(m, argc, argv, i + 1); });
      other.join();
      return next;
    }
    if (cmd == "hold-login") {
      m.login = dlopen("libVekLogin.so", RTLD_NOW | RTLD_LOCAL);
      std::printf("hold-login=%s\n", m.login ? "done" : dlerror());
      return i + 1;
    }
    if (cmd == "env" && i + 1 < argc) {
      const char* value = std::getenv(argv[i + 1]);
      std::printf("env.%s=%s\n", argv[i + 1], value ? value : "<unset>");
      return i + 2;
    }
    if (cmd == "record-password") {
      PrintRecordPassword(m);
      return i + 1;
    }
  } catch (const std::exception& e) {
    std::printf("%s.error=%s\n", cmd.c_str(), Visible(e.what()).c_str());
    std::fflush(stdout);
    return cmd == "init" ? i + 4 : cmd == "editor" ? i + 2 : i + 1;
  }
  std::printf("usage.error=%s\n", cmd.c_str());
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  void* lib = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::printf("load.error=%s\n", dlerror());
    return 2;
  }
  Module m{reinterpret_cast<bool (*)(uint32_t, const char*, const char*, const char*)>(
               dlsym(lib, "InitDLL")),
           reinterpret_cast<void (*)(int32_t)>(dlsym(lib, "SetNewUser")),
           reinterpret_cast<void (*)()>(dlsym(lib, "FreeDLL"))};
  for (int i = 1; i < argc;) {
    i = Run(m, argc, argv, i);
    std::fflush(stdout);
    if (i < 0) return 2;
  }
  dlclose(lib);
  if (m.login) dlclose(m.login);
  return 0;
}
