#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orgtree {

// The file system mounted on "/": its device number and its mount source.
struct RootMount {
  dev_t Device = 0;
  std::string Source;
};

// The mount of "/" in the text of /proc/self/mountinfo (the last one, which
// hides those below it); none when "/" is not listed.
std::optional<RootMount> FindRootMount(std::string_view mountInfo);

// A label as udev spells it in a file name, with "\xNN" for unsafe bytes.
std::string UnescapeLabel(std::string_view name);

// The label whose link in labelDir leads to the mount's device (by device
// number or by path); empty when none does or the folder cannot be read.
std::string LabelOf(const RootMount& mount, const std::filesystem::path& labelDir);

// The volume label of the file system that holds "/"; empty when it has none
// or it cannot be found.
std::string RootVolumeLabel();

}  // namespace orgtree
