// Runs logins through the module's login bridge in a process of its own, so
// that a test decides with LD_LIBRARY_PATH which libVekLogin.so it finds.
// Commands, one argument each, run in order:
//   handle N          the host window handed to the library
//   set NAME=VALUE    sets an environment variable (the fake library reads
//                     its answers at each call); unset NAME removes one
//   user TEXT         stores TEXT into the record's user name, as InitDLL does
//   password TEXT     the same for the password
//   login ARG         ExternalLoginCall("Quarvelin", ARG, 0, false)
//   dump -            prints the record
//   release -         ReleaseLoginRecord()
// Output lines are name=value; a login prints login.result or login.error,
// and loaded= (whether the library is still loaded afterwards).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "module/login_bridge.h"

namespace {

using orgtree::LoginRecord;

bool LibraryLoaded() {
  void* handle = dlopen(orgtree::kLoginLibrary, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

void Print(const char* name, const std::string& value) {
  std::printf("%s=%s\n", name, value.c_str());
}

// One character per element: '0' all zero, c filled with c alone, '?' mixed.
std::string Elements(const void* list, std::size_t elementSize) {
  std::string out;
  const auto* bytes = static_cast<const unsigned char*>(list);
  for (int i = 0; i < veklogin::ListCount(list); ++i) {
    const unsigned char* e = bytes + static_cast<std::size_t>(i) * elementSize;
    char c = static_cast<char>(e[0]);
    for (std::size_t b = 1; b < elementSize; ++b)
      if (e[b] != e[0]) c = '?';
    out += c == 0 ? '0' : c;
  }
  return out;
}

void DumpList(const std::string& prefix, int32_t count, const void* list, std::size_t elementSize) {
  char address[32];
  std::snprintf(address, sizeof address, "%p", list);
  const veklogin::ListHeader* header = veklogin::HeaderOf(list);
  Print((prefix + ".count").c_str(), std::to_string(count));
  Print((prefix + ".list").c_str(), list ? address : "<null>");
  Print((prefix + ".header").c_str(),
        header ? std::to_string(header->RefCount) + "," + std::to_string(header->Count) : "-");
  Print((prefix + ".elements").c_str(), Elements(list, elementSize));
}

void Dump() {
  const TLogInfoRec& r = LoginRecord();
  bool zero = true;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
  for (std::size_t i = 0; i < sizeof r; ++i) zero = zero && bytes[i] == 0;
  Print("record.zero", zero ? "1" : "0");
  Print("server", std::string(veklogin::ReadText(r.ServerName, veklogin::kServerNameCapacity)));
  Print("user", std::string(veklogin::ReadText(r.UserName, veklogin::kUserNameCapacity)));
  Print("password", std::string(veklogin::ReadText(r.Password, veklogin::kPasswordCapacity)));
  DumpList("users", r.UsersCount, r.UsersList, veklogin::kUsersInfoElementSize);
  DumpList("rights", r.RightsCount, r.RightsList, veklogin::kUserRightsElementSize);
}

void Login(const char* arg) {
  try {
    bool ok = orgtree::ExternalLoginCall("Quarvelin", arg, 0, false);
    Print("login.result", ok ? "1" : "0");
  } catch (const orgtree::LoginLibraryMissing& e) {
    Print("login.error", std::string("missing:") + e.what());
  } catch (const orgtree::LoginLibraryError& e) {
    Print("login.error", std::string("bridge:") + e.what());
  } catch (const std::exception& e) {
    Print("login.error", std::string("other:") + e.what());
  }
  Print("loaded", LibraryLoaded() ? "1" : "0");
}

void SetVariable(const std::string& assignment) {
  std::size_t eq = assignment.find('=');
  if (eq == std::string::npos) return;
  setenv(assignment.substr(0, eq).c_str(), assignment.substr(eq + 1).c_str(), 1);
}

bool Run(const std::string& command, const char* arg) {
  TLogInfoRec& r = LoginRecord();
  if (command == "handle") {
    orgtree::SetLoginHostWindow(static_cast<uint32_t>(std::strtoul(arg, nullptr, 10)));
  } else if (command == "set") {
    SetVariable(arg);
  } else if (command == "unset") {
    unsetenv(arg);
  } else if (command == "user") {
    orgtree::StoreLoginText(r.UserName, arg, veklogin::kUserNameCapacity);
  } else if (command == "password") {
    orgtree::StoreLoginText(r.Password, arg, veklogin::kPasswordCapacity);
  } else if (command == "login") {
    Login(arg);
  } else if (command == "dump") {
    Dump();
  } else if (command == "release") {
    orgtree::ReleaseLoginRecord();
  } else {
    std::fprintf(stderr, "login_probe: unknown command %s\n", command.c_str());
    return false;
  }
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2)
    if (!Run(argv[i], argv[i + 1])) return 2;
  return argc % 2 == 1 ? 0 : 2;
}
