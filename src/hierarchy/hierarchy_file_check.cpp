/*
 * Checks the records of a hierarchy file in two passes and returns the text of the first fault
 * found. The first pass judges each record and enters its key in a map from key to record index.
 * The root and the parents are looked up once that map is complete, so the records may come in any
 * order.
 */
#include "hierarchy/hierarchy_file_check.h"

#include <cctype>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "hierarchy/tree_keys.h"
#include "support/i18n.h"

namespace orgtree {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
std::string Number(std::size_t index) { return std::to_string(index + 1); }

// What is wrong with a key, or none.
std::optional<std::string> KeyFault(const IgtRecord& r, std::size_t i) {
  // The message spells out 3 and 20, so it must change together with these limits.
  if (r.Key.size() < kRootKey.size() || r.Key.size() > kMaxKeyLength) {
    return TrArgs("Запис № %1: ключът %2 има %3 знака, а допустимите са от 3 до 20.",
                  {Number(i), Quoted(r.Key), std::to_string(r.Key.size())});
  }
  // The unsigned type keeps a byte such as 0xE0 from being sign-extended, which would print eight
  // digits and overrun the width code is meant for.
  for (const unsigned char c : r.Key) {
    if (!IsKeyCharacter(c)) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", c);
      return TrArgs("Запис № %1: ключът съдържа знак, какъвто ключовете нямат (код %2).",
                    {Number(i), code});
    }
  }
  // A key this short has no parent to look up, so the second pass would let a second root through.
  if (r.Key.size() == kRootKey.size() && r.Key != kRootKey) {
    return TrArgs(
        "Запис № %1: ключът %2 е на ниво на корен, а коренът на йерархията има ключ \"###\".",
        {Number(i), Quoted(r.Key)});
  }
  return std::nullopt;
}

// No letter at all is a department, as the editor loads a row without one.
bool IsTypeLetter(const std::string& type) {
  if (type.empty()) return true;
  const auto c = static_cast<unsigned char>(type[0]);
  // isalpha depends on the locale; the bound keeps the answer to ASCII letters.
  return type.size() == 1 && c < 0x80 && std::isalpha(c);
}

// Key, characters, type and repetition, record by record; fills keys.
std::optional<std::string> RecordFault(const std::vector<IgtRecord>& records, std::size_t i,
                                       std::unordered_map<std::string_view, std::size_t>& keys) {
  const IgtRecord& r = records[i];
  if (auto fault = KeyFault(r, i)) return fault;
  if (!IsTypeLetter(r.Type)) {
    return TrArgs("Запис № %1: видът %2 не е буква на вид възел.", {Number(i), Quoted(r.Type)});
  }
  // emplace leaves an existing entry alone, so if records 2 and 5 share a key, the fault names 5
  // and points back to 2.
  const auto [at, added] = keys.emplace(r.Key, i);
  if (!added) {
    return TrArgs("Запис № %1: ключът %2 е и на запис № %3.",
                  {Number(i), Quoted(r.Key), Number(at->second)});
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> HierarchyRecordsFault(const std::vector<IgtRecord>& records) {
  std::unordered_map<std::string_view, std::size_t> keys;
  keys.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    if (auto fault = RecordFault(records, i, keys)) return fault;
  if (!records.empty() && !keys.contains(kRootKey))
    return Tr("Файлът няма запис на корена на йерархията (ключ \"###\").");
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string_view key = records[i].Key;
    // A five-character key needs its first four as a key, and that one needs its first three,
    // which can only be the root. One step per record thus proves the whole chain.
    if (key.size() > kRootKey.size() && !keys.contains(key.substr(0, key.size() - 1))) {
      return TrArgs("Запис № %1: няма запис с ключа на родителя му (ключът е %2).",
                    {Number(i), Quoted(records[i].Key)});
    }
  }
  return std::nullopt;
}

}  // namespace orgtree
