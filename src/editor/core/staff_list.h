#pragma once
// The staff list of a branch of the tree: one section per department or
// virtual group in tree order, its chief first, then its users by name.
// Texts are UTF-8.
#include <optional>
#include <string>
#include <vector>

#include "editor/core/chart_model.h"
#include "hierarchy/hierarchy.h"

namespace orgtree {

struct StaffMember {
  std::string Name;
  bool Inactive = false;
  bool operator==(const StaffMember&) const = default;
};

struct StaffSection {
  int Level = 0;  // 0 for the branch's own section
  std::string Heading;
  bool Group = false;
  bool Inactive = false;             // a department marked inactive
  std::optional<StaffMember> Chief;  // the first user marked chief
  std::vector<StaffMember> Members;  // the others, by name
  bool operator==(const StaffSection&) const = default;
};

struct StaffList {
  std::vector<StaffSection> Sections;
  bool operator==(const StaffList&) const = default;
};

// The list of branch (the whole tree when none; a user's department for a
// user), every level of it.
StaffList BuildStaffList(const Hierarchy& h, const TreeNode* branch,
                         const DepartmentInactive& inactive = {});

// Whether Windows-1251 name a comes before b in the alphabet: letters
// compared without case (Cyrillic and Latin), then the bytes.
bool NameBefore(const std::string& a, const std::string& b);

// The list as records of length-prefixed fields, for the program that
// writes it as PDF; Decode raises std::invalid_argument on a damaged text.
std::string EncodeStaffList(const StaffList& list);
StaffList DecodeStaffList(const std::string& text);

}  // namespace orgtree
