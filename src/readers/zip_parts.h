#pragma once
// The parts of a zip archive (an .xlsx or .ods), unpacked by orcus's zip
// reader; the caller has checked the archive with ZipEntriesWithin first.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orcus {
class zip_archive;
class zip_archive_stream_blob;
}  // namespace orcus

namespace orgtree {

class ZipParts {
 public:
  // archive must outlive this object. Raises an orcus error (a
  // std::exception) for bytes that are no zip archive.
  explicit ZipParts(const std::string& archive);
  ~ZipParts();
  ZipParts(const ZipParts&) = delete;
  ZipParts& operator=(const ZipParts&) = delete;

  // The unpacked bytes of the part of that name; none when there is none.
  std::optional<std::vector<unsigned char>> Read(const std::string& name);
  // As Read, raising std::runtime_error "no <name>" when there is none.
  std::vector<unsigned char> Require(const std::string& name);

 private:
  std::unique_ptr<orcus::zip_archive_stream_blob> stream_;
  std::unique_ptr<orcus::zip_archive> archive_;
};

}  // namespace orgtree
