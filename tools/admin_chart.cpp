#include "admin_chart.h"

#include <iostream>

#include "admin_session.h"
#include "editor/chart/chart_render.h"
#include "editor/core/department_states.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/text.h"
#include "terminal.h"

namespace orgtree::admin {

namespace {

// The node whose key is name, else the first whose caption is name.
const TreeNode* FindBranch(const Hierarchy& h, const std::string& name) {
  for (const TreeNode* node : h.TV.Items())
    if (h.Info(node).Key == name) return node;
  try {
    return FindNodeByText(h.TV, Utf8ToWin1251(name));
  } catch (const EncodingError&) {
    return nullptr;  // no caption can hold it
  }
}

void Write(const std::string& file, const std::string& bytes) {
  if (file != "-") {
    WriteWholeFile(file, bytes);
    return;
  }
  std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::cout.flush();
  if (!std::cout) throw Failure(TrUtf8("стандартният изход не приема схемата"));
}

}  // namespace

int Chart(const Options& o) {
  Session s(o.Database, o.User);
  Hierarchy h;
  LoadStoredTree(h, s.WorkQuery());
  const TreeNode* branch = nullptr;
  if (!o.Branch.empty()) {
    branch = FindBranch(h, o.Branch);
    if (!branch) throw Failure(TrUtf8("няма възел с такъв ключ или наименование: ") + o.Branch);
  }
  if (!h.TV.First()) throw Failure(TrUtf8("записаното дърво е празно; няма какво да се нарисува"));
  const std::unordered_set<int> inactive = InactiveDepartmentIds(s.Db());
  const ChartOptions options{o.Depth, o.AllUsers ? ChartUsers::Shown : ChartUsers::Auto};
  const ChartModel chart =
      BuildChart(h, branch, options, [&](int id) { return inactive.count(id) > 0; });
  const ChartFormat format = o.File == "-" ? ChartFormat::Svg : *ChartFormatOfName(o.File);
  Write(o.File, RenderChart(chart, format));
  // Standard output may hold the chart itself: the count goes to standard error.
  Complain(TrUtf8("Кутии в схемата: ") + std::to_string(chart.Boxes.size()));
  return 0;
}

}  // namespace orgtree::admin
