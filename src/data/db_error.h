#pragma once
#include <cstdint>
#include <string>

#include "support/error.h"

namespace orgtree {

// The one exception type of the access layer; what() is Firebird's formatted
// status text (or the layer's own message for misuse such as a closed data
// set). The codes are Firebird's, so that callers test them rather than the
// text: SqlCode as the SQLCODE of the status, GdsCode its first error code
// (0 for the layer's own messages).
class DbError : public Error {
 public:
  explicit DbError(const std::string& message, int sqlCode = 0, std::intptr_t gdsCode = 0)
      : Error(message), SqlCode(sqlCode), GdsCode(gdsCode) {}

  int SqlCode;
  std::intptr_t GdsCode;
};

// Firebird's codes the project tests for.
namespace gds {
inline constexpr std::intptr_t ArithExcept = 335544321;   // numeric overflow or truncation
inline constexpr std::intptr_t LockConflict = 335544345;  // lock conflict on no wait transaction
inline constexpr std::intptr_t LockTimeout = 335544510;   // lock time-out on wait transaction
inline constexpr std::intptr_t Deadlock = 335544336;      // deadlock, update conflicts
inline constexpr std::intptr_t UniqueKey = 335544665;     // violation of PRIMARY or UNIQUE KEY
inline constexpr std::intptr_t StringTruncation = 335544914;  // string right truncation
}  // namespace gds

}  // namespace orgtree
