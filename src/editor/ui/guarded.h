#pragma once
#include <exception>

#include "data/db_error.h"
#include "editor/core/db_failure_text.h"
#include "support/dialogs.h"
#include "support/i18n.h"

namespace orgtree {

// Runs a handler called from the event loop: an error is shown, as the
// application shows an error no handler caught, and goes no further. A
// database error says what it means for the work in the window.
template <class Fn>
void Guarded(Fn&& fn) {
  try {
    fn();
  } catch (const DbError& e) {
    Dialogs().ShowMessage(DbFailureMessage(Tr("Действието не е завършено."), e), Severity::Error);
  } catch (const std::exception& e) {
    Dialogs().ShowMessage(e.what(), Severity::Error);
  }
}

}  // namespace orgtree
