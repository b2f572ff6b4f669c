#pragma once
// Copies of a password: wiped when they go, so that no freed block or stack
// frame keeps one.
#include <string>

namespace orgtree {

// Overwrites every byte of s's buffer (its capacity, not only its size) with
// zeros and empties it.
void WipeText(std::string& s);

// A text that is wiped when it goes or is moved from.
class SecretText {
 public:
  SecretText() = default;
  // Takes text over and wipes what the move left in it.
  explicit SecretText(std::string&& text);
  ~SecretText() { WipeText(text_); }
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  const std::string& Text() const { return text_; }
  const char* CStr() const { return text_.c_str(); }
  bool Empty() const { return text_.empty(); }

 private:
  std::string text_;
};

// Takes a variable out of the process's environment: returns its value (none
// when unset), removes it, and overwrites its NAME=value text with zeros where
// it lies, so that neither children nor /proc/PID/environ see it any more.
bool TakeEnvironmentVariable(const char* name, SecretText& value);

}  // namespace orgtree
