/*
 * Wraps a few calls of Firebird's client interface: it fetches the master interface, turns a
 * failed status into a DbError and starts transactions from a parameter block.
 */
#include "data/fb_api.h"

#include <ibase.h>

namespace orgtree::fb {

Firebird::IMaster* Master() {
  // Fetched on the first call and kept for the life of the program.
  static Firebird::IMaster* master = Firebird::fb_get_master_interface();
  return master;
}

Firebird::IUtil* Util() { return Master()->getUtilInterface(); }

std::string FormatStatus(const Firebird::IStatus* status) {
  char buffer[2048];
  // The text is built from the returned length, within the 2048 bytes of the buffer.
  unsigned n = Util()->formatStatus(buffer, sizeof buffer, const_cast<Firebird::IStatus*>(status));
  std::string text(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

DbError ErrorOf(const Firebird::IStatus* status) {
  const ISC_STATUS* errors = const_cast<Firebird::IStatus*>(status)->getErrors();
  std::intptr_t gds = 0;
  // The vector begins with a tag and its value: isc_arg_gds followed by 335544345 gives the code
  // of gds::LockConflict. Another first tag leaves 0.
  if (errors && errors[0] == isc_arg_gds) gds = errors[1];
  return DbError(FormatStatus(status), errors ? static_cast<int>(isc_sqlcode(errors)) : 0, gds);
}

Ref<Firebird::IXpbBuilder> TransactionParameters(Status* st) {
  return Ref<Firebird::IXpbBuilder>(
      Util()->getXpbBuilder(st, Firebird::IXpbBuilder::TPB, nullptr, 0));
}

Ref<Firebird::ITransaction> StartTransaction(Status* st, Firebird::IAttachment* att,
                                             Firebird::IXpbBuilder* tpb) {
  return Ref<Firebird::ITransaction>(
      att->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st)));
}

}  // namespace orgtree::fb
