#include "support/secret.h"

#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace orgtree {

void WipeText(std::string& s) {
  // Growing to the capacity zero-fills the part past the size, where a short
  // text moved away or cut leaves its bytes.
  s.resize(s.capacity());
  explicit_bzero(s.data(), s.size());
  s.clear();
}

SecretText::SecretText(std::string&& text) : text_(std::move(text)) { WipeText(text); }

SecretText::SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) {
  WipeText(other.text_);
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    WipeText(text_);
    text_ = std::move(other.text_);
    WipeText(other.text_);
  }
  return *this;
}

bool TakeEnvironmentVariable(const char* name, SecretText& value) {
  const std::size_t nameLength = strlen(name);
  for (char** entry = environ; entry && *entry; ++entry) {
    char* text = *entry;
    if (strncmp(text, name, nameLength) != 0 || text[nameLength] != '=') continue;
    value = SecretText(std::string(text + nameLength + 1));
    // Out of the list first, then overwritten: the bytes stay the
    // environment's own (the process's start-up block or setenv's copy).
    unsetenv(name);
    explicit_bzero(text, strlen(text));
    return true;
  }
  return false;
}

}  // namespace orgtree
