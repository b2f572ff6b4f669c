#pragma once
// The key limits every command that adds one child keeps, as one table: the
// deepest node that may take a child takes it, the node a level below it and
// a node with all its children refuse with the message the editor shows.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/editor_session.h"
#include "common/scripted_dialogs.h"
#include "hierarchy/tree_keys.h"
#include "support/messages.h"

namespace orgtree::testing {

struct ChildLimitCase {
  TreeNode* Target;
  std::optional<std::string> Refusal;  // none: the child is added
};

// Builds the three targets below parent: a chain down to maxParentLevel, one
// group below its end, and a group with kMaxChildren children.
inline std::vector<ChildLimitCase> ChildLimitCases(EditorSession& s, TreeNode* parent,
                                                   int maxParentLevel) {
  TreeNode* deepest = s.Chain(parent, maxParentLevel - parent->Level());
  EXPECT_EQ(deepest->Level(), maxParentLevel);
  TreeNode* tooDeep = s.Group(deepest, "deep");
  TreeNode* full = s.Group(parent, "full");
  for (int i = 0; i < kMaxChildren; ++i) s.Group(full, "c");
  return {
      {deepest, std::nullopt}, {tooDeep, SNoMoreSubnodes + " !!!"}, {full, SNoMoreNodes + " !!!"}};
}

// For each case selects the target and runs add, which adds one child to the
// selected node; whenAdded scripts what add asks the user when it may add.
inline void ExpectChildLimitsKept(
    EditorSession& s, const std::vector<ChildLimitCase>& cases, const std::function<void()>& add,
    const std::function<void(ScriptedDialogs&)>& whenAdded = [](ScriptedDialogs&) {}) {
  for (const ChildLimitCase& c : cases) {
    ScopedScriptedDialogs dialogs;
    if (c.Refusal)
      dialogs->ExpectMessage(*c.Refusal);
    else
      whenAdded(*dialogs);
    s.Select(c.Target);
    const int before = c.Target->Count();
    add();
    EXPECT_EQ(c.Target->Count(), before + (c.Refusal ? 0 : 1)) << c.Target->Text();
    EXPECT_EQ(dialogs->Pending(), 0u) << c.Target->Text();
  }
}

}  // namespace orgtree::testing
