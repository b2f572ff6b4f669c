#include "module/login_bridge.h"

#include <dlfcn.h>
#include <string.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "support/i18n.h"

namespace orgtree {

namespace {

using veklogin::ListHeader;

// Owns the module's record and, outside it, the two lists whose first
// elements the record's references name. The lists are released when the
// module is unloaded, even if nobody called ReleaseLoginRecord.
class LoginRecordHolder {
 public:
  constexpr LoginRecordHolder() = default;
  // A host that never called FreeDLL leaves no password behind either.
  ~LoginRecordHolder() {
    Release();
    explicit_bzero(record_.Password, sizeof record_.Password);
  }
  LoginRecordHolder(const LoginRecordHolder&) = delete;
  LoginRecordHolder& operator=(const LoginRecordHolder&) = delete;

  TLogInfoRec& Record() { return record_; }
  LoginList& Users() { return users_; }
  LoginList& Rights() { return rights_; }
  // Points the record's references at the module's lists again.
  void Publish() {
    record_.UsersList = users_.First();
    record_.RightsList = rights_.First();
  }
  void Release() {
    users_.Resize(0);
    rights_.Resize(0);
    Publish();
  }

 private:
  TLogInfoRec record_{};
  LoginList users_{veklogin::kUsersInfoElementSize};
  LoginList rights_{veklogin::kUserRightsElementSize};
};

// Constant-initialised: the record is zero-filled from the moment the module
// is loaded, before any other unit's start-up code can reach it.
constinit LoginRecordHolder loginRecord;

uint32_t hostWindow = 0;

// Both client names are never assigned, so the library always receives nulls.
const char* const clientName1 = nullptr;
const char* const clientName2 = nullptr;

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
  } catch (const LoginLibraryError&) {
    throw;
  } catch (const std::exception& e) {
    throw LoginLibraryError(e.what());
  } catch (...) {
    throw LoginLibraryError(std::string("Unknown error in ") + kLoginLibrary + ".");
  }
}

std::string Where(const char* field, const char* procedure) {
  return std::string(field) + ", " + procedure + " (" + kLoginLibrary + ")";
}

// A reference of the record that is not the module's own any more: the
// library wrote over it (a record laid out with 4-byte references puts its
// RightsCount into the UsersList reference). Nothing is read through it.
void CheckReference(void* inRecord, const LoginList& own, const char* field,
                    const char* procedure) {
  if (inRecord == own.First()) return;
  throw LoginLibraryError(
      Tr("Библиотеката за вход е променила указател от записа за вход, който принадлежи на "
         "модула:") +
      " " + Where(field, procedure));
}

void CheckCount(int32_t count, int32_t limit, const char* field) {
  if (count <= limit) return;
  throw LoginLibraryError(Tr("Библиотеката за вход съобщи брой извън границата:") + " " + field +
                          "=" + std::to_string(count) + " > " + std::to_string(limit) + " (" +
                          kLoginLibrary + ")");
}

// The names a list goes by in the record and the library, and its limit.
struct ListCall {
  const char* countField;
  const char* listField;
  const char* procedure;
  int32_t limit;
};

constexpr ListCall kRightsCall{"RightsCount", "RightsList", "GetUserRights",
                               veklogin::kMaxRightsCount};
constexpr ListCall kUsersCall{"UsersCount", "UsersList", "GetAppUsersList",
                              veklogin::kMaxUsersCount};

// Steps 6 and 7 for one list: sizes the module's list for the count the
// library reported and lets the library fill it in place.
template <typename Proc>
void FetchList(int32_t count, const ListCall& call, LoginList& own, void*& field, Proc fill) {
  if (count <= 0) return;
  CheckCount(count, call.limit, call.countField);
  own.Resize(count);
  own.RewriteHeader();
  field = own.First();
  if (fill) fill(&field);
  CheckReference(field, own, call.listField, call.procedure);
}

// Whatever happens inside a login, the record's references name the
// module's lists afterwards.
struct RepublishOnExit {
  ~RepublishOnExit() { loginRecord.Publish(); }
};

// Steps 4 to 7 of a login, on a loaded library that exports ExternalLogin.
bool LoginThrough(const LoadedLibrary& library, ExternalLoginProc externalLogin,
                  const char* appName, const char* loginArg, int32_t mode, bool flag) {
  auto getUserRights = library.Find<GetUserRightsProc>("GetUserRights");
  auto getAppUsersList = library.Find<GetAppUsersListProc>("GetAppUsersList");
  auto setClientNames = library.Find<SetClientNamesProc>("SetClientNames");
  RepublishOnExit republish;
  loginRecord.Publish();
  TLogInfoRec& info = loginRecord.Record();
  // A library that lacks one of the other three procedures is not called
  // through a null pointer: that step is left out.
  if (setClientNames) setClientNames(clientName1, clientName2);
  const char* arg = loginArg && *loginArg ? loginArg : nullptr;
  bool result = externalLogin(hostWindow, appName, arg, mode, flag ? 1 : 0, &info) != 0;
  CheckReference(info.UsersList, loginRecord.Users(), "UsersList", "ExternalLogin");
  CheckReference(info.RightsList, loginRecord.Rights(), "RightsList", "ExternalLogin");
  // The counts are copied once: the list procedures could change the record.
  const int32_t rightsCount = info.RightsCount;
  const int32_t usersCount = info.UsersCount;
  FetchList(rightsCount, kRightsCall, loginRecord.Rights(), info.RightsList, getUserRights);
  FetchList(usersCount, kUsersCall, loginRecord.Users(), info.UsersList, getAppUsersList);
  return result;
}

}  // namespace

void LoginList::Resize(int32_t count) {
  if (count <= 0) {
    block_.reset();
    count_ = 0;
    return;
  }
  if (count == count_) return;
  const std::size_t bytes = static_cast<std::size_t>(count) * elementSize_;
  auto block = std::make_unique<unsigned char[]>(sizeof(ListHeader) + bytes);  // zero-filled
  const std::size_t kept = static_cast<std::size_t>(std::min(count_, count)) * elementSize_;
  if (kept > 0) std::memcpy(block.get() + sizeof(ListHeader), First(), kept);
  block_ = std::move(block);
  count_ = count;
  RewriteHeader();
}

void LoginList::RewriteHeader() {
  if (!block_) return;
  const ListHeader header{1, count_};
  std::memcpy(block_.get(), &header, sizeof header);
}

TLogInfoRec& LoginRecord() { return loginRecord.Record(); }

void ReleaseLoginRecord() { loginRecord.Release(); }

void WipeLoginPassword() {
  TLogInfoRec& record = loginRecord.Record();
  explicit_bzero(record.Password, sizeof record.Password);
}

void SetLoginHostWindow(uint32_t appHandle) { hostWindow = appHandle; }

uint32_t LoginHostWindow() { return hostWindow; }

void StoreLoginText(unsigned char* field, std::string_view text, std::size_t capacity) {
  veklogin::WriteText(field, text, capacity);
}

bool ExternalLoginCall(const char* appName, const char* loginArg, int32_t mode, bool flag) {
  LoadedLibrary library(kLoginLibrary);
  if (!library.Loaded()) throw LoginLibraryMissing(MissingLibraryMessage(kLoginLibrary));
  auto externalLogin = library.Find<ExternalLoginProc>("ExternalLogin");
  if (!externalLogin) return false;
  return InsideLibrary(
      [&] { return LoginThrough(library, externalLogin, appName, loginArg, mode, flag); });
}

}  // namespace orgtree
