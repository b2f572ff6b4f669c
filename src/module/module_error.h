#pragma once
#include "support/error.h"

namespace orgtree {

// What the exports raise to the host; what() is the message text.
class ModuleError : public Error {
 public:
  using Error::Error;
};

}  // namespace orgtree
