#pragma once
// The chart laid out top-down by Graphviz's dot and written as SVG, PDF or
// PNG.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "editor/core/chart_model.h"

namespace orgtree {

enum class ChartFormat { Svg, Pdf, Png };

// The format a file's name asks for by its extension (any case); none for
// another one.
std::optional<ChartFormat> ChartFormatOfName(std::string_view path);

// Raised when Graphviz cannot lay the chart out or write it.
class ChartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file's bytes. A box's node is named "n" with its index in the model,
// so that the SVG's titles name the boxes and the lines ("n0->n3").
std::string RenderChart(const ChartModel& chart, ChartFormat format);

}  // namespace orgtree
