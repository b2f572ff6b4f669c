#include "hierarchy/hierarchy_file_check.h"

#include <cctype>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "hierarchy/tree_keys.h"
#include "support/i18n.h"

namespace orgtree {

namespace {

std::string RecordText(std::size_t index) {
  return Tr("Запис № ") + std::to_string(index + 1) + ": ";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::optional<std::string> KeyFault(const IgtRecord& r) {
  if (r.Key.size() < kRootKey.size() || r.Key.size() > kMaxKeyLength) {
    return Tr("ключът ") + Quoted(r.Key) + Tr(" има ") + std::to_string(r.Key.size()) +
           Tr(" знака, а допустимите са от 3 до 20.");
  }
  for (const unsigned char c : r.Key) {
    if (!IsKeyCharacter(c)) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", c);
      return Tr("ключът съдържа знак, какъвто ключовете нямат (код ") + code + ").";
    }
  }
  return std::nullopt;
}

std::optional<std::string> TypeFault(const IgtRecord& r) {
  // No letter at all is a department, as the editor loads a row without one.
  const bool letter = r.Type.empty() ||
                      (r.Type.size() == 1 && std::isalpha(static_cast<unsigned char>(r.Type[0])) &&
                       static_cast<unsigned char>(r.Type[0]) < 0x80);
  if (letter) return std::nullopt;
  return Tr("видът ") + Quoted(r.Type) + Tr(" не е буква на вид възел.");
}

// Key, characters, type and repetition, record by record; fills keys.
std::optional<std::string> RecordFault(const std::vector<IgtRecord>& records, std::size_t i,
                                       std::unordered_map<std::string_view, std::size_t>& keys) {
  const IgtRecord& r = records[i];
  if (auto fault = KeyFault(r)) return RecordText(i) + *fault;
  if (r.Key.size() == kRootKey.size() && r.Key != kRootKey) {
    return RecordText(i) + Tr("ключът ") + Quoted(r.Key) +
           Tr(" е на ниво на корен, а коренът на йерархията има ключ \"###\".");
  }
  if (auto fault = TypeFault(r)) return RecordText(i) + *fault;
  const auto [at, added] = keys.emplace(r.Key, i);
  if (!added) {
    return RecordText(i) + Tr("ключът ") + Quoted(r.Key) + Tr(" е и на запис № ") +
           std::to_string(at->second + 1) + ".";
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
    if (key.size() > kRootKey.size() && !keys.contains(key.substr(0, key.size() - 1))) {
      return RecordText(i) + Tr("няма запис с ключа на родителя му (ключът е ") +
             Quoted(records[i].Key) + ").";
    }
  }
  return std::nullopt;
}

}  // namespace orgtree
