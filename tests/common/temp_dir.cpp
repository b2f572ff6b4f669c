/*
 * Makes a uniquely named folder and deletes it with its contents later.
 */
#include "common/temp_dir.h"

#include <stdlib.h>

#include <stdexcept>

namespace orgtree::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orgtree-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the real name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace orgtree::testing
