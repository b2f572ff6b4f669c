// The module's whole outside interface. Errors leave as C++ exceptions
// derived from orgtree::Error (a std::runtime_error); the host catches std::exception.
// Each refuses a call from another thread than the application object's.
#include <cstdint>

#include "module/application.h"
#include "module/session.h"

#define ORGTREE_EXPORT extern "C" __attribute__((visibility("default")))

ORGTREE_EXPORT bool InitDLL(uint32_t AppHandle, const char* LoginArg, const char* UserName,
                            const char* Password) {
  orgtree::RequireApplicationThread("InitDLL");
  return orgtree::OpenSession(AppHandle, LoginArg, UserName, Password);
}

ORGTREE_EXPORT void SetNewUser(int32_t UserId) {
  orgtree::RequireApplicationThread("SetNewUser");
  orgtree::OpenEditor(UserId);
}

ORGTREE_EXPORT void FreeDLL() {
  orgtree::RequireApplicationThread("FreeDLL");
  orgtree::CloseSession();
}
