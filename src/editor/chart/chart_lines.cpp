#include "editor/chart/chart_lines.h"

#include <algorithm>
#include <cmath>

namespace orgtree {

namespace {

// The room a box's drawn branch takes: boxes across, levels below the box,
// and a box on its lowest level.
struct Block {
  std::size_t Width = 1;
  int Height = 0;
  int Bottom = -1;
};

std::size_t RootOf(std::size_t n) { return static_cast<std::size_t>(std::ceil(std::sqrt(n))); }

class LineLayout {
 public:
  explicit LineLayout(const ChartModel& chart)
      : n_(chart.Boxes.size()), children_(n_), blocks_(n_), lines_(n_) {
    for (std::size_t i = 1; i < n_; ++i) {
      const int parent = chart.Boxes[i].Parent;
      if (parent >= 0) children_[static_cast<std::size_t>(parent)].push_back(static_cast<int>(i));
      lines_[i] = {parent, static_cast<int>(i), 1};
    }
  }

  std::vector<ChartLine> Lines() && {
    // A box's children come after it: from the last box up, every child's
    // block is known before its parent's.
    for (std::size_t p = n_; p-- > 0;) Arrange(p);
    if (!lines_.empty()) lines_.erase(lines_.begin());
    lines_.insert(lines_.end(), held_.begin(), held_.end());
    return std::move(lines_);
  }

 private:
  bool IsLeaf(int box) const { return children_[static_cast<std::size_t>(box)].empty(); }

  void Arrange(std::size_t p) {
    std::vector<int> leaves, branches;
    for (const int c : children_[p]) (IsLeaf(c) ? leaves : branches).push_back(c);
    const Block stacked = StackLeaves(p, leaves);
    blocks_[p] = StaggerBranches(branches, stacked);
    if (blocks_[p].Bottom < 0) blocks_[p].Bottom = static_cast<int>(p);
  }

  // Leaves beyond kRowSiblings in columns of rows leaves each, each hung
  // from the one above.
  Block StackLeaves(std::size_t p, const std::vector<int>& leaves) {
    if (leaves.empty()) return {0, 0, -1};
    if (leaves.size() <= kRowSiblings) return {leaves.size(), 1, leaves[leaves.size() / 2]};
    const std::size_t columns = RootOf(leaves.size());
    const std::size_t rows = (leaves.size() + columns - 1) / columns;
    for (std::size_t k = 0; k < leaves.size(); ++k)
      lines_[static_cast<std::size_t>(leaves[k])].From =
          k % rows == 0 ? static_cast<int>(p) : leaves[k - 1];
    return {(leaves.size() + rows - 1) / rows, static_cast<int>(rows), leaves[rows - 1]};
  }

  // Branches in rows of about equal width (a row ends once it holds its
  // share), the leaves' block opening the first; each row starts a level
  // below the deepest box of the one before.
  Block StaggerBranches(const std::vector<int>& branches, const Block& leaves) {
    std::size_t total = leaves.Width;
    for (const int c : branches) total += BlockOf(c).Width;
    const std::size_t rowCount = branches.size() <= kRowSiblings ? 1 : RowsFor(branches, total);
    const std::size_t target = (total + rowCount - 1) / rowCount;
    Block whole{std::max<std::size_t>(leaves.Width, 1), leaves.Height, leaves.Bottom};
    std::size_t rowWidth = leaves.Width;
    int rowStart = 0, rowDeepest = leaves.Height;  // levels below the parent
    std::vector<int> above, row;                   // the branches of the row before, of this one
    for (const int c : branches) {
      const Block& b = BlockOf(c);
      if (rowCount > 1 && rowWidth >= target) {
        rowStart = rowDeepest;
        rowWidth = 0;
        above = std::move(row);
        row.clear();
      }
      if (row.size() < above.size()) Hold(c, above[row.size()]);
      row.push_back(c);
      lines_[static_cast<std::size_t>(c)].Ranks = rowStart + 1;
      rowWidth += b.Width;
      if (rowStart + 1 + b.Height > rowDeepest) {
        rowDeepest = rowStart + 1 + b.Height;
        whole.Bottom = b.Bottom;
      }
      whole.Width = std::max(whole.Width, rowWidth);
    }
    whole.Height = std::max(whole.Height, rowDeepest);
    return whole;
  }

  // Keeps branch under the branch above it, from the lowest box of that one.
  void Hold(int branch, int above) { held_.push_back({BlockOf(above).Bottom, branch, 1, false}); }

  // A box with the gap beside it is about twice as wide as a level with the
  // gap below it, so k rows of total / k boxes, each as deep as the deepest
  // branch, make a chart about as wide as deep when k is the square root of
  // twice total over that depth (the lines into the lower rows then widen it
  // a little).
  std::size_t RowsFor(const std::vector<int>& branches, std::size_t total) const {
    int deepest = 0;
    for (const int c : branches) deepest = std::max(deepest, BlockOf(c).Height);
    const std::size_t rows = RootOf(2 * total / static_cast<std::size_t>(deepest + 1));
    return std::clamp<std::size_t>(rows, 1, branches.size());
  }

  const Block& BlockOf(int box) const { return blocks_[static_cast<std::size_t>(box)]; }

  std::size_t n_;
  std::vector<std::vector<int>> children_;
  std::vector<Block> blocks_;
  std::vector<ChartLine> lines_;  // by the box the line goes into
  std::vector<ChartLine> held_;   // the lines not shown
};

}  // namespace

std::vector<ChartLine> LinesOf(const ChartModel& chart) { return LineLayout(chart).Lines(); }

}  // namespace orgtree
