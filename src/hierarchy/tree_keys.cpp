#include "hierarchy/tree_keys.h"

#include <vector>

#include "hierarchy/tree_walk.h"
#include "support/i18n.h"

namespace orgtree {

namespace {

bool Skipped(unsigned char c) {
  constexpr std::string_view kSkipped = "',+-_\"^%$";
  return kSkipped.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool IsKeyCharacter(unsigned char c) { return c >= kRootKey.front() && !Skipped(c); }

std::string NextKey(std::string_view key) {
  std::string next(key);
  if (next.empty()) return next;
  unsigned char c = static_cast<unsigned char>(next.back());
  // Counts unsigned, so 128 follows 127. After '#' comes '&', since '$' and '%' are skipped; 255
  // would wrap to 0.
  do ++c;
  while (Skipped(c));
  next.back() = static_cast<char>(c);
  return next;
}

// The node's own key must be set beforehand: under "###" the children get "####", "###&", "###("
// and so on.
void AssignKeys(const TreeNode* node, NodePool& pool) {
  // '"' is the character just below the first child character '#'.
  std::string key = pool[node->Data()].Key.str() + '"';
  for (int i = 0; i < node->Count(); ++i) {
    const TreeNode* child = node->Child(i);
    key = NextKey(key);
    pool[child->Data()].Key = key;
    if (child->HasChildren()) AssignKeys(child, pool);
  }
}

std::optional<KeyLimitBreach> FindKeyLimitBreach(const Tree& tree) {
  std::optional<KeyLimitBreach> breach;
  WalkPreOrder(tree, [&breach](const TreeNode* node, int level) {
    // Tested before the level, so a node that breaks both limits is reported for its children.
    if (node->Count() > kMaxChildren)
      breach = KeyLimitBreach{node, KeyLimitBreach::Kind::TooManyChildren};
    else if (level > kMaxLevel)
      breach = KeyLimitBreach{node, KeyLimitBreach::Kind::TooDeep};
    return !breach;
  });
  return breach;
}

std::optional<KeyLimitBreach::Kind> ChildLimitReason(const TreeNode* target, int maxTargetLevel) {
  // Room for one more is needed, so 213 children already refuse here, though FindKeyLimitBreach
  // accepts them.
  if (target->Count() >= kMaxChildren) return KeyLimitBreach::Kind::TooManyChildren;
  if (target->Level() > maxTargetLevel) return KeyLimitBreach::Kind::TooDeep;
  return std::nullopt;
}

std::string KeyLimitMessage(const KeyLimitBreach& breach) {
  const std::string name = "\"" + breach.Node->Text() + "\"";
  if (breach.What == KeyLimitBreach::Kind::TooManyChildren) {
    return TrArgs(
        "Йерархията не е записана: възелът %1 има %2 подчинени възела, а допустимите са най-много "
        "%3. Моля, преместете част от тях в подгрупа и запишете отново.",
        {name, std::to_string(breach.Node->Count()), std::to_string(kMaxChildren)});
  }
  return TrArgs(
      "Йерархията не е записана: възелът %1 е на ниво %2 под корена, а допустимите са най-много "
      "%3. Моля, преместете клона му по-нагоре и запишете отново.",
      {name, std::to_string(breach.Node->Level()), std::to_string(kMaxLevel)});
}

}  // namespace orgtree
