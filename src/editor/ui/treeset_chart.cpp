// The pictures of the selected branch: its chart in a preview and its staff
// list saved or printed. Both take the tree as the window holds it, saved
// or not.
#include <QDate>
#include <QStringList>

#include "editor/core/chart_model.h"
#include "editor/core/department_states.h"
#include "editor/core/staff_list.h"
#include "editor/ui/chart_preview.h"
#include "editor/ui/staff_list_output.h"
#include "editor/ui/treeset.h"
#include "support/text.h"

namespace orgtree {

namespace {

DepartmentInactive InactiveOf(const std::unordered_set<int>& ids) {
  return [&ids](int id) { return ids.count(id) > 0; };
}

}  // namespace

void TtreeSet_f::miChartClick() {
  const TreeNode* branch = h_.TV.Selected();
  const std::unordered_set<int> inactive = InactiveDepartmentIds(dm_.db_data);
  ChartModel chart = BuildChart(h_, branch, {}, InactiveOf(inactive));
  if (chart.Boxes.empty()) return;
  const std::optional<std::string> svg = LayOutChart(this, chart, ChartFormat::Svg);
  if (!svg) return;
  QStringList lines;
  for (const std::string& line : chart.CaptionLines(chart.Boxes.front()))
    lines << QString::fromStdString(line);
  const QString caption = lines.join(' ');
  ChartPreview preview(std::move(chart), *svg, caption, this);
  preview.exec();
}

void TtreeSet_f::miStaffListClick() {
  const std::unordered_set<int> inactive = InactiveDepartmentIds(dm_.db_data);
  const StaffList list = BuildStaffList(h_, h_.TV.Selected(), InactiveOf(inactive));
  if (list.Sections.empty()) return;
  const std::string database = dm_.db_data.Params().Get("SERVER NAME");
  OfferStaffList(this, list, {QString::fromStdString(database), QDate::currentDate()});
}

}  // namespace orgtree
