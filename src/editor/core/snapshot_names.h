#pragma once
// The names the hierarchy-file commands propose and show: the proposed file
// name, the dialogs' filter, and a file-system path as a message shows it.
#include <ctime>
#include <string>
#include <string_view>

namespace orgtree {

inline constexpr std::string_view kHierarchyFileExtension = ".igt";
inline constexpr std::string_view kOutlineFileExtension = ".txt";
// The default extension of both the save and the open dialog.
inline constexpr const char* kHierarchyFileDefaultExtension = "IGT";
// Their filter: "Инф. за йерархия|*.IGT", the description translated.
std::string HierarchyFileFilter();

// folder + "/IGTree" + localTime as "yyyymmdd-hhnn" + extension: saving on
// 5 March 2024 at 14:07 proposes <folder>/IGTree20240305-1407.igt. An empty
// folder gives the bare name. Paths are file-system bytes (UTF-8).
std::string ProposedSnapshotName(const std::string& folder, const std::tm& localTime,
                                 std::string_view extension);
// The local time now, broken down.
std::tm LocalTimeNow();

// path (file-system bytes, UTF-8) in Windows-1251 for a message; a character
// that Windows-1251 cannot hold shows as '?'.
std::string PathInMessage(std::string_view path);

}  // namespace orgtree
