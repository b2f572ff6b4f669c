#include "module/login_bridge.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace orgtree {

namespace {

using veklogin::ListHeader;

// Owns the module's record so that its lists are released when the module is
// unloaded, even if nobody called ReleaseLoginRecord.
class LoginRecordHolder {
 public:
  constexpr LoginRecordHolder() = default;
  ~LoginRecordHolder() { Release(); }
  LoginRecordHolder(const LoginRecordHolder&) = delete;
  LoginRecordHolder& operator=(const LoginRecordHolder&) = delete;

  TLogInfoRec& Record() { return record_; }
  void Release() {
    ResizeLoginList(record_.RightsList, 0, veklogin::kUserRightsElementSize);
    ResizeLoginList(record_.UsersList, 0, veklogin::kUsersInfoElementSize);
  }

 private:
  TLogInfoRec record_{};
};

// Constant-initialised: the record is zero-filled from the moment the module
// is loaded, before any other unit's start-up code can reach it.
constinit LoginRecordHolder loginRecord;

uint32_t hostWindow = 0;

// Both client names are never assigned, so the library always receives nulls.
const char* const clientName1 = nullptr;
const char* const clientName2 = nullptr;

// A list block: the header followed by the elements. The list field of the
// record points just past the header.
using ListBlock = std::unique_ptr<unsigned char[]>;

unsigned char* BlockOf(void* list) {
  return list ? reinterpret_cast<unsigned char*>(veklogin::HeaderOf(list)) : nullptr;
}

// The loaded login library; unloaded when the owner goes.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const char* fileName) : handle_(dlopen(fileName, RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedLibrary() {
    if (handle_) dlclose(handle_);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  template <typename Proc>
  Proc Find(const char* name) const {
    return reinterpret_cast<Proc>(dlsym(handle_, name));
  }

 private:
  void* handle_;
};

std::string MissingLibraryMessage(const char* fileName) {
  const char* format = "Missing %s.";
  std::string message(std::strlen(format) + std::strlen(fileName), '\0');
  int length = std::snprintf(message.data(), message.size() + 1, format, fileName);
  message.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return message;
}

// Runs fn, which calls into the library. What the library raises is copied
// into LoginLibraryError while the library is still loaded: the exception's
// type information and destructor may live in the library alone, and after
// the unload catching or destroying it would run unmapped code.
template <typename Fn>
decltype(auto) InsideLibrary(Fn&& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    throw LoginLibraryError(e.what());
  } catch (...) {
    throw LoginLibraryError(std::string("Unknown error in ") + kLoginLibrary + ".");
  }
}

// Steps 4 to 7 of a login, on a loaded library that exports ExternalLogin.
bool LoginThrough(const LoadedLibrary& library, ExternalLoginProc externalLogin,
                  const char* appName, const char* loginArg, int32_t mode, bool flag,
                  TLogInfoRec& info) {
  auto getUserRights = library.Find<GetUserRightsProc>("GetUserRights");
  auto getAppUsersList = library.Find<GetAppUsersListProc>("GetAppUsersList");
  auto setClientNames = library.Find<SetClientNamesProc>("SetClientNames");
  // A library that lacks one of the other three procedures is not called
  // through a null pointer: that step is left out.
  if (setClientNames) setClientNames(clientName1, clientName2);
  const char* arg = loginArg && *loginArg ? loginArg : nullptr;
  bool result = externalLogin(hostWindow, appName, arg, mode, flag ? 1 : 0, &info) != 0;
  if (info.RightsCount > 0) {
    ResizeLoginList(info.RightsList, info.RightsCount, veklogin::kUserRightsElementSize);
    if (getUserRights) getUserRights(&info.RightsList);
  }
  if (info.UsersCount > 0) {
    ResizeLoginList(info.UsersList, info.UsersCount, veklogin::kUsersInfoElementSize);
    if (getAppUsersList) getAppUsersList(&info.UsersList);
  }
  return result;
}

}  // namespace

TLogInfoRec& LoginRecord() { return loginRecord.Record(); }

void ReleaseLoginRecord() { loginRecord.Release(); }

void SetLoginHostWindow(uint32_t appHandle) { hostWindow = appHandle; }

uint32_t LoginHostWindow() { return hostWindow; }

void StoreLoginText(unsigned char* field, std::string_view text, std::size_t capacity) {
  veklogin::WriteText(field, text, capacity);
}

void ResizeLoginList(void*& list, int32_t count, std::size_t elementSize) {
  ListBlock block;
  if (count > 0) {
    std::size_t bytes = static_cast<std::size_t>(count) * elementSize;
    block = std::make_unique<unsigned char[]>(sizeof(ListHeader) + bytes);  // zero-filled
    std::size_t kept =
        static_cast<std::size_t>(std::min(veklogin::ListCount(list), count)) * elementSize;
    if (kept > 0) std::memcpy(block.get() + sizeof(ListHeader), list, kept);
    ListHeader header{1, count};
    std::memcpy(block.get(), &header, sizeof header);
  }
  ListBlock old(BlockOf(list));
  list = block ? block.release() + sizeof(ListHeader) : nullptr;
}

bool ExternalLoginCall(const char* appName, const char* loginArg, int32_t mode, bool flag,
                       TLogInfoRec& info) {
  LoadedLibrary library(kLoginLibrary);
  if (!library.Loaded()) throw LoginLibraryMissing(MissingLibraryMessage(kLoginLibrary));
  auto externalLogin = library.Find<ExternalLoginProc>("ExternalLogin");
  if (!externalLogin) return false;
  return InsideLibrary(
      [&] { return LoginThrough(library, externalLogin, appName, loginArg, mode, flag, info); });
}

}  // namespace orgtree
