// A login library for tests, built as libVekLogin.so into a folder of its
// own. What it answers comes from the environment, read at each call:
//   FAKE_LOGIN_RESULT        ExternalLogin's result (default 1)
//   FAKE_LOGIN_SERVER        server name written into the record (default: left)
//   FAKE_LOGIN_USER, FAKE_LOGIN_PASSWORD   replacements for the record's fields
//   FAKE_LOGIN_RIGHTS_COUNT, FAKE_LOGIN_USERS_COUNT   counts it reports (default 0)
//   FAKE_LOGIN_FILL          a character it fills list elements with (default: none)
//   FAKE_LOGIN_THROW         name of a procedure that raises instead of working
//   FAKE_LOGIN_THROW_TYPE    what it raises: "runtime_error" (default), "own" (a
//                            class derived from std::exception that only this
//                            library defines) or "unrelated" (a class of its own
//                            outside std::exception)
//   FAKE_LOGIN_LAYOUT        "spec32": ExternalLogin writes the counts at the
//                            offsets of a 32-bit record (RightsCount at 1924,
//                            inside the 64-bit UsersList reference)
//   FAKE_LOGIN_BAD_REFERENCE name of a procedure that writes a garbage address
//                            into the list reference it handles (ExternalLogin:
//                            UsersList)
// FakeLoginRecordPassword() gives the password field of the last record
// ExternalLogin saw, for a host that keeps the library loaded.
// Every call is appended as one line to the file FAKE_LOGIN_LOG: the procedure
// and its arguments as tab-separated name=value pairs, "<null>" for a null
// pointer. Built without ExternalLogin when FAKE_LOGIN_NO_EXTERNAL_LOGIN is
// defined.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "veklogin.h"

namespace {

TLogInfoRec* lastRecord = nullptr;

void Log(const std::string& line) {
  const char* path = std::getenv("FAKE_LOGIN_LOG");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::string Text(const char* p) { return p ? std::string(p) : std::string("<null>"); }

const char* Env(const char* name) { return std::getenv(name); }

[[maybe_unused]] int EnvInt(const char* name, int fallback) {
  const char* v = Env(name);
  return v && *v ? std::atoi(v) : fallback;
}

// Types whose type information and destructors live in this library alone
// (hidden visibility): a caller that lets them escape past the unload
// touches unmapped code.
class OwnFailure : public std::exception {
 public:
  explicit OwnFailure(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

struct UnrelatedFailure {
  std::string text;
};

void ThrowIfAsked(const char* procedure) {
  const char* which = Env("FAKE_LOGIN_THROW");
  if (!which || std::strcmp(which, procedure) != 0) return;
  std::string text = std::string("fake failure in ") + procedure;
  std::string_view type = Env("FAKE_LOGIN_THROW_TYPE") ? Env("FAKE_LOGIN_THROW_TYPE") : "";
  if (type == "own") throw OwnFailure(text);
  if (type == "unrelated") throw UnrelatedFailure{text};
  throw std::runtime_error(text);
}

bool Asked(const char* variable, const char* value) {
  const char* v = Env(variable);
  return v && std::strcmp(v, value) == 0;
}

// An address no allocator gave: what a library confused about the record's
// layout leaves in a reference.
void* const kGarbage = reinterpret_cast<void*>(static_cast<uintptr_t>(0x00007f00deadbee8ULL));

// Whether the variable lies anywhere in the process's environment block, as
// children and /proc see it: "absent" or "present".
[[maybe_unused]] std::string EnvironmentHas(const char* name) {
  std::string block;
  if (FILE* f = std::fopen("/proc/self/environ", "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) block.append(buffer, n);
    std::fclose(f);
  }
  const bool inBlock = block.find(name) != std::string::npos;
  return inBlock || std::getenv(name) ? "present" : "absent";
}

// The counts where a record with 4-byte references keeps them.
[[maybe_unused]] void WriteCounts32(TLogInfoRec* info, int32_t users, int32_t rights) {
  auto* bytes = reinterpret_cast<unsigned char*>(info);
  std::memcpy(bytes + 1916, &users, sizeof users);
  std::memcpy(bytes + 1924, &rights, sizeof rights);
}

// Logs what a list procedure finds in the list, then fills it.
void ServeList(const char* procedure, void** field, void* const* expectedField,
               std::size_t elementSize) {
  ThrowIfAsked(procedure);
  if (Asked("FAKE_LOGIN_BAD_REFERENCE", procedure) && field) *field = kGarbage;
  if (Asked("FAKE_LOGIN_BAD_REFERENCE", procedure)) return;
  void* list = field ? *field : nullptr;
  const veklogin::ListHeader* header = veklogin::HeaderOf(list);
  int count = header ? header->Count : 0;
  int zeroed = 0;
  const auto* bytes = static_cast<const unsigned char*>(list);
  for (int i = 0; i < count; ++i) {
    const unsigned char* element = bytes + static_cast<std::size_t>(i) * elementSize;
    bool zero = true;
    for (std::size_t b = 0; b < elementSize; ++b) zero = zero && element[b] == 0;
    zeroed += zero ? 1 : 0;
  }
  Log(std::string(procedure) + "\tfield=" + (field == expectedField ? "record" : "other") +
      "\tlist=" + (list ? "set" : "<null>") +
      "\trefcount=" + std::to_string(header ? header->RefCount : 0) +
      "\tcount=" + std::to_string(count) + "\tzeroed=" + std::to_string(zeroed));
  const char* fill = Env("FAKE_LOGIN_FILL");
  if (list && fill && *fill)
    std::memset(list, static_cast<unsigned char>(*fill),
                static_cast<std::size_t>(count) * elementSize);
}

__attribute__((constructor)) void OnLoad() { Log("load"); }
__attribute__((destructor)) void OnUnload() { Log("unload"); }

}  // namespace

VEKLOGIN_EXPORT void SetClientNames(const char* clientName1, const char* clientName2) {
  Log("SetClientNames\tname1=" + Text(clientName1) + "\tname2=" + Text(clientName2));
  ThrowIfAsked("SetClientNames");
}

#ifndef FAKE_LOGIN_NO_EXTERNAL_LOGIN
VEKLOGIN_EXPORT unsigned char ExternalLogin(uint32_t appHandle, const char* appName,
                                            const char* loginArg, int32_t mode, int flag,
                                            TLogInfoRec* info) {
  lastRecord = info;
  Log("ExternalLogin\thandle=" + std::to_string(appHandle) + "\tapp=" + Text(appName) + "\targ=" +
      Text(loginArg) + "\tmode=" + std::to_string(mode) + "\tflag=" + std::to_string(flag & 0xff) +
      "\tORGTREE_PASSWORD=" + EnvironmentHas("ORGTREE_PASSWORD") +
      "\tuser=" + std::string(veklogin::ReadText(info->UserName, veklogin::kUserNameCapacity)) +
      "\tpassword=" + std::string(veklogin::ReadText(info->Password, veklogin::kPasswordCapacity)));
  ThrowIfAsked("ExternalLogin");
  if (const char* v = Env("FAKE_LOGIN_SERVER"))
    veklogin::WriteText(info->ServerName, v, veklogin::kServerNameCapacity);
  if (const char* v = Env("FAKE_LOGIN_USER"))
    veklogin::WriteText(info->UserName, v, veklogin::kUserNameCapacity);
  if (const char* v = Env("FAKE_LOGIN_PASSWORD"))
    veklogin::WriteText(info->Password, v, veklogin::kPasswordCapacity);
  if (Asked("FAKE_LOGIN_LAYOUT", "spec32")) {
    WriteCounts32(info, EnvInt("FAKE_LOGIN_USERS_COUNT", 0), EnvInt("FAKE_LOGIN_RIGHTS_COUNT", 0));
  } else {
    info->RightsCount = EnvInt("FAKE_LOGIN_RIGHTS_COUNT", 0);
    info->UsersCount = EnvInt("FAKE_LOGIN_USERS_COUNT", 0);
  }
  if (Asked("FAKE_LOGIN_BAD_REFERENCE", "ExternalLogin")) info->UsersList = kGarbage;
  return static_cast<unsigned char>(EnvInt("FAKE_LOGIN_RESULT", 1));
}
#endif

VEKLOGIN_EXPORT void GetUserRights(void** rightsListField) {
  ServeList("GetUserRights", rightsListField, lastRecord ? &lastRecord->RightsList : nullptr,
            veklogin::kUserRightsElementSize);
}

VEKLOGIN_EXPORT void GetAppUsersList(void** usersListField) {
  ServeList("GetAppUsersList", usersListField, lastRecord ? &lastRecord->UsersList : nullptr,
            veklogin::kUsersInfoElementSize);
}

VEKLOGIN_EXPORT const unsigned char* FakeLoginRecordPassword() {
  return lastRecord ? lastRecord->Password : nullptr;
}
