#pragma once
// The one family of the project's errors: every error it raises derives from
// Error, whose what() is the text to show (Windows-1251 in the core).
#include <stdexcept>
#include <string>

namespace orgtree {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace orgtree
