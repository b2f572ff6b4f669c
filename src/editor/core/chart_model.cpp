#include "editor/core/chart_model.h"

#include <cstdint>
#include <optional>

#include "hierarchy/tree_node_kind.h"
#include "support/text.h"

namespace orgtree {

namespace {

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

// One node of the branch: its depth below the branch, the box it or its
// nearest drawn ancestor has, and whether that box is its own.
struct Step {
  int Box;
  int Depth;
  bool Drawn;
};

// A node of the branch with children, by its index in the tree's pre-order.
struct Ancestor {
  std::size_t At;
  Step Its;
};

// A department's or a group's box and its node.
struct ContainerBox {
  int Box;
  const TreeNode* Node;
};

class ChartBuilder {
 public:
  ChartBuilder(const Hierarchy& h, const ChartOptions& options, const DepartmentInactive& inactive)
      : h_(h), options_(options), inactive_(inactive) {}
  ChartBuilder(const ChartBuilder&) = delete;
  ChartBuilder& operator=(const ChartBuilder&) = delete;

  // One pass over the tree's pre-order, where the branch is one run of
  // nodes, each after its parent: as cheap as any walk of the tree. Only
  // the ancestors of the node at hand are kept, since in pre-order a node's
  // parent is one of the ancestors of the node before it.
  ChartModel Build(const TreeNode* branch) {
    chart_.Depth = options_.Depth;
    chart_.UsersDrawn = options_.Users == ChartUsers::Shown ||
                        (options_.Users == ChartUsers::Auto && SmallBranch(branch));
    const Tree& tree = h_.TV;
    const std::vector<TreeNode*>& items = tree.Items();
    const std::size_t start = static_cast<std::size_t>(tree.AbsoluteIndex(branch));
    std::vector<Ancestor> ancestors{{start, {AddContainer(branch, -1), 0, true}}};
    for (std::size_t i = start + 1; i < items.size(); ++i) {
      const TreeNode* node = items[i];
      const TreeNode* parent = node->Parent();
      if (!parent) break;
      const std::size_t at = static_cast<std::size_t>(tree.AbsoluteIndex(parent));
      if (at < start) break;  // past the branch
      while (ancestors.back().At != at) ancestors.pop_back();
      const Step up = ancestors.back().Its;
      Step step{up.Box, up.Depth + 1, up.Drawn};
      if (IsUser(node)) {
        AddUser(node, step);
      } else if (step.Depth <= options_.Depth) {
        step.Box = AddContainer(node, up.Box);
        step.Drawn = true;
      } else {
        chart_.Boxes[up.Box].HiddenDepartments++;
        step.Drawn = false;
      }
      if (node->Count() > 0) ancestors.push_back({i, step});
    }
    SumBranches();
    MarkInactive();
    FindChiefs();
    return std::move(chart_);
  }

 private:
  int AddContainer(const TreeNode* node, int parent) {
    ChartBox box;
    const bool group = IsVirtualGroup(node);
    box.Kind = group ? ChartBoxKind::Group : ChartBoxKind::Department;
    box.Caption = chart_.Keep(node->Text());
    box.Parent = parent;
    containers_.push_back({static_cast<int>(chart_.Boxes.size()), node});
    chart_.Boxes.push_back(std::move(box));
    return static_cast<int>(chart_.Boxes.size()) - 1;
  }

  // After the walk, the records in the pool that the chart needs: they lie
  // far apart, and read in one run their loads overlap instead of stalling
  // the walk one by one.
  void MarkInactive() {
    if (!inactive_) return;
    std::vector<int> ids(containers_.size());
    for (std::size_t i = 0; i < containers_.size(); ++i)
      ids[i] = h_.Info(containers_[i].Node).DestId;
    for (std::size_t i = 0; i < containers_.size(); ++i) {
      ChartBox& box = chart_.Boxes[containers_[i].Box];
      box.Inactive = box.Kind == ChartBoxKind::Department && inactive_(ids[i]);
    }
  }

  // A box's chief: the first user right under its node marked chief. Found
  // here when no user is drawn (a drawn one reads its mark as it is added).
  void FindChiefs() {
    if (chart_.UsersDrawn) return;
    for (const ContainerBox& c : containers_) {
      for (int i = 0; i < c.Node->Count(); ++i) {
        const TreeNode* child = c.Node->Child(i);
        if (IsUser(child) && h_.Info(child).IsChief) {
          chart_.Boxes[c.Box].Chief = chart_.Keep(child->Text());
          break;
        }
      }
    }
  }

  void AddUser(const TreeNode* node, const Step& step) {
    ChartBox& owner = chart_.Boxes[step.Box];
    owner.BranchUsers++;
    if (!step.Drawn) return;
    owner.Users++;
    if (!chart_.UsersDrawn) return;  // its box's chief is looked for after the walk
    const bool chief = h_.Info(node).IsChief;
    if (chief && owner.Chief.Size == 0) owner.Chief = chart_.Keep(node->Text());
    ChartBox user;
    user.Kind = ChartBoxKind::User;
    user.Caption = chart_.Keep(node->Text());
    user.Inactive = IsInactiveUser(node);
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
  std::vector<ContainerBox> containers_;  // the boxes of departments and groups
};

}  // namespace

int ReadableDepth(const TreeNode* branch) {
  // Departments and groups on each level below the branch, down to the
  // deepest level a default chart draws.
  std::size_t perLevel[kDefaultChartDepth + 1] = {};
  std::vector<std::pair<const TreeNode*, int>> stack{{branch, 0}};
  while (!stack.empty()) {
    const auto [node, level] = stack.back();
    stack.pop_back();
    perLevel[level]++;
    if (level == kDefaultChartDepth) continue;
    for (int i = 0; i < node->Count(); ++i)
      if (!IsUser(node->Child(i))) stack.emplace_back(node->Child(i), level + 1);
  }
  std::size_t boxes = perLevel[0] + perLevel[1];
  int depth = 1;
  while (depth < kDefaultChartDepth && boxes + perLevel[depth + 1] <= kReadableBoxes)
    boxes += perLevel[++depth];
  return depth;
}

ChartModel BuildChart(const Hierarchy& h, const TreeNode* branch, const ChartOptions& options,
                      const DepartmentInactive& inactive) {
  if (!branch) branch = h.TV.First();
  while (branch && IsUser(branch)) branch = branch->Parent();
  if (!branch) return {};
  ChartOptions chosen = options;
  if (chosen.Depth < 0) chosen.Depth = ReadableDepth(branch);
  return ChartBuilder(h, chosen, inactive).Build(branch);
}

ChartText ChartModel::Keep(std::string_view text) {
  const ChartText kept{static_cast<std::uint32_t>(Text.size()),
                       static_cast<std::uint32_t>(text.size())};
  Text += text;
  return kept;
}

std::string_view ChartModel::View(ChartText text) const {
  return std::string_view(Text).substr(text.At, text.Size);
}

std::vector<std::string> ChartModel::CaptionLines(const ChartBox& box) const {
  return WrapCaption(View(box.Caption), kChartWrapWidth);
}

std::string ChartModel::ChiefName(const ChartBox& box) const {
  return Win1251ToUtf8(View(box.Chief));
}

std::vector<std::string> WrapCaption(std::string_view caption, std::size_t width) {
  // Windows-1251 has one byte per character, so bytes measure the lines.
  const bool oneLine = caption.size() <= width && !caption.empty() && caption.front() != ' ' &&
                       caption.back() != ' ' && caption.find("  ") == std::string::npos;
  std::vector<std::string> lines;
  if (oneLine) {
    lines.push_back(Win1251ToUtf8(caption));
    return lines;
  }
  std::string line;
  std::size_t at = 0;
  const std::string_view text = caption;
  while (at < text.size()) {
    const std::size_t space = text.find(' ', at);
    const std::size_t end = space == std::string_view::npos ? text.size() : space;
    const std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(Win1251ToUtf8(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty() || lines.empty()) lines.push_back(Win1251ToUtf8(line));
  return lines;
}

}  // namespace orgtree
