#pragma once
// Whether the records of a hierarchy file can stand for a stored hierarchy,
// checked as a whole before any row is replaced: a junk file, an outline
// saved under the hierarchy file's extension or a file cut from another
// tree would otherwise replace the stored hierarchy with rows no tree can
// be built from.
#include <optional>
#include <string>
#include <vector>

#include "hierarchy/hierarchy_file.h"

namespace orgtree {

// The most records a hierarchy file may hold: ten times the largest
// organisation the editor is measured with. A larger file is refused before
// it is read.
inline constexpr std::size_t kMaxIgtRecords = 10'000'000;

// What is wrong with records, naming the record (numbered from 1), in
// Windows-1251; none when they can be restored. The rules: one record is
// the root (key "###"), which comes first in key order as the editor loads
// the tree; every key is 3 to 20 key characters, appears once, and has its
// parent's key (the key without its last character) in the file; every type
// is one letter or none (a department, as the editor loads it). No records
// at all is no fault here: emptying the hierarchy is the caller's question.
std::optional<std::string> HierarchyRecordsFault(const std::vector<IgtRecord>& records);

}  // namespace orgtree
