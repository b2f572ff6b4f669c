#pragma once
// The kinds of tree node, with the IG_TYPE letter and the image index of
// each in one table.
#include <optional>

namespace orgtree {

enum class NodeKind { Root, Department, User, VirtualGroup, InactiveUser };

// A node's kind is its image index.
namespace NodeImage {
inline constexpr int Root = 1;
inline constexpr int Department = 2;
inline constexpr int User = 3;
inline constexpr int RootSelected = 4;  // the root's selected image
inline constexpr int VirtualGroup = 5;
inline constexpr int InactiveUser = 6;
}  // namespace NodeImage

struct NodeKindRow {
  NodeKind Kind;
  char Letter;  // IG_TYPE
  int Image;
};
// The root is stored as a department: its letter is "G" too.
inline constexpr NodeKindRow kNodeKinds[] = {
    {NodeKind::Root, 'G', NodeImage::Root},
    {NodeKind::Department, 'G', NodeImage::Department},
    {NodeKind::User, 'R', NodeImage::User},
    {NodeKind::VirtualGroup, 'V', NodeImage::VirtualGroup},
    {NodeKind::InactiveUser, 'X', NodeImage::InactiveUser},
};

constexpr const NodeKindRow& RowOf(NodeKind kind) {
  for (const NodeKindRow& row : kNodeKinds)
    if (row.Kind == kind) return row;
  return kNodeKinds[1];
}
constexpr char LetterOf(NodeKind kind) { return RowOf(kind).Letter; }
constexpr int ImageOf(NodeKind kind) { return RowOf(kind).Image; }

// The kind of an image index; none for an image no kind has.
constexpr std::optional<NodeKind> KindOfImage(int image) {
  for (const NodeKindRow& row : kNodeKinds)
    if (row.Image == image) return row.Kind;
  return std::nullopt;
}
// The kind a stored letter gives a node below the root; none for a letter no
// kind has ("G" is a department).
constexpr std::optional<NodeKind> KindOfLetter(char letter) {
  for (const NodeKindRow& row : kNodeKinds)
    if (row.Letter == letter && row.Kind != NodeKind::Root) return row.Kind;
  return std::nullopt;
}

// The IG_TYPE letter of an image index: "G" for the root, departments and
// any unknown index.
constexpr char KindLetter(int image) {
  const std::optional<NodeKind> kind = KindOfImage(image);
  return kind ? LetterOf(*kind) : 'G';
}

constexpr bool IsUserKind(NodeKind kind) {
  return kind == NodeKind::User || kind == NodeKind::InactiveUser;
}
// Whether an image index is a user's, active or not.
constexpr bool IsUserImage(int image) {
  const std::optional<NodeKind> kind = KindOfImage(image);
  return kind && IsUserKind(*kind);
}

}  // namespace orgtree
