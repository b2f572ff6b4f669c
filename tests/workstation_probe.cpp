// Prints the workstation description fields of the machine it runs on, one
// "name=value" line each (values in Windows-1251), after moving into the
// namespaces it is asked for:
//   --host NAME    a UTS namespace of its own with NAME as the host name
//   --no-network   a network namespace of its own, which has no route
// Exit status 77 when the system refuses a namespace, 1 on other failures.
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "data/workstation.h"

namespace {

constexpr int kRefused = 77;

bool WriteFile(const char* path, const std::string& text) {
  FILE* f = std::fopen(path, "w");
  if (!f) return false;
  bool written = std::fputs(text.c_str(), f) >= 0;
  return std::fclose(f) == 0 && written;
}

// A user who is not root gets the namespaces inside a user namespace of his
// own, in which he keeps his ids.
bool Enter(int flags) {
  if (unshare(flags) == 0) return true;
  const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
  return unshare(CLONE_NEWUSER | flags) == 0 && WriteFile("/proc/self/setgroups", "deny") &&
         WriteFile("/proc/self/uid_map", uid + " " + uid + " 1") &&
         WriteFile("/proc/self/gid_map", gid + " " + gid + " 1");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--host" && i + 1 < argc) {
      const char* name = argv[++i];
      if (!Enter(CLONE_NEWUTS)) return kRefused;
      if (sethostname(name, std::strlen(name)) != 0) {
        std::perror("sethostname");
        return 1;
      }
    } else if (arg == "--no-network") {
      if (!Enter(CLONE_NEWNET)) return kRefused;
    } else {
      std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
      return 1;
    }
  }
  orgtree::WorkstationInfo info = orgtree::CollectWorkstationInfo();
  std::printf("computer=%s\nuser=%s\nhost=%s\nip=%s\n", info.ComputerName.c_str(),
              info.User.c_str(), info.Host.c_str(), info.Ip.c_str());
  return 0;
}
