/*
 * Gives the fuzz targets disk space to work in: a uniquely named temporary folder tied to an
 * object's lifetime, and files rewritten whole.
 */
#include "fuzz_support.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace orgtree::fuzz {

void WriteScratchFile(const std::string& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Flushing here exposes a buffered write failure that the stream's destructor would swallow.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orgtree-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed: " + pattern);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace orgtree::fuzz
