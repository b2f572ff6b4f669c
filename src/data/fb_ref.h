#pragma once
// The one owner of an interface of libfbclient's OO API, usable where the
// interface is only declared (its owner's destructor is defined where it is
// complete).
#include <type_traits>
#include <utility>

namespace Firebird {
class IReferenceCounted;
}  // namespace Firebird

namespace orgtree::fb {

// Owns one interface as std::unique_ptr owns an object: a reference-counted
// one (provider, attachment, transaction, statement, result set, metadata,
// blob) is released, a disposable one (a parameter-block builder) disposed.
// reset() gives the interface up; release() hands it over without giving it
// up, which is what a call that ends the interface itself (commit, rollback,
// detach, close, free) leaves to do once it has succeeded.
template <typename T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {}
  ~Ref() { reset(); }
  Ref(Ref&& o) noexcept : p_(o.release()) {}
  Ref& operator=(Ref&& o) noexcept {
    reset(o.release());
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset(T* p = nullptr) {
    if (T* old = std::exchange(p_, p)) GiveUp(old);
  }
  T* release() { return std::exchange(p_, nullptr); }

 private:
  static void GiveUp(T* p) {
    if constexpr (std::is_base_of_v<Firebird::IReferenceCounted, T>) {
      p->release();
    } else {
      p->dispose();
    }
  }

  T* p_ = nullptr;
};

}  // namespace orgtree::fb
