#pragma once
// The organisation chart of a branch of the tree, as boxes and the lines
// between them, ready to be laid out: departments and virtual groups with
// their caption, chief and users, and, for a small branch or when asked,
// the users themselves. Texts are UTF-8.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hierarchy/hierarchy.h"
#include "hierarchy/tree.h"

namespace orgtree {

enum class ChartBoxKind { Department, Group, User };

// A text the chart keeps in its Text: where it starts and its length in bytes.
struct ChartText {
  std::uint32_t At = 0;
  std::uint32_t Size = 0;
};

struct ChartBox {
  ChartBoxKind Kind = ChartBoxKind::Department;
  ChartText Caption;          // the node's caption, whole: wrapped when drawn
  ChartText Chief;            // the chief's name; empty when none is marked
  int Users = 0;              // user nodes right under this box's node
  int BranchUsers = 0;        // user nodes anywhere in its branch
  int HiddenDepartments = 0;  // departments and groups below it cut by the depth limit
  bool Inactive = false;      // a department marked inactive, or an inactive user
  bool IsChief = false;       // a user box: the department's chief
  int Parent = -1;            // the box above it; -1 for the branch's own box
};

// Which users are drawn as boxes of their own.
enum class ChartUsers {
  Auto,     // only in a branch of at most kSmallBranchUsers users
  Shown,    // always
  Counted,  // never: a box tells their number only
};

// Up to this many users a chart is readable with every user drawn.
inline constexpr int kSmallBranchUsers = 30;
// Levels of departments drawn below the branch's own box, at most, unless
// asked for: fewer when that many would make more than kReadableBoxes boxes.
inline constexpr int kDefaultChartDepth = 3;
inline constexpr int kAutoDepth = -1;
inline constexpr std::size_t kReadableBoxes = 300;
// A caption's line holds at most this many characters, unless one word is longer.
inline constexpr std::size_t kChartWrapWidth = 24;

struct ChartOptions {
  // 0 draws the branch's box alone; kAutoDepth: the deepest of 1 ..
  // kDefaultChartDepth whose departments and groups make at most
  // kReadableBoxes boxes (1 when none does).
  int Depth = kAutoDepth;
  ChartUsers Users = ChartUsers::Auto;
};

// Told a department's DestId, says whether it is marked inactive.
using DepartmentInactive = std::function<bool(int destId)>;

// Boxes in pre-order of the tree, each after its parent; a line joins every
// box to its Parent.
struct ChartModel {
  std::vector<ChartBox> Boxes;
  // The boxes' captions and chiefs' names in Windows-1251, one after
  // another: one string for the chart rather than two for every box, made
  // UTF-8 and wrapped only when a box is drawn.
  std::string Text;
  bool UsersDrawn = false;
  int Depth = 0;  // the depth the chart was cut at, chosen or asked for

  // Adds a Windows-1251 text to Text.
  ChartText Keep(std::string_view text);
  std::string_view View(ChartText text) const;
  // The box's caption in lines of at most kChartWrapWidth characters, as UTF-8.
  std::vector<std::string> CaptionLines(const ChartBox& box) const;
  // The box's chief as UTF-8; empty when none is marked.
  std::string ChiefName(const ChartBox& box) const;
};

// The chart of branch (a node of h's tree; the whole tree from its first
// node when none). A user node does not start a chart: the branch is then
// its department.
ChartModel BuildChart(const Hierarchy& h, const TreeNode* branch, const ChartOptions& options,
                      const DepartmentInactive& inactive = {});

// The depth kAutoDepth stands for in branch's chart.
int ReadableDepth(const TreeNode* branch);

// Cuts a Windows-1251 caption into lines of at most width characters at
// spaces, as UTF-8; a word longer than width stands on a line of its own.
std::vector<std::string> WrapCaption(std::string_view caption, std::size_t width);

}  // namespace orgtree
