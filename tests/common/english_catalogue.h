#pragma once
// The build's English catalogue for a test. gettext translates only under a
// locale other than C; C.UTF-8 is built into the C library, so no generated
// locale is needed. LANGUAGE picks the catalogue.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "support/i18n.h"

namespace orgtree::testing {

inline void ChooseEnglishCatalogue() {
  unsetenv("ORGTREE_LOCALEDIR");
  setenv("LANGUAGE", "en", 1);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  InitCatalogue();
}

// Back to the untranslated texts, as a test starts.
inline void ChooseNoCatalogue() {
  unsetenv("ORGTREE_LOCALEDIR");
  unsetenv("LANGUAGE");
  std::setlocale(LC_ALL, "C");
  InitCatalogue();
}

}  // namespace orgtree::testing
