#pragma once
#include <cstddef>
#include <cstdint>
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
// type before the library is unloaded; what() is the library's text.
class LoginLibraryError : public Error {
 public:
  using Error::Error;
};

// The module's one login record: zero-filled when the module is loaded, its
// lists released by ReleaseLoginRecord and, failing that, when the module is
// unloaded.
TLogInfoRec& LoginRecord();
// Releases both lists of the record (sized to 0, references null). Safe to
// call more than once.
void ReleaseLoginRecord();

// The host window handed to the login library; InitDLL sets it when it binds
// the module to the host window, FreeDLL resets it to 0.
void SetLoginHostWindow(uint32_t appHandle);
uint32_t LoginHostWindow();

// Logs in through the login library: loads it, calls SetClientNames (two
// nulls) and ExternalLogin, sizes the lists for the counts the library
// reported and lets it fill them, and unloads it again, also when a call
// raises. An empty loginArg reaches the library as a null pointer. Returns
// ExternalLogin's verdict; false when the library lacks ExternalLogin (a
// missing SetClientNames, GetUserRights or GetAppUsersList is not called).
// Raises LoginLibraryMissing when the library cannot be loaded, and
// LoginLibraryError with the library's text when one of its procedures
// raises.
bool ExternalLoginCall(const char* appName, const char* loginArg, int32_t mode, bool flag,
                       TLogInfoRec& info);

// Stores text into a length-prefixed field of the record, cut to its first
// capacity characters (InitDLL: user name and password, capacity 50).
void StoreLoginText(unsigned char* field, std::string_view text, std::size_t capacity);

// Resizes the list whose first element list points at (null: empty) to count
// elements of elementSize bytes: existing elements are kept, new ones
// zero-filled, the header in front holds reference count 1 and the count. A
// count of 0 or less releases the list.
void ResizeLoginList(void*& list, int32_t count, std::size_t elementSize);

}  // namespace orgtree
