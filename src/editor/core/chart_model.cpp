#include "editor/core/chart_model.h"

#include <optional>

#include "hierarchy/node_kind.h"
#include "support/text.h"

namespace orgtree {

namespace {

std::optional<NodeKind> KindOf(const TreeNode* node) { return KindOfImage(node->ImageIndex()); }

bool IsUser(const TreeNode* node) {
  const std::optional<NodeKind> kind = KindOf(node);
  return kind && IsUserKind(*kind);
}

// Whether the branch has more users than a readable chart draws; stops
// counting as soon as it knows.
bool SmallBranch(const TreeNode* branch) {
  int users = 0;
  std::vector<const TreeNode*> stack{branch};
  while (!stack.empty()) {
    const TreeNode* node = stack.back();
    stack.pop_back();
    if (IsUser(node) && ++users > kSmallBranchUsers) return false;
    for (int i = 0; i < node->Count(); ++i) stack.push_back(node->Child(i));
  }
  return true;
}

// One node on the way down: its depth below the branch, the box it or its
// nearest drawn ancestor has, and whether that box is its own.
struct Step {
  const TreeNode* Node;
  int Depth;
  int Box;
  bool Drawn;
};

class ChartBuilder {
 public:
  ChartBuilder(const Hierarchy& h, const ChartOptions& options, const DepartmentInactive& inactive)
      : h_(h), options_(options), inactive_(inactive) {}

  ChartModel Build(const TreeNode* branch) {
    chart_.Depth = options_.Depth;
    chart_.UsersDrawn = options_.Users == ChartUsers::Shown ||
                        (options_.Users == ChartUsers::Auto && SmallBranch(branch));
    AddContainer(branch, -1);
    std::vector<Step> stack;
    PushChildren(stack, {branch, 0, 0, true});
    while (!stack.empty()) {
      const Step step = stack.back();
      stack.pop_back();
      if (IsUser(step.Node)) {
        AddUser(step);
      } else if (step.Depth <= options_.Depth) {
        PushChildren(stack, {step.Node, step.Depth, AddContainer(step.Node, step.Box), true});
      } else {
        chart_.Boxes[step.Box].HiddenDepartments++;
        PushChildren(stack, {step.Node, step.Depth, step.Box, false});
      }
    }
    SumBranches();
    return std::move(chart_);
  }

 private:
  static void PushChildren(std::vector<Step>& stack, const Step& parent) {
    for (int i = parent.Node->Count() - 1; i >= 0; --i)
      stack.push_back({parent.Node->Child(i), parent.Depth + 1, parent.Box, parent.Drawn});
  }

  int AddContainer(const TreeNode* node, int parent) {
    ChartBox box;
    const bool group = KindOf(node) == NodeKind::VirtualGroup;
    box.Kind = group ? ChartBoxKind::Group : ChartBoxKind::Department;
    box.Caption = WrapCaption(node->Text(), kChartWrapWidth);
    box.Inactive = !group && inactive_ && inactive_(h_.Info(node).DestId);
    box.Parent = parent;
    chart_.Boxes.push_back(std::move(box));
    return static_cast<int>(chart_.Boxes.size()) - 1;
  }

  void AddUser(const Step& step) {
    ChartBox& owner = chart_.Boxes[step.Box];
    owner.BranchUsers++;
    if (!step.Drawn) return;
    owner.Users++;
    const bool chief = h_.Info(step.Node).IsChief;
    if (chief && owner.Chief.empty()) owner.Chief = Win1251ToUtf8(step.Node->Text());
    if (!chart_.UsersDrawn) return;
    ChartBox user;
    user.Kind = ChartBoxKind::User;
    user.Caption = WrapCaption(step.Node->Text(), kChartWrapWidth);
    user.Inactive = KindOf(step.Node) == NodeKind::InactiveUser;
    user.IsChief = chief;
    user.Parent = step.Box;
    chart_.Boxes.push_back(std::move(user));
  }

  // A box's own users were counted where they stand; its branch adds those
  // of the boxes below, which come after it.
  void SumBranches() {
    for (std::size_t i = chart_.Boxes.size(); i-- > 1;) {
      const ChartBox& box = chart_.Boxes[i];
      if (box.Kind != ChartBoxKind::User) chart_.Boxes[box.Parent].BranchUsers += box.BranchUsers;
    }
  }

  const Hierarchy& h_;
  const ChartOptions& options_;
  const DepartmentInactive& inactive_;
  ChartModel chart_;
};

}  // namespace

ChartModel BuildChart(const Hierarchy& h, const TreeNode* branch, const ChartOptions& options,
                      const DepartmentInactive& inactive) {
  if (!branch) branch = h.TV.First();
  while (branch && IsUser(branch)) branch = branch->Parent();
  if (!branch) return {};
  return ChartBuilder(h, options, inactive).Build(branch);
}

std::vector<std::string> WrapCaption(const std::string& caption, std::size_t width) {
  // Windows-1251 has one byte per character, so bytes measure the lines.
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < caption.size()) {
    const std::size_t space = caption.find(' ', at);
    const std::size_t end = space == std::string::npos ? caption.size() : space;
    const std::string word = caption.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(Win1251ToUtf8(line));
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty() || lines.empty()) lines.push_back(Win1251ToUtf8(line));
  return lines;
}

}  // namespace orgtree
