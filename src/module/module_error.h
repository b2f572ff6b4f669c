#pragma once
#include <stdexcept>

namespace orgtree {

// What the exports raise to the host; what() is the message text.
class ModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace orgtree
