// Any bytes as a hierarchy file: the reader keeps to its fields, caps every
// text at its capacity, and what it decodes survives a re-encoding; the file
// path (ReadHierarchyFile) sees exactly what the in-memory reader sees.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/hierarchy_snapshot.h"
#include "fuzz_support.h"
#include "hierarchy/hierarchy_file.h"
#include "hierarchy/hierarchy_file_check.h"
#include "support/file_io.h"

namespace orgtree::fuzz {
namespace {

std::string_view View(const IgtRecordBytes& bytes) { return {bytes.data(), bytes.size()}; }

IgtRecordBytes ToBytes(std::string_view record) {
  IgtRecordBytes bytes{};
  std::copy_n(record.data(), kRecord, bytes.begin());
  return bytes;
}

// Every value is the one the layout puts at its offset.
void CheckValues(const IgtRecord& r, std::string_view raw) {
  Require(r.Key.size() <= kIgtKeyCapacity && r.Type.size() <= kIgtTypeCapacity &&
          r.Comment.size() <= kIgtCommentCapacity);
  Require(r.Id == IntAt(raw, kIdAt) && r.ResId == IntAt(raw, kResIdAt) &&
          r.DestId == IntAt(raw, kDestIdAt) && r.Depth == IntAt(raw, kDepthAt));
  Require(r.Key == TextAt(raw, kKeyField) && r.Type == TextAt(raw, kTypeField) &&
          r.Comment == TextAt(raw, kCommentField));
}

// Bytes without meaning (padding, text areas past the length, and how far a
// length byte exceeds its capacity) must not change what is read.
void CheckIgnoresMeaninglessBytes(const IgtRecord& r, std::string_view raw) {
  IgtRecordBytes other = ToBytes(raw);
  for (std::size_t i = 0; i < kRecord; ++i)
    if (!Meaningful(raw, i)) other[i] = static_cast<char>(~other[i]);
  for (TextField f : {kKeyField, kTypeField, kCommentField}) {
    if (static_cast<unsigned char>(raw[f.At]) >= f.Capacity)
      other[f.At] =
          static_cast<char>(static_cast<unsigned char>(raw[f.At]) == 255 ? f.Capacity : 255);
  }
  Require(DecodeIgtRecord(other) == r);
}

// Encoding the decoded record writes the meaningful bytes as read (lengths
// capped), zero everywhere else, and decodes to the same record.
void CheckReencoding(const IgtRecord& r, std::string_view raw) {
  const IgtRecordBytes again = EncodeIgtRecord(r);
  const std::string_view out = View(again);
  for (std::size_t i = 0; i < kRecord; ++i) {
    if (!Meaningful(out, i)) Require(out[i] == '\0');
  }
  for (TextField f : {kKeyField, kTypeField, kCommentField}) {
    Require(static_cast<unsigned char>(out[f.At]) == LengthAt(raw, f));
    Require(TextAt(out, f) == TextAt(raw, f));
  }
  for (std::size_t at : {kIdAt, kResIdAt, kDestIdAt, kDepthAt})
    Require(out.substr(at, 4) == raw.substr(at, 4));
  Require(DecodeIgtRecord(again) == r);
}

// One file per process, rewritten for each input.
const std::string& FilePath() {
  static const ScratchDir dir;
  static const std::string path = dir.File("input.igt");
  return path;
}

}  // namespace
}  // namespace orgtree::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orgtree;
  using namespace orgtree::fuzz;
  const std::string_view contents(reinterpret_cast<const char*>(data), size);
  const std::vector<IgtRecord> records = DecodeIgtFile(contents);
  Require(records.size() == size / kRecord);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string_view raw = contents.substr(i * kRecord, kRecord);
    CheckValues(records[i], raw);
    CheckIgnoresMeaninglessBytes(records[i], raw);
    CheckReencoding(records[i], raw);
  }
  const std::string file = EncodeIgtFile(records);
  Require(file.size() == records.size() * kRecord);
  Require(DecodeIgtFile(file) == records);

  // The file gives its records, or is refused (FileError, with its reason)
  // exactly when it is shorter than one record or no tree can be built of it.
  WriteScratchFile(FilePath(), contents);
  const bool refusable = (!contents.empty() && contents.size() < kRecord) ||
                         HierarchyRecordsFault(records).has_value();
  bool refused = false;
  try {
    Require(ReadHierarchyFile(FilePath()) == records);
  } catch (const FileError&) {
    refused = true;
  }
  Require(refused == refusable);
  return 0;
}
