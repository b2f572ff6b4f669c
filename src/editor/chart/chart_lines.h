#pragma once
// The lines of a chart as Graphviz draws them, arranged so that a box with
// many children makes a block rather than one endless row: many leaves stand
// in columns, many boxes with branches of their own in staggered rows.
#include <cstddef>
#include <vector>

#include "editor/core/chart_model.h"

namespace orgtree {

// Children of one kind under one box beyond this many leave the single row.
inline constexpr std::size_t kRowSiblings = 6;

// A line into box To, from its parent or, within a column, from the leaf
// above; To stands at least Ranks levels below From. A line not Shown only
// keeps a row of branches under the one before.
struct ChartLine {
  int From = 0;
  int To = 0;
  int Ranks = 1;
  bool Shown = true;
};

// One line into every box but the first, in the order of the boxes, then
// the lines not shown.
// Leaves under one box beyond kRowSiblings stand in about as many columns
// as rows, each hung from the one above it. Children with branches of their
// own beyond kRowSiblings stand in rows of about equal width, as many as
// make the box's chart about as wide as deep, each row's branches below
// the deepest box of the row before and each one held under the branch
// above it, so that the chart grows down instead of across.
std::vector<ChartLine> LinesOf(const ChartModel& chart);

}  // namespace orgtree
