// The interface between orgtree and its login library, libVekLogin.so.
//
// orgtree loads the library by file name (dlopen("libVekLogin.so"), the
// ordinary library search) for the duration of one login, looks up the four
// procedures below with dlsym and unloads it again. A replacement library
// only has to honour these procedures, their arguments, the record offsets
// and the list element sizes; everything else is its own business.
//
// Texts are single-byte Windows-1251. Text pointers point to zero-terminated
// strings; a null pointer stands for "no text".
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string_view>

#define VEKLOGIN_EXPORT extern "C" __attribute__((visibility("default")))

// The login record. orgtree zero-fills it once, writes UserName and Password
// before each login and reads ServerName, UserName and Password afterwards
// for its database connection. The Library* bytes belong to the library.
struct TLogInfoRec {
  unsigned char ServerName[256];  // length byte, then up to 255 characters
  unsigned char LibraryArea1[246];
  unsigned char UserName[51];  // length byte, then up to 50 characters
  unsigned char Password[51];  // length byte, then up to 50 characters
  unsigned char LibraryArea2[1312];
  int32_t UsersCount;  // entries the library will put into UsersList
  void* UsersList;     // first element of the users list, or null
  int32_t RightsCount;
  void* RightsList;  // first element of the rights list, or null
};

// The fixed part of the record is the same on every build; on 64-bit builds
// the two count/list pairs take natural alignment.
static_assert(offsetof(TLogInfoRec, ServerName) == 0);
static_assert(offsetof(TLogInfoRec, UserName) == 502);
static_assert(offsetof(TLogInfoRec, Password) == 553);
static_assert(offsetof(TLogInfoRec, UsersCount) == 1916);
static_assert(offsetof(TLogInfoRec, UsersList) == 1920);
#if UINTPTR_MAX == 0xffffffff
static_assert(offsetof(TLogInfoRec, RightsCount) == 1924);
static_assert(offsetof(TLogInfoRec, RightsList) == 1928);
static_assert(sizeof(TLogInfoRec) == 1932);
#else
static_assert(offsetof(TLogInfoRec, RightsCount) == 1928);
static_assert(offsetof(TLogInfoRec, RightsList) == 1936);
static_assert(sizeof(TLogInfoRec) == 1944);
#endif

namespace veklogin {

inline constexpr size_t kServerNameCapacity = 255;
inline constexpr size_t kUserNameCapacity = 50;
inline constexpr size_t kPasswordCapacity = 50;

// Element sizes of the two lists; the elements are plain bytes whose layout
// is the library's.
inline constexpr size_t kUserRightsElementSize = 255;  // TUserRightsList
inline constexpr size_t kUsersInfoElementSize = 108;   // TUsersInfoList

// The most entries orgtree takes for a list: a count above it in the record
// ends the login with an error instead of a list of that size.
inline constexpr int32_t kMaxUsersCount = 1000000;  // 108 MB
inline constexpr int32_t kMaxRightsCount = 100000;  // 25.5 MB

// The header that lies in front of the first element of a list. orgtree
// allocates the lists and owns them: before GetUserRights or GetAppUsersList
// runs, the list holds Count zero-filled elements (the count the library set
// in the record), and the library fills them in place. The library never
// writes the record's UsersList and RightsList references (nor, on a 64-bit
// build, writes the counts at the 32-bit offsets 1924 and 1928, which lie in
// the UsersList reference): a changed reference ends the login with an
// error.
struct ListHeader {
  int32_t RefCount;
  int32_t Count;
};
static_assert(sizeof(ListHeader) == 8);

// The header of a list given by its first element; null for a null list.
inline ListHeader* HeaderOf(void* list) {
  return list
             ? reinterpret_cast<ListHeader*>(static_cast<unsigned char*>(list) - sizeof(ListHeader))
             : nullptr;
}
inline const ListHeader* HeaderOf(const void* list) { return HeaderOf(const_cast<void*>(list)); }
// The number of elements of a list; 0 for a null list.
inline int32_t ListCount(const void* list) {
  const ListHeader* header = HeaderOf(list);
  return header ? header->Count : 0;
}

// Reads a length-prefixed text field of the given capacity; a length byte
// beyond the capacity is taken as the capacity.
inline std::string_view ReadText(const unsigned char* field, size_t capacity) {
  size_t length = field[0] < capacity ? field[0] : capacity;
  return std::string_view(reinterpret_cast<const char*>(field + 1), length);
}

// Writes text into a length-prefixed field of the given capacity (at most
// 255), cutting it to its first capacity characters.
inline void WriteText(unsigned char* field, std::string_view text, size_t capacity) {
  size_t length = text.size() < capacity ? text.size() : capacity;
  field[0] = static_cast<unsigned char>(length);
  if (length > 0) memcpy(field + 1, text.data(), length);
}

}  // namespace veklogin

// The four procedures of the library, in the platform's C calling convention.
extern "C" {
// Receives the two client names before each login (orgtree passes two nulls).
typedef void (*SetClientNamesProc)(const char* clientName1, const char* clientName2);
// Performs the login. appHandle is the host's main window (an X11 window id,
// 0 for none), appName the calling application (never empty), loginArg the
// host's login argument or null, mode and flag the caller's options (orgtree
// passes 0 and 0; only the low byte of flag counts). Fills info's ServerName
// and may replace UserName and Password; sets UsersCount and RightsCount.
// Returns nonzero when the login succeeded.
typedef unsigned char (*ExternalLoginProc)(uint32_t appHandle, const char* appName,
                                           const char* loginArg, int32_t mode, int flag,
                                           TLogInfoRec* info);
// Fill the RightsCount / UsersCount elements of the list whose field address
// they receive (&info->RightsList / &info->UsersList). orgtree calls them
// after ExternalLogin whenever the count is positive, also after a refusal.
typedef void (*GetUserRightsProc)(void** rightsListField);
typedef void (*GetAppUsersListProc)(void** usersListField);
}

// Declarations for library authors: defining these in a library built with
// this header checks the signatures and exports the names.
VEKLOGIN_EXPORT void SetClientNames(const char* clientName1, const char* clientName2);
VEKLOGIN_EXPORT unsigned char ExternalLogin(uint32_t appHandle, const char* appName,
                                            const char* loginArg, int32_t mode, int flag,
                                            TLogInfoRec* info);
VEKLOGIN_EXPORT void GetUserRights(void** rightsListField);
VEKLOGIN_EXPORT void GetAppUsersList(void** usersListField);
