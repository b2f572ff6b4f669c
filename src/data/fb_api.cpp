#include "data/fb_api.h"

namespace orgtree::fb {

Firebird::IMaster* Master() {
  static Firebird::IMaster* master = Firebird::fb_get_master_interface();
  return master;
}

Firebird::IUtil* Util() { return Master()->getUtilInterface(); }

std::string FormatStatus(const Firebird::IStatus* status) {
  char buffer[2048];
  unsigned n = Util()->formatStatus(buffer, sizeof buffer, const_cast<Firebird::IStatus*>(status));
  std::string text(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace orgtree::fb
