/*
 * Flattens a branch of the hierarchy into sections and carries them as text that can be read back.
 * BuildStaffList walks the branch and lets SectionOf gather the users directly under each node it
 * enters. Names are sorted as Windows-1251 bytes and converted to UTF-8 afterwards.
 * EncodeStaffList and DecodeStaffList handle the same fields in the same order, so a change to one
 * needs the matching change in the other.
 */
#include "editor/core/staff_list.h"

#include <algorithm>
#include <stdexcept>

#include "hierarchy/tree_node_kind.h"
#include "hierarchy/tree_walk.h"
#include "support/text.h"

namespace orgtree {

namespace {

// In Windows-1251 the capitals 0xC0 to 0xDF lie 32 below their small letters, as in ASCII, so 0xC0
// becomes 0xE0. Bytes outside both ranges compare as they are.
unsigned char Folded(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDF) return static_cast<unsigned char>(c + 32);  // А..Я
  return c;
}

StaffSection SectionOf(const Hierarchy& h, const TreeNode* node, int level,
                       const DepartmentInactive& inactive) {
  StaffSection s;
  s.Level = level;
  s.Heading = Win1251ToUtf8(node->Text());
  s.Group = IsVirtualGroup(node);
  // A virtual group is never marked inactive, and an empty callback is tested before it could be
  // called.
  s.Inactive = !s.Group && inactive && inactive(h.Info(node).DestId);
  std::vector<const TreeNode*> users;
  for (int i = 0; i < node->Count(); ++i) {
    const TreeNode* child = node->Child(i);
    if (!IsUser(child)) continue;
    // Only the first user marked chief is taken; a later one is listed among the members, so
    // nobody is dropped.
    if (!s.Chief && h.Info(child).IsChief)
      s.Chief = StaffMember{Win1251ToUtf8(child->Text()), IsInactiveUser(child)};
    else
      users.push_back(child);
  }
  // Must run on the node texts, since NameBefore folds Windows-1251 bytes and not UTF-8. Users
  // with identical names keep their tree order.
  std::stable_sort(users.begin(), users.end(), [](const TreeNode* a, const TreeNode* b) {
    return NameBefore(a->Text(), b->Text());
  });
  for (const TreeNode* u : users)
    s.Members.push_back({Win1251ToUtf8(u->Text()), IsInactiveUser(u)});
  return s;
}

// The length counts bytes, not characters, so a field may itself contain colons or digits.
void Put(std::string& out, const std::string& field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
}

// Keeps a reference to the text, which must outlive the reader. Between calls at_ stands on the
// first digit of the next length.
class FieldReader {
 public:
  explicit FieldReader(const std::string& text) : text_(text) {}
  bool AtEnd() const { return at_ >= text_.size(); }
  // In "3:abc1:0" the first call finds the colon at 1, returns "abc" and moves at_ to 5, where the
  // next length begins.
  std::string Next() {
    const std::size_t colon = text_.find(':', at_);
    // Nine digits at most keep the value within what std::stoul can return.
    if (colon == std::string::npos || colon == at_ || colon - at_ > 9)
      throw std::invalid_argument("staff list: a field without its length");
    const std::string digits = text_.substr(at_, colon - at_);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      throw std::invalid_argument("staff list: a length that is no number");
    const std::size_t size = std::stoul(digits);
    // Comparing with the bytes left avoids a sum that could overflow: "5:abc" has 3 left and is
    // refused.
    if (size > text_.size() - colon - 1) throw std::invalid_argument("staff list: cut short");
    at_ = colon + 1 + size;
    return text_.substr(colon + 1, size);
  }
  int Number() {
    const std::string field = Next();
    // Six digits at most keep the result within int, and a sign is refused as a non-digit.
    if (field.empty() || field.size() > 6 ||
        !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }))
      throw std::invalid_argument("staff list: a count that is no number");
    return std::stoi(field);
  }
  bool Flag() { return Next() == "1"; }

 private:
  const std::string& text_;
  std::size_t at_ = 0;
};

void PutMember(std::string& out, const StaffMember& m) {
  Put(out, m.Name);
  Put(out, m.Inactive ? "1" : "0");
}

StaffMember NextMember(FieldReader& in) {
  StaffMember m;
  m.Name = in.Next();
  m.Inactive = in.Flag();
  return m;
}

}  // namespace

bool NameBefore(const std::string& a, const std::string& b) {
  const auto folded = [](unsigned char x, unsigned char y) { return Folded(x) < Folded(y); };
  // Names equal apart from case fall through to the byte comparison, so "Ana" comes before "ana"
  // and only identical names tie, as sorting requires.
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) return false;
  return a < b;
}

StaffList BuildStaffList(const Hierarchy& h, const TreeNode* branch,
                         const DepartmentInactive& inactive) {
  // A user gives way to the nearest ancestor that is not a user; when there is none, the list
  // stays empty.
  if (!branch) branch = h.TV.First();
  while (branch && IsUser(branch)) branch = branch->Parent();
  StaffList list;
  if (!branch) return list;
  WalkBranch(branch, [&](const TreeNode* node, int level) {
    // Users get no section of their own because SectionOf has already listed them under their
    // parent.
    if (IsUser(node)) return BranchStep::Over;
    list.Sections.push_back(SectionOf(h, node, level, inactive));
    return BranchStep::Into;
  });
  return list;
}

// An empty list encodes as "1:0", the count 0 as a field of one byte.
std::string EncodeStaffList(const StaffList& list) {
  std::string out;
  Put(out, std::to_string(list.Sections.size()));
  for (const StaffSection& s : list.Sections) {
    Put(out, std::to_string(s.Level));
    Put(out, s.Heading);
    Put(out, s.Group ? "1" : "0");
    Put(out, s.Inactive ? "1" : "0");
    // This flag tells the decoder whether the chief's two fields follow or the member count comes
    // next.
    Put(out, s.Chief ? "1" : "0");
    if (s.Chief) PutMember(out, *s.Chief);
    Put(out, std::to_string(s.Members.size()));
    for (const StaffMember& m : s.Members) PutMember(out, m);
  }
  return out;
}

StaffList DecodeStaffList(const std::string& text) {
  FieldReader in(text);
  StaffList list;
  const int sections = in.Number();
  for (int i = 0; i < sections; ++i) {
    StaffSection s;
    s.Level = in.Number();
    s.Heading = in.Next();
    s.Group = in.Flag();
    s.Inactive = in.Flag();
    if (in.Flag()) s.Chief = NextMember(in);
    const int members = in.Number();
    // Members are added as they are read, with no space reserved from the count, so too large a
    // count fails at the first missing field.
    for (int m = 0; m < members; ++m) s.Members.push_back(NextMember(in));
    list.Sections.push_back(std::move(s));
  }
  if (!in.AtEnd()) throw std::invalid_argument("staff list: bytes after the last section");
  return list;
}

}  // namespace orgtree
