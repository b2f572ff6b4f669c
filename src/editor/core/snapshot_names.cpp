/*
 * Builds the proposed file name from a folder and a time, and turns paths into message text. A
 * path is converted whole if possible; only when that fails is it taken apart character by
 * character, so that one bad character does not cost the rest.
 */
#include "editor/core/snapshot_names.h"

#include <cstdio>

#include "support/i18n.h"
#include "support/text.h"

namespace orgtree {

namespace {

// The length of the UTF-8 sequence at the start of text; 1 for a byte that
// starts none, so that the rest is still read.
std::size_t SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t n = lead >= 0xF0 && lead < 0xF8   ? 4
                        : lead >= 0xE0 && lead < 0xF0 ? 3
                        : lead >= 0xC0 && lead < 0xE0 ? 2
                                                      : 1;
  // A sequence cut off by the end of the text counts as a single byte.
  if (n > text.size()) return 1;
  for (std::size_t i = 1; i < n; ++i) {
    // After 0xC3 an "a" is no continuation byte: the length is 1, and the "a" is read on its own.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

std::string CharacterInWin1251(std::string_view utf8) {
  try {
    return Utf8ToWin1251(utf8);
  } catch (const EncodingError&) {
    return "?";
  }
}

}  // namespace

std::string ProposedSnapshotName(const std::string& folder, const std::tm& localTime,
                                 std::string_view extension) {
  char stamp[64];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 202403.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d", localTime.tm_year + 1900,
                localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min);
  std::string name = folder;
  if (!name.empty() && name.back() != '/') name += '/';
  name += "IGTree";
  name += stamp;
  name += extension;
  return name;
}

std::string HierarchyFileFilter() { return Tr("Инф. за йерархия") + "|*.IGT"; }

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::string PathInMessage(std::string_view path) {
  try {
    return Utf8ToWin1251(path);
  } catch (const EncodingError&) {
    std::string text;
    for (std::size_t i = 0; i < path.size();) {
      // The length is at least 1, so the loop always advances; a three-byte character that cannot
      // be converted gives one "?", not three.
      const std::size_t n = SequenceLength(path.substr(i));
      text += CharacterInWin1251(path.substr(i, n));
      i += n;
    }
    return text;
  }
}

}  // namespace orgtree
