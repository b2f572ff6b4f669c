// The chart of a branch: its boxes built from a tree loaded from a real
// database, and the SVG that Graphviz lays out from them.
#include "editor/core/chart_model.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/chart_fixture.h"
#include "common/fresh_database.h"
#include "data/database.h"
#include "data/query.h"
#include "editor/chart/chart_lines.h"
#include "editor/chart/chart_process.h"
#include "editor/chart/chart_render.h"
#include "editor/core/department_states.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "support/text.h"

namespace orgtree {
namespace {

// A box as the tests compare it: kind, first line, parent and counts.
struct BoxView {
  ChartBoxKind Kind;
  std::string First;
  int Parent;
  int Users;
  int BranchUsers;
  int Hidden;
  bool Inactive;
  bool operator==(const BoxView&) const = default;
};

std::ostream& operator<<(std::ostream& os, const BoxView& b) {
  return os << static_cast<int>(b.Kind) << " '" << b.First << "' parent " << b.Parent << " users "
            << b.Users << "/" << b.BranchUsers << " hidden " << b.Hidden
            << (b.Inactive ? " inactive" : "");
}

constexpr auto D = ChartBoxKind::Department;
constexpr auto G = ChartBoxKind::Group;
constexpr auto U = ChartBoxKind::User;

class ChartModelTest : public testing::StoredChartTest {
 protected:
  ChartModel Build(const ChartOptions& options, const TreeNode* branch = nullptr) const {
    return BuildChart(h_, branch, options, [this](int id) { return Inactive(id); });
  }

  const TreeNode* Node(const char* utf8) const {
    return FindNodeByText(h_.TV, Utf8ToWin1251(utf8));
  }

  static std::vector<BoxView> Views(const ChartModel& chart) {
    std::vector<BoxView> out;
    for (const ChartBox& b : chart.Boxes)
      out.push_back({b.Kind, chart.CaptionLines(b).at(0), b.Parent, b.Users, b.BranchUsers,
                     b.HiddenDepartments, b.Inactive});
    return out;
  }
};

TEST_F(ChartModelTest, ASmallTreeAtTheDefaultDepthDrawsItsUsersAndCutsTheFourthLevel) {
  const ChartModel chart = Build({});
  EXPECT_TRUE(chart.UsersDrawn);
  EXPECT_EQ(chart.Depth, 3);  // the small tree keeps the deepest default
  const std::vector<BoxView> expected = {
      {D, "Организация", -1, 0, 6, 0, false},
      {D, "Дирекция Финанси и", 0, 2, 4, 0, false},
      {U, "Иван Петров", 1, 0, 0, 0, false},
      {U, "Анна Иванова", 1, 0, 0, 0, false},
      {D, "Отдел Бюджет", 1, 1, 2, 0, false},
      {U, "Борис Колев", 4, 0, 0, 0, false},
      // Depth 3: the group below it is cut, its user counted in the branch.
      {D, "R&D <Анализи>", 4, 0, 1, 1, false},
      {G, "Комисия по качеството", 0, 1, 1, 0, false},
      {U, "Георги Стоев", 7, 0, 0, 0, false},
      {D, "Стар отдел", 0, 1, 1, 0, true},
      {U, "Димитър Старев", 9, 0, 0, 0, true},
  };
  EXPECT_EQ(Views(chart), expected);
  EXPECT_EQ(chart.ChiefName(chart.Boxes[1]), "Иван Петров");
  EXPECT_TRUE(chart.Boxes[2].IsChief);
  EXPECT_FALSE(chart.Boxes[3].IsChief);
  EXPECT_EQ(chart.CaptionLines(chart.Boxes[1]),
            (std::vector<std::string>{"Дирекция Финанси и", "счетоводство на", "предприятието"}));
}

TEST_F(ChartModelTest, UsersCountedOnlyKeepEveryCountAndDrawNoUser) {
  const ChartModel chart = Build({1, ChartUsers::Counted});
  EXPECT_FALSE(chart.UsersDrawn);
  const std::vector<BoxView> expected = {
      {D, "Организация", -1, 0, 6, 0, false},
      {D, "Дирекция Финанси и", 0, 2, 4, 3, false},
      {G, "Комисия по качеството", 0, 1, 1, 0, false},
      {D, "Стар отдел", 0, 1, 1, 0, true},
  };
  EXPECT_EQ(Views(chart), expected);
  EXPECT_EQ(chart.ChiefName(chart.Boxes[1]), "Иван Петров");
}

TEST_F(ChartModelTest, ABranchStartsAtItsNodeAndAUserStartsAtItsDepartment) {
  const std::vector<BoxView> expected = {
      {D, "Отдел Бюджет", -1, 1, 2, 0, false},
      {U, "Борис Колев", 0, 0, 0, 0, false},
      {D, "R&D <Анализи>", 0, 0, 1, 1, false},
  };
  EXPECT_EQ(Views(Build({1}, Node("Отдел Бюджет"))), expected);
  EXPECT_EQ(Views(Build({1}, Node("Борис Колев"))), expected);
  const ChartModel alone = Build({0}, Node("Отдел Бюджет"));
  ASSERT_EQ(alone.Boxes.size(), 2u);  // the box and its own user
  EXPECT_EQ(alone.Boxes[0].HiddenDepartments, 2);
}

TEST_F(ChartModelTest, ABranchOfMoreThanTheReadableUsersShowsCountsUnlessAsked) {
  Hierarchy big;
  big.AddNode(NodeKind::Root, true, "root", "", 0, 0);
  for (int i = 0; i <= kSmallBranchUsers; ++i)
    big.AddNode(NodeKind::User, false, "user " + std::to_string(i), "", i + 1, 0);
  const ChartModel counted = BuildChart(big, nullptr, {});
  EXPECT_FALSE(counted.UsersDrawn);
  ASSERT_EQ(counted.Boxes.size(), 1u);
  EXPECT_EQ(counted.Boxes[0].Users, kSmallBranchUsers + 1);
  EXPECT_EQ(BuildChart(big, nullptr, {3, ChartUsers::Shown}).Boxes.size(),
            static_cast<std::size_t>(kSmallBranchUsers + 2));
  big.TV.Delete(big.TV.First()->LastChild());
  EXPECT_TRUE(BuildChart(big, nullptr, {}).UsersDrawn);
}

struct WrapCase {
  std::string Caption;  // UTF-8
  std::size_t Width;
  std::vector<std::string> Lines;
};

std::ostream& operator<<(std::ostream& os, const WrapCase& c) {
  return os << "'" << c.Caption << "' in " << c.Width;
}

class WrapCaptionTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapCaptionTest, CutsAtSpacesByCharactersNotBytes) {
  EXPECT_EQ(WrapCaption(Utf8ToWin1251(GetParam().Caption), GetParam().Width), GetParam().Lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrapCaptionTest,
    ::testing::Values(WrapCase{"Отдел", 24, {"Отдел"}}, WrapCase{"", 24, {""}},
                      // Ten Cyrillic letters fit in ten characters though they are 20 bytes.
                      WrapCase{"абвгдежзий клмн", 10, {"абвгдежзий", "клмн"}},
                      WrapCase{"аб вг де", 5, {"аб вг", "де"}},
                      WrapCase{"  много   интервали  ", 24, {"много интервали"}},
                      WrapCase{"Свръхдългодумаотдел а", 5, {"Свръхдългодумаотдел", "а"}}));

// The SVG's node titles name the model's boxes and its edges the parent
// lines, so the picture is checked against the model.
TEST_F(ChartModelTest, TheSvgHasOneNodePerBoxAndOneLinePerParent) {
  const ChartModel chart = Build({});
  const std::string svg = RenderChart(chart, ChartFormat::Svg);
  std::vector<std::string> nodes, edges;
  const std::regex title("<title>([^<]*)</title>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), title); it != std::sregex_iterator();
       ++it) {
    const std::string t = (*it)[1];
    if (t.find("&#45;&gt;") != std::string::npos)
      edges.push_back(t);
    else if (t != "chart")
      nodes.push_back(t);
  }
  std::vector<std::string> wantNodes, wantEdges;
  for (std::size_t i = 0; i < chart.Boxes.size(); ++i) {
    wantNodes.push_back("n" + std::to_string(i));
    if (chart.Boxes[i].Parent >= 0)
      wantEdges.push_back("n" + std::to_string(chart.Boxes[i].Parent) + "&#45;&gt;n" +
                          std::to_string(i));
  }
  // dot writes the boxes rank by rank and the lines grouped by their upper box.
  std::sort(nodes.begin(), nodes.end());
  std::sort(wantNodes.begin(), wantNodes.end());
  EXPECT_EQ(nodes, wantNodes);
  std::sort(edges.begin(), edges.end());
  std::sort(wantEdges.begin(), wantEdges.end());
  EXPECT_EQ(edges, wantEdges);
}

// A node's drawing in the SVG: from its title to the next group.
std::string NodeSvg(const std::string& svg, int box) {
  const std::string start = "<title>n" + std::to_string(box) + "</title>";
  const std::size_t at = svg.find(start);
  if (at == std::string::npos) return {};
  return svg.substr(at, svg.find("</g>", at) - at);
}

TEST_F(ChartModelTest, TheSvgShowsCaptionsChiefCountsAndMarksAsText) {
  const std::string svg = RenderChart(Build({}), ChartFormat::Svg);
  const std::string directorate = NodeSvg(svg, 1);
  for (const char* text : {">Дирекция Финанси и<", ">счетоводство на<", ">предприятието<",
                           ">шеф: Иван Петров<", ">потребители: 2<", ">в целия клон: 4<"})
    EXPECT_NE(directorate.find(text), std::string::npos) << text;
  // Markup in a caption stays text: the label's entities reach the SVG.
  const std::string rd = NodeSvg(svg, 6);
  EXPECT_NE(rd.find(">R&amp;D &lt;Анализи&gt;<"), std::string::npos) << rd;
  EXPECT_NE(rd.find(">отдели по&#45;надолу: 1<"), std::string::npos) << rd;
  // The group is dashed, the inactive department grey and said so; an
  // active department is neither.
  EXPECT_NE(NodeSvg(svg, 7).find("stroke-dasharray"), std::string::npos);
  EXPECT_EQ(NodeSvg(svg, 1).find("stroke-dasharray"), std::string::npos);
  const std::string old = NodeSvg(svg, 9);
  EXPECT_NE(old.find(">(неактивен)<"), std::string::npos) << old;
  EXPECT_NE(old.find("fill=\"#e5e5e5\""), std::string::npos) << old;
  EXPECT_EQ(directorate.find("(неактивен)"), std::string::npos);
}

// The edges of an SVG, as "from->to" of the box indices.
std::vector<std::string> SvgEdges(const std::string& svg) {
  std::vector<std::string> edges;
  const std::regex title("<title>n(\\d+)&#45;&gt;n(\\d+)</title>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), title); it != std::sregex_iterator();
       ++it)
    edges.push_back((*it)[1].str() + "->" + (*it)[2].str());
  std::sort(edges.begin(), edges.end());
  return edges;
}

// Ten leaves under one box stand in four columns of at most three, each
// leaf hung from the one above; a box with six stays one row.
TEST(ChartColumnsTest, ManyLeavesStandInColumnsAFewInARow) {
  ChartModel chart;
  for (int i = 0; i <= 10; ++i) {
    ChartBox box;
    box.Caption = chart.Keep("box " + std::to_string(i));
    box.Parent = i == 0 ? -1 : 0;
    chart.Boxes.push_back(box);
  }
  std::vector<std::string> want = {"0->1", "0->4", "0->7", "0->10", "1->2",
                                   "2->3", "4->5", "5->6", "7->8",  "8->9"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(SvgEdges(RenderChart(chart, ChartFormat::Svg)), want);
  chart.Boxes.resize(7);
  want = {"0->1", "0->2", "0->3", "0->4", "0->5", "0->6"};
  EXPECT_EQ(SvgEdges(RenderChart(chart, ChartFormat::Svg)), want);
}

// A root with departments, each with sections of its own: the shape that
// was laid out as one row as wide as all the sections together.
ChartModel BranchyChart(int departments, int sections) {
  ChartModel chart;
  const auto add = [&](const std::string& caption, int parent) {
    ChartBox box;
    box.Caption = chart.Keep(caption);
    box.Parent = parent;
    chart.Boxes.push_back(box);
    return static_cast<int>(chart.Boxes.size()) - 1;
  };
  add("root", -1);
  for (int d = 0; d < departments; ++d) {
    const int department = add("department " + std::to_string(d), 0);
    for (int s = 0; s < sections; ++s) add("section " + std::to_string(s), department);
  }
  return chart;
}

// The top of every box of an SVG, by the box's index.
std::map<int, double> SvgBoxTops(const std::string& svg) {
  std::map<int, double> tops;
  const std::regex shape("<title>n(\\d+)</title>\\s*<polygon[^>]* points=\"[-\\d.]+,([-\\d.]+)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), shape); it != std::sregex_iterator();
       ++it)
    tops[std::stoi((*it)[1].str())] = std::stod((*it)[2].str());
  return tops;
}

double SvgWidth(const std::string& svg) {
  std::smatch m;
  EXPECT_TRUE(std::regex_search(svg, m, std::regex("<svg width=\"(\\d+)pt\"")));
  return m.empty() ? 0 : std::stod(m[1].str());
}

// The departments' rows: the levels a line into each one spans, how many
// different heights they stand at in the SVG, and the lines not shown that
// hold a department under the one above it.
struct BranchRowsCase {
  int Departments;
  std::set<int> Ranks;  // of the lines from the root into the departments
  std::size_t Rows;     // heights the departments stand at
  int Held;
};

std::ostream& operator<<(std::ostream& os, const BranchRowsCase& c) {
  return os << c.Departments << " departments";
}

class BranchRowsTest : public ::testing::TestWithParam<BranchRowsCase> {};

TEST_P(BranchRowsTest, ManyBranchesStandInStaggeredRowsAFewInOne) {
  const BranchRowsCase& c = GetParam();
  const ChartModel chart = BranchyChart(c.Departments, 3);
  const std::vector<ChartLine> lines = LinesOf(chart);
  const std::string svg = RenderChart(chart, ChartFormat::Svg);
  const std::map<int, double> top = SvgBoxTops(svg);
  std::set<int> ranks, tops;
  int held = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ChartLine& line = lines[i];
    if (!line.Shown) {
      ++held;
      // From a section of the department above, into a department.
      EXPECT_EQ(chart.Boxes[line.To].Parent, 0);
      EXPECT_GT(top.at(line.To), top.at(line.From));
      continue;
    }
    ASSERT_LT(i, chart.Boxes.size() - 1);  // the lines shown come first, one per box
    EXPECT_EQ(line.To, static_cast<int>(i) + 1);
    // Every box still hangs from its own parent: no column among sections.
    EXPECT_EQ(line.From, chart.Boxes[line.To].Parent) << line.To;
    if (line.From != 0) {
      EXPECT_EQ(line.Ranks, 1) << line.To;
      continue;
    }
    ranks.insert(line.Ranks);
    ASSERT_EQ(top.count(line.To), 1u) << line.To;
    tops.insert(static_cast<int>(top.at(line.To)));
  }
  EXPECT_EQ(ranks, c.Ranks);
  EXPECT_EQ(tops.size(), c.Rows);
  EXPECT_EQ(held, c.Held);
  // The lines into the boxes are the SVG's; the held ones are drawn nowhere.
  EXPECT_EQ(SvgEdges(svg).size(), chart.Boxes.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Departments, BranchRowsTest,
                         ::testing::Values(BranchRowsCase{6, {1}, 1, 0},
                                           // 16 blocks of three sections: five rows of
                                           // three and one of one, each two levels below
                                           // the one before.
                                           BranchRowsCase{16, {1, 3, 5, 7, 9, 11}, 6, 13},
                                           // 7 of them, 21 sections: four rows, the
                                           // last of one.
                                           BranchRowsCase{7, {1, 3, 5, 7}, 4, 5}));

// The fault it guards against: sixteen departments of three sections were
// laid out as one row of 48 sections, too wide to read on a page.
TEST(ChartCompactionTest, ABranchyChartTakesLessThanHalfTheWidthOfOneRow) {
  const double six = SvgWidth(RenderChart(BranchyChart(6, 3), ChartFormat::Svg));
  const double sixteen = SvgWidth(RenderChart(BranchyChart(16, 3), ChartFormat::Svg));
  // In one row the sixteen would take 16/6 of the six's width; in rows of
  // three, with the lines into the lower rows beside them, about half.
  EXPECT_LE(sixteen, six * 16 / 6 / 2);
  EXPECT_GT(sixteen, six / 3);
}

// A box's chief is the first user right under it marked chief, wherever it
// stands among the users, whether the users are drawn or counted; a chief
// further down the branch is its own department's.
TEST(ChartChiefTest, TheFirstChiefRightUnderTheBoxWhereverItStands) {
  Hierarchy h;
  TreeNode* root = h.AddNode(NodeKind::Root, true, "root", "", 0, 0);
  TreeNode* department = h.AddNode(NodeKind::Department, true, "department", "", 0, 1);
  const auto user = [&](TreeNode* parent, const char* name, bool chief) {
    h.TV.SetSelected(parent);
    TreeNode* node = h.AddNode(NodeKind::User, false, name, "", 1, 0);
    h.Info(node).IsChief = chief;
  };
  user(department, "first", false);
  user(department, "second", true);
  user(department, "third", true);
  user(root, "alone", false);
  for (const ChartUsers users : {ChartUsers::Shown, ChartUsers::Counted}) {
    const ChartModel chart = BuildChart(h, nullptr, {2, users});
    ASSERT_GE(chart.Boxes.size(), 2u);
    EXPECT_EQ(chart.ChiefName(chart.Boxes[0]), "") << static_cast<int>(users);
    EXPECT_EQ(chart.ChiefName(chart.Boxes[1]), "second") << static_cast<int>(users);
  }
}

TEST(ChartDepthTest, TheDefaultDepthIsTheDeepestThatStaysReadable) {
  Hierarchy h;
  h.AddNode(NodeKind::Root, true, "root", "", 0, 0);
  TreeNode* root = h.TV.First();
  // 20 departments of 20 sections each: 421 boxes at depth 2.
  for (int d = 0; d < 20; ++d) {
    h.TV.SetSelected(root);
    h.AddNode(NodeKind::Department, true, "department " + std::to_string(d), "", 0, d + 1);
    TreeNode* department = h.TV.Selected();
    for (int s = 0; s < 20; ++s) {
      h.TV.SetSelected(department);
      h.AddNode(NodeKind::Department, false, "section " + std::to_string(s), "", 0, 0);
    }
  }
  const ChartModel chart = BuildChart(h, nullptr, {});
  EXPECT_EQ(chart.Depth, 1);
  EXPECT_EQ(chart.Boxes.size(), 21u);
  EXPECT_EQ(chart.Boxes[1].HiddenDepartments, 20);
  const ChartModel asked = BuildChart(h, nullptr, {2});
  EXPECT_EQ(asked.Depth, 2);
  EXPECT_EQ(asked.Boxes.size(), 421u);
  // A branch of one department is small enough for every level.
  EXPECT_EQ(BuildChart(h, root->Child(3), {}).Depth, kDefaultChartDepth);
}

TEST_F(ChartModelTest, PdfAndPngComeOutAsTheirFormats) {
  const ChartModel chart = Build({});
  EXPECT_EQ(RenderChart(chart, ChartFormat::Pdf).substr(0, 5), "%PDF-");
  EXPECT_EQ(RenderChart(chart, ChartFormat::Png).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(ChartModelTest, AChildProcessGivesTheSameFileAsTheLayoutInProcess) {
  const ChartModel chart = Build({});
  ChartProcess process(chart, ChartFormat::Svg);
  process.Wait();
  ASSERT_TRUE(process.Finished());
  EXPECT_EQ(process.Result(), RenderChart(chart, ChartFormat::Svg));
}

// A chart whose layout takes dot a long while: many departments in one rank.
ChartModel WideChart(int boxes) {
  ChartModel chart;
  for (int i = 0; i < boxes; ++i) {
    ChartBox box;
    box.Caption = chart.Keep("department " + std::to_string(i));
    box.Parent = i == 0 ? -1 : (i - 1) / 3;
    chart.Boxes.push_back(box);
  }
  return chart;
}

// The fault it guards against: a cancelled layout left running (or a zombie)
// after the window stopped waiting for it.
TEST(ChartProcessTest, CancelEndsTheChildAtOnce) {
  ChartProcess process(WideChart(20000), ChartFormat::Svg);
  const pid_t child = process.Pid();
  ASSERT_GT(child, 0);
  EXPECT_FALSE(process.ReadSome());  // a layout this large is not done yet
  process.Cancel();
  EXPECT_TRUE(process.Finished());
  EXPECT_EQ(::kill(child, 0), -1);  // reaped: not even a zombie is left
  EXPECT_EQ(errno, ESRCH);
  EXPECT_THROW(process.Result(), ChartError);
}

TEST(ChartProcessTest, ADestroyedProcessLeavesNoChild) {
  pid_t child = 0;
  {
    ChartProcess process(WideChart(20000), ChartFormat::Png);
    child = process.Pid();
  }
  EXPECT_EQ(::kill(child, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(ChartFormatTest, TheExtensionNamesTheFormat) {
  EXPECT_EQ(ChartFormatOfName("a/b.SVG"), ChartFormat::Svg);
  EXPECT_EQ(ChartFormatOfName("схема.pdf"), ChartFormat::Pdf);
  EXPECT_EQ(ChartFormatOfName("x.png"), ChartFormat::Png);
  EXPECT_EQ(ChartFormatOfName("x.jpeg"), std::nullopt);
  EXPECT_EQ(ChartFormatOfName("svg"), std::nullopt);
}

}  // namespace
}  // namespace orgtree
