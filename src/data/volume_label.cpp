/*
 * Finds the volume label of the root file system by joining two system sources. The mount table
 * gives the device number and source of "/", and the links in the label folder are then followed
 * until one leads to that device. The name of the matching link, with its escapes undone, is the
 * label. Failures along the way end in an empty text, because a lookup without a result gives none
 * or no match.
 */
#include "data/volume_label.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace orgtree {

namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool IsDigitOf(char c, int base) {
  return base == 8 ? c >= '0' && c <= '7' : std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Replaces every prefix + digits (a byte in the given base) by that byte.
std::string Unescape(std::string_view text, std::string_view prefix, std::size_t digits, int base) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view rest = text.substr(i);
    // The start is held to the length of rest, since substr throws when it begins past the end;
    // near the end code is just too short and the escape test fails.
    std::string code(rest.substr(std::min(prefix.size(), rest.size()), digits));
    bool escape =
        rest.starts_with(prefix) && code.size() == digits &&
        std::all_of(code.begin(), code.end(), [base](char c) { return IsDigitOf(c, base); });
    if (escape) {
      out += static_cast<char>(std::strtol(code.c_str(), nullptr, base));
      // The loop's own ++i makes the last step: "\x20" is 4 characters, so 3 are added here.
      i += prefix.size() + digits - 1;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - TYPE SOURCE ..."
std::optional<RootMount> RootMountOfLine(const std::string& line) {
  std::vector<std::string> w = Words(line);
  if (w.size() < 5 || w[4] != "/") return std::nullopt;
  unsigned major = 0, minor = 0;
  if (std::sscanf(w[2].c_str(), "%u:%u", &major, &minor) != 2) return std::nullopt;
  RootMount mount{makedev(major, minor), {}};
  // The number of optional fields varies, so the source is counted from the "-" and not from the
  // start of the line. The size check above makes begin() + 5 valid.
  auto separator = std::find(w.begin() + 5, w.end(), "-");
  // Paths in mountinfo write space, tab, newline and backslash as "\ooo".
  if (std::distance(separator, w.end()) > 2) mount.Source = Unescape(*(separator + 2), "\\", 3, 8);
  return mount;
}

bool LeadsTo(const std::filesystem::path& link, const RootMount& mount) {
  struct stat target {};
  // stat follows the link, so st_rdev is the number of the block device it points to.
  if (stat(link.c_str(), &target) == 0 && S_ISBLK(target.st_mode) &&
      target.st_rdev == mount.Device) {
    return true;
  }
  // Some file systems, btrfs among them, report a device number that belongs to no block device,
  // so the resolved paths are compared next. A source that is not an absolute path, such as
  // "overlay", cannot match that way.
  if (mount.Source.empty() || mount.Source[0] != '/') return false;
  std::error_code ec;
  std::filesystem::path a = std::filesystem::canonical(link, ec);
  if (ec) return false;
  std::filesystem::path b = std::filesystem::canonical(mount.Source, ec);
  return !ec && a == b;
}

std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::optional<RootMount> FindRootMount(std::string_view mountInfo) {
  std::istringstream in{std::string(mountInfo)};
  std::optional<RootMount> found;
  for (std::string line; std::getline(in, line);) {
    if (auto mount = RootMountOfLine(line)) found = mount;
  }
  return found;
}

std::string UnescapeLabel(std::string_view name) { return Unescape(name, "\\x", 2, 16); }

std::string LabelOf(const RootMount& mount, const std::filesystem::path& labelDir) {
  std::error_code ec;
  std::vector<std::filesystem::path> links;
  // With ec given, a folder that cannot be opened yields no entries instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(labelDir, ec)) {
    links.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes the choice repeatable when several links lead to
  // the same device.
  std::sort(links.begin(), links.end());
  for (const auto& link : links) {
    if (LeadsTo(link, mount)) return UnescapeLabel(link.filename().string());
  }
  return {};
}

std::string RootVolumeLabel() {
  std::optional<RootMount> mount = FindRootMount(ReadFile("/proc/self/mountinfo"));
  return mount ? LabelOf(*mount, "/dev/disk/by-label") : std::string();
}

}  // namespace orgtree
