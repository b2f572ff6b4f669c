// The chart model of the 100,000-user demo at depth 3 against a plain
// pre-order walk of the same tree; Graphviz's layout of it beside, as
// information.
#include <string>

#include "bench_common.h"
#include "data/query.h"
#include "editor/chart/chart_render.h"
#include "editor/core/chart_model.h"
#include "editor/core/department_states.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/tree_walk.h"
#include "schema/schema.h"

namespace orgtree::bench {
namespace {

ORGTREE_BENCH(OrgChart) {
  ScratchDatabase scratch({}, [](Database& db) { FillDemo(db, {100000, 1}); });
  Database db;
  scratch.Connect(db);
  Hierarchy h;
  Query q(db);
  LoadStoredTree(h, q);
  const std::unordered_set<int> inactive = InactiveDepartmentIds(db);
  const DepartmentInactive isInactive = [&](int id) { return inactive.count(id) > 0; };
  h.TV.Items();  // the pre-order both sides use, built once beforehand
  ChartModel chart;
  long visited = 0;
  Compare(
      // The last chart goes before the timing: freeing it is no part of a build.
      report, "chart_model_100k", 7, [&] { chart = ChartModel{}; },
      [&] {
        chart = BuildChart(h, nullptr, {3, ChartUsers::Auto}, isInactive);
      },
      [&] {
        visited = 0;
        WalkPreOrder(h.TV, [&](const TreeNode* node, int level) {
          visited += level + node->Count();
          return true;
        });
      });
  Expect(chart.Boxes.size() > 1 && visited > 0, "the chart and the walk saw the tree");
  report.Note("chart_model_100k: " + std::to_string(chart.Boxes.size()) + " boxes at depth 3");
  const ChartModel readable = BuildChart(h, nullptr, {}, isInactive);
  const double layout = Seconds([&] { RenderChart(readable, ChartFormat::Svg); });
  report.Note("chart_layout_100k (information): " + std::to_string(readable.Boxes.size()) +
              " boxes at the default depth " + std::to_string(readable.Depth) + ", dot " +
              std::to_string(layout) + " s");
}

}  // namespace
}  // namespace orgtree::bench
