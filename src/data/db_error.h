#pragma once
#include <stdexcept>
#include <string>

namespace orgtree {

// The one exception type of the access layer; what() is Firebird's formatted
// status text (or the layer's own message for misuse such as a closed data set).
class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace orgtree
