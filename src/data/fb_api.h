#pragma once
// Access-layer internals over libfbclient's OO API.
#include <firebird/Interface.h>

#include <string>

#include "data/db_error.h"
#include "data/fb_ref.h"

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

// An empty transaction-parameter block, and a transaction started on att
// with the block built in it.
Ref<Firebird::IXpbBuilder> TransactionParameters(Status* st);
Ref<Firebird::ITransaction> StartTransaction(Status* st, Firebird::IAttachment* att,
                                             Firebird::IXpbBuilder* tpb);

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

}  // namespace orgtree::fb
