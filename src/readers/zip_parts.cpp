/*
 * Opens a zip archive held in memory through orcus and copies out single entries by name.
 */
#include "readers/zip_parts.h"

#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>
#include <stdexcept>

namespace orgtree {

// archive_ works on stream_'s bare pointer, so stream_ is declared first: built before it,
// destroyed after it.
ZipParts::ZipParts(const std::string& archive)
    : stream_(std::make_unique<orcus::zip_archive_stream_blob>(
          reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size())),
      archive_(std::make_unique<orcus::zip_archive>(stream_.get())) {
  archive_->load();
}

// Defined here because deleting the orcus objects needs their complete types.
ZipParts::~ZipParts() = default;

std::optional<std::vector<unsigned char>> ZipParts::Read(const std::string& name) {
  std::vector<unsigned char> part;
  if (!archive_->read_file_entry(name, part)) return std::nullopt;
  if (!part.empty() && part.back() == 0) part.pop_back();  // orcus ends it as a C string
  return part;
}

std::vector<unsigned char> ZipParts::Require(const std::string& name) {
  auto part = Read(name);
  if (!part) throw std::runtime_error("no " + name);
  return std::move(*part);
}

}  // namespace orgtree
