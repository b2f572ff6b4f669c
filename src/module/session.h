#pragma once
#include <cstdint>

namespace orgtree {

// The module's side of the three exports, callable without the C boundary.
bool OpenSession(uint32_t appHandle, const char* loginArg, const char* userName,
                 const char* password);
void OpenEditor(int userId);
void CloseSession();

// The host window the module's windows stay above; 0 for none.
uint32_t HostWindow();

}  // namespace orgtree
