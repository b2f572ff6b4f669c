/*
 * Builds the translated status line shown after an editing action on the tree. A TreeChangeWatch
 * listens to the model's signals while the action runs; afterwards the functions here turn what it
 * saw into a success text, or work out a reason for the refusal from the nodes and their limits.
 * Actions that the watch does not cover, such as renaming or choosing a chief, are judged by the
 * tree's state after them.
 */
#include "editor/ui/action_status.h"

#include "editor/ui/tree_model.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/tree_keys.h"
#include "hierarchy/tree_node_kind.h"
#include "support/i18n.h"

namespace orgtree {

namespace {

std::string Said(const char* what, const std::string& caption) { return Tr(what) + ": " + caption; }

// Why target took no new child, when its limits say so; empty otherwise.
std::string LimitReason(const TreeNode* target, int maxTargetLevel) {
  // A full node is reported before a too deep one when both limits apply.
  if (target->Count() >= kMaxChildren) return Tr("нивото е пълно");
  if (target->Level() > maxTargetLevel) return Tr("нивото е твърде дълбоко");
  return {};
}

// Without a known reason the text is the neutral "no change", and what is not used.
std::string Refused(const char* what, std::string reason) {
  return reason.empty() ? Tr("Без промяна") : Tr(what) + ": " + reason;
}

// The checks run from the most specific to the general limits; the null test must stay first,
// since the later ones read the node.
std::string UserRefusal(const TreeNode* selected) {
  if (!selected) return Tr("няма избран възел");
  if (IsUser(selected)) return Tr("потребителят вече е тук");
  if (IsRoot(selected)) return Tr("не под корена");
  return LimitReason(selected, kMaxUserParentLevel);
}

// Both null tests come before the branch test, which needs both nodes. An empty result makes
// Refused answer with "no change".
std::string MoveRefusal(const TreeNode* dragged, const TreeNode* target) {
  if (!target) return Tr("няма възел на това място");
  if (!dragged) return Tr("няма избран възел");
  if (target->IsInBranchOf(dragged)) return Tr("в собствения си клон");
  return {};
}

}  // namespace

// The watch must exist before the action starts: it knows only of signals sent during its own
// lifetime.
TreeChangeWatch::TreeChangeWatch(TreeModel& model) {
  connections_ = {
      QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                       [this, &model](const QModelIndex& parent, int first, int) {
                         // The node is looked up at once, while the index still matches the row.
                         // Of a batch of inserted rows only the first is kept.
                         inserted_.push_back(model.nodeOf(model.index(first, 0, parent)));
                       }),
      QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this] { removed_ = true; }),
      QObject::connect(&model, &QAbstractItemModel::rowsMoved, [this] { moved_ = true; }),
      // A move the view model could not announce as one comes as a reset.
      QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { moved_ = true; }),
  };
}

// The lambdas hold this and were connected without a receiver object, so Qt would go on calling
// them after the watch is gone.
TreeChangeWatch::~TreeChangeWatch() {
  for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
}

// An insertion seen by the watch decides success; selected serves only to explain a refusal.
std::string DepartmentStatus(const TreeChangeWatch& watch, const TreeNode* selected) {
  if (const TreeNode* added = watch.Inserted()) return Said("Добавен отдел", added->Text());
  if (!selected) return Refused("Не е добавен", Tr("няма избран възел"));
  return Refused("Не е добавен", LimitReason(selected, kMaxDestParentLevel));
}

std::string UserStatus(const TreeChangeWatch& watch, const TreeNode* selected) {
  if (const TreeNode* added = watch.Inserted()) return Said("Добавен потребител", added->Text());
  return Refused("Не е добавен", UserRefusal(selected));
}

std::string DropStatus(const TreeChangeWatch& watch, DragSource source, const TreeNode* dragged,
                       const TreeNode* target, const TreeNode* selected) {
  // For a drop from the user list target only tells whether a node was hit; the refusal's reason
  // is taken from selected.
  if (source == DragSource::UserList) {
    return target ? UserStatus(watch, selected)
                  : Refused("Не е добавен", Tr("няма възел на това място"));
  }
  if (source != DragSource::Tree) return Tr("Без промяна");
  if (watch.Moved() && dragged) return Said("Преместен", dragged->Text());
  return Refused("Не е преместен", MoveRefusal(dragged, target));
}

// The caption comes from the caller as text, because the watch records only that something was
// removed, not which node.
std::string DeleteStatus(const TreeChangeWatch& watch, const std::string& caption) {
  if (watch.Removed()) return Said("Изтрит", caption);
  return Tr("Без промяна");
}

std::string GroupStatus(const TreeChangeWatch& watch) {
  if (const TreeNode* added = watch.Inserted()) return Said("Добавена група", added->Text());
  return Tr("Без промяна");
}

// A rename to the same text counts as no change.
std::string RenameStatus(const std::string& before, const TreeNode* selected) {
  if (!selected || selected->Text() == before) return Tr("Без промяна");
  return Said("Преименуван", selected->Text());
}

std::string ChiefStatus(const Hierarchy& h, const TreeNode* selected) {
  if (!selected || !IsUser(selected)) return Tr("Без промяна");
  // Read from the tree after the command, so a user who was already chief gets the success text as
  // well.
  if (h.Info(selected).IsChief) return Said("Шеф на отдел", selected->Text());
  return Tr("Шефът не е сменен");
}

std::string UserDepartmentStatus(const Hierarchy& h, const TreeNode* selected) {
  if (!selected || !IsActiveUser(selected)) return Tr("Без промяна");
  const TreeNode* parent = selected->Parent();
  const bool inGroup = parent && IsVirtualGroup(parent);
  // The department the user should carry: the parent's DestId, or 0 directly under the root. A
  // user with DestId 7 under a node with 7 counts as saved; with 5 there, as not saved.
  const int destId = parent && !IsRoot(parent) ? h.Info(parent).DestId : 0;
  // Under a virtual group the answer is "not saved", whatever the ids are.
  if (inGroup || h.Info(selected).DestId != destId)
    return Tr("Отделът на потребителя не е записан");
  return Tr("Отделът на потребителя е записан");
}

std::string SavedStatus(int count) { return Tr("Записани възли") + ": " + std::to_string(count); }

std::string NestingStatus(bool built) {
  return built ? Tr("Вложеността на отделите е построена")
               : Tr("Вложеността на отделите не е построена");
}

}  // namespace orgtree
