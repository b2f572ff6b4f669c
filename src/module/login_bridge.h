#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "support/error.h"
#include "veklogin.h"

namespace orgtree {

// The login library, found by the ordinary library search (the module's
// RUNPATH names its own folder).
inline constexpr const char* kLoginLibrary = "libVekLogin.so";

// Raised when the login library cannot be loaded; what() is "Missing
// libVekLogin.so.".
class LoginLibraryMissing : public Error {
 public:
  using Error::Error;
};

// An error raised inside the login library, copied into the module's own
// type before the library is unloaded; what() is the library's text. Also
// what the bridge raises when the library broke the record's contract (a
// changed list reference, a count beyond the limit).
class LoginLibraryError : public Error {
 public:
  using Error::Error;
};

// One list of the login record as the module owns it: the block (header and
// elements) and its count, kept outside the record. The record's reference
// is only a copy of First(): what a library writes into the record or into
// the header never decides what the module copies or frees.
class LoginList {
 public:
  explicit constexpr LoginList(std::size_t elementSize) : elementSize_(elementSize) {}

  // Resizes to count elements: existing ones kept, new ones zero-filled, the
  // header holding reference count 1 and the count. 0 or less releases it.
  void Resize(int32_t count);
  // Writes the header again (reference count 1, the count): a library may
  // have changed it.
  void RewriteHeader();
  void* First() const { return block_ ? block_.get() + sizeof(veklogin::ListHeader) : nullptr; }
  int32_t Count() const { return count_; }
  std::size_t ElementSize() const { return elementSize_; }

 private:
  std::size_t elementSize_;
  int32_t count_ = 0;
  std::unique_ptr<unsigned char[]> block_;
};

// The module's one login record: zero-filled when the module is loaded, its
// lists released by ReleaseLoginRecord and, failing that, when the module is
// unloaded.
TLogInfoRec& LoginRecord();
// Releases both lists of the record (sized to 0, references null). Safe to
// call more than once.
void ReleaseLoginRecord();
// Zero-fills the record's password field (length byte and characters).
void WipeLoginPassword();

// The host window handed to the login library; InitDLL sets it when it binds
// the module to the host window, FreeDLL resets it to 0.
void SetLoginHostWindow(uint32_t appHandle);
uint32_t LoginHostWindow();

// Logs in through the login library with the module's record: loads it,
// calls SetClientNames (two nulls) and ExternalLogin, sizes the lists for the
// counts the library reported and lets it fill them, and unloads it again,
// also when a call raises. An empty loginArg reaches the library as a null
// pointer. Returns ExternalLogin's verdict; false when the library lacks
// ExternalLogin (a missing SetClientNames, GetUserRights or GetAppUsersList
// is not called). Raises LoginLibraryMissing when the library cannot be
// loaded, and LoginLibraryError with the library's text when one of its
// procedures raises, or when it changed a list reference of the record or
// reported a count above veklogin::kMaxUsersCount / kMaxRightsCount; the
// record's references then point at the module's lists again.
bool ExternalLoginCall(const char* appName, const char* loginArg, int32_t mode, bool flag);

// Stores text into a length-prefixed field of the record, cut to its first
// capacity characters (InitDLL: user name and password, capacity 50).
void StoreLoginText(unsigned char* field, std::string_view text, std::size_t capacity);

}  // namespace orgtree
