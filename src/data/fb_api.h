#pragma once
// Access-layer internals over libfbclient's OO API.
#include <firebird/Interface.h>

#include <string>

#include "data/db_error.h"

namespace orgtree::fb {

using Status = Firebird::ThrowStatusWrapper;

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// Firebird's formatted text for a failed call.
std::string FormatStatus(const Firebird::IStatus* status);
// The error of a failed call: its text and its SQLCODE and first GDS code.
DbError ErrorOf(const Firebird::IStatus* status);

// A status wrapper for one call sequence; call failures raise FbException,
// which Guard turns into DbError.
class StatusHolder {
 public:
  StatusHolder() : raw_(Master()->getStatus()), status_(raw_) {}
  ~StatusHolder() { raw_->dispose(); }
  StatusHolder(const StatusHolder&) = delete;
  StatusHolder& operator=(const StatusHolder&) = delete;
  Status* get() { return &status_; }

 private:
  Firebird::IStatus* raw_;
  Status status_;
};

// Runs fn, turning Firebird's exception into DbError with the formatted text
// and the codes.
template <typename Fn>
decltype(auto) Guard(Fn&& fn) {
  try {
    return fn();
  } catch (const Firebird::FbException& e) {
    throw ErrorOf(e.getStatus());
  }
}

// Owns one reference-counted interface (statement, result set, metadata,
// blob). Interfaces that close themselves (commit, detach, close) are dropped
// with reset() after the call succeeds.
template <typename T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {}
  ~Ref() { release(); }
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      release();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { p_ = nullptr; }  // after a call that released it
  void release() {
    if (p_) p_->release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace orgtree::fb
