/*
 * Turns a ChartModel into the bytes of an SVG, PDF or PNG file through Graphviz. RenderChart takes
 * the process-wide lock, sets up error collection, has BuildGraph make one node per box and one
 * edge per line from LinesOf, and then runs the dot layout and the renderer. Captions go in as
 * HTML-like labels, so their text passes through Escaped before any markup is put round it.
 * Messages from Graphviz gather in one shared string, which Fail turns into a ChartError.
 */
#include "editor/chart/chart_render.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "editor/chart/chart_lines.h"
#include "support/i18n.h"

namespace orgtree {

namespace {

// Graphviz keeps its error handler and plugin state per process: one
// layout at a time.
std::mutex& GraphvizLock() {
  static std::mutex lock;
  return lock;
}

std::string& GraphvizErrors() {
  static std::string errors;
  return errors;
}

// Graphviz may hand over one message in several calls, so each piece is appended; RenderChart
// clears the text before the next run.
int KeepError(char* text) {
  GraphvizErrors() += text;
  return 0;
}

// Text for an HTML-like label: every character that the label's markup
// reads is written as an entity, so that a caption is only ever text.
std::string Escaped(std::string_view text) {
  // Works byte by byte, which leaves UTF-8 letters whole, since their bytes never equal one of
  // these five ASCII marks: R&D becomes R&amp;D.
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void AddLine(std::string& label, const std::string& line) {
  if (!label.empty()) label += "<BR/>";
  label += line;
}

std::string CaptionMarkup(const ChartModel& chart, const ChartBox& box, bool bold) {
  std::string label;
  for (const std::string& line : chart.CaptionLines(box))
    AddLine(label, bold ? "<B>" + Escaped(line) + "</B>" : Escaped(line));
  return label;
}

std::string CountLine(const char* msgid, int n) {
  return "<FONT POINT-SIZE=\"9\">" + Escaped(TrUtf8(msgid)) + " " + std::to_string(n) + "</FONT>";
}

std::string DepartmentLabel(const ChartModel& chart, const ChartBox& box) {
  std::string label = CaptionMarkup(chart, box, true);
  if (box.Inactive) AddLine(label, "<I>" + Escaped(TrUtf8("(неактивен)")) + "</I>");
  if (box.Chief.Size > 0)
    AddLine(label, "<FONT POINT-SIZE=\"9\">" + Escaped(TrUtf8("шеф:")) + " " +
                       Escaped(chart.ChiefName(box)) + "</FONT>");
  // With UsersDrawn set, a count of 0 is left out; without it the count is written even when it is
  // 0.
  if (!chart.UsersDrawn || box.Users > 0) AddLine(label, CountLine("потребители:", box.Users));
  // Written only when it differs from the department's own count: Users 3 and BranchUsers 10 give
  // both lines, 3 and 3 give only the first.
  if (box.BranchUsers != box.Users) AddLine(label, CountLine("в целия клон:", box.BranchUsers));
  if (box.HiddenDepartments > 0)
    AddLine(label, CountLine("отдели по-надолу:", box.HiddenDepartments));
  return label;
}

std::string UserLabel(const ChartModel& chart, const ChartBox& box) {
  std::string label = CaptionMarkup(chart, box, box.IsChief);
  if (box.IsChief) AddLine(label, "<FONT POINT-SIZE=\"9\">" + Escaped(TrUtf8("шеф")) + "</FONT>");
  return label;
}

// Sets an attribute declared on the graph; Graphviz takes char*, never
// keeping the pointer.
void Set(void* object, Agsym_t* attr, std::string value) { agxset(object, attr, value.data()); }

void SetHtml(Agraph_t* g, void* object, Agsym_t* attr, std::string value) {
  // Only a string made by agstrdup_html is read as markup; a plain one would show its tags as
  // text. The reference taken here is given back once the attribute is set.
  char* html = agstrdup_html(g, value.data());
  agxset(object, attr, html);
  agstrfree(g, html);
}

struct Attributes {
  Agsym_t* Label;
  Agsym_t* Style;
  Agsym_t* FillColor;
  Agsym_t* FontColor;
  Agsym_t* Color;
  Agsym_t* EdgeStyle;
  Agsym_t* MinLen;
};

Agsym_t* Declare(Agraph_t* g, int kind, std::string name, std::string value) {
  return agattr(g, kind, name.data(), value.data());
}

Attributes DeclareAttributes(Agraph_t* g) {
  Declare(g, AGRAPH, "rankdir", "TB");
  Declare(g, AGRAPH, "nodesep", "0.25");
  Declare(g, AGRAPH, "ranksep", "0.5");
  Declare(g, AGRAPH, "fontname", "DejaVu Sans");
  Declare(g, AGNODE, "shape", "box");
  Declare(g, AGNODE, "fontname", "DejaVu Sans");
  Declare(g, AGNODE, "fontsize", "11");
  Declare(g, AGNODE, "margin", "0.12,0.06");
  Declare(g, AGEDGE, "arrowhead", "none");
  // The values fill Attributes by position, so their order must follow its members.
  return {Declare(g, AGNODE, "label", ""),          Declare(g, AGNODE, "style", "solid"),
          Declare(g, AGNODE, "fillcolor", "white"), Declare(g, AGNODE, "fontcolor", "black"),
          Declare(g, AGNODE, "color", "black"),     Declare(g, AGEDGE, "style", "solid"),
          Declare(g, AGEDGE, "minlen", "1")};
}

void StyleBox(Agnode_t* n, const Attributes& a, const ChartBox& box) {
  const bool user = box.Kind == ChartBoxKind::User;
  std::string style = box.Kind == ChartBoxKind::Group ? "dashed,rounded"
                      : user                          ? "rounded"
                                                      : "solid";
  // Tested before the kind, so an inactive department is gray and not blue. Graphviz paints
  // fillcolor only when the style holds filled: an inactive group ends up as
  // dashed,rounded,filled.
  if (box.Inactive) {
    style += ",filled";
    Set(n, a.FillColor, "gray90");
    Set(n, a.FontColor, "gray35");
    Set(n, a.Color, "gray50");
  } else if (box.Kind == ChartBoxKind::Department) {
    style += ",filled";
    Set(n, a.FillColor, "aliceblue");
  }
  Set(n, a.Style, style);
}

struct GraphCloser {
  void operator()(Agraph_t* g) const { agclose(g); }
};
// One Graphviz context for the process, made on first use and kept: the
// pango plugin's text-size cache outlives a freed context and reads the font
// name it freed (AddressSanitizer: heap-use-after-free in textspan_size on
// the second context). Called under GraphvizLock.
GVC_t* ProcessContext() {
  static GVC_t* const gvc = gvContext();
  return gvc;
}

std::unique_ptr<Agraph_t, GraphCloser> BuildGraph(const ChartModel& chart) {
  std::string name = "chart";
  std::unique_ptr<Agraph_t, GraphCloser> g(agopen(name.data(), Agdirected, nullptr));
  const Attributes a = DeclareAttributes(g.get());
  std::vector<Agnode_t*> nodes;
  nodes.reserve(chart.Boxes.size());
  for (std::size_t i = 0; i < chart.Boxes.size(); ++i) {
    const ChartBox& box = chart.Boxes[i];
    std::string id = "n" + std::to_string(i);
    Agnode_t* n = agnode(g.get(), id.data(), 1);
    nodes.push_back(n);
    SetHtml(g.get(), n, a.Label,
            box.Kind == ChartBoxKind::User ? UserLabel(chart, box) : DepartmentLabel(chart, box));
    StyleBox(n, a, box);
  }
  // From and To are indexes into Boxes and so into nodes, which is why all nodes are made before
  // the first edge.
  for (const ChartLine& line : LinesOf(chart)) {
    Agedge_t* e = agedge(g.get(), nodes[line.From], nodes[line.To], nullptr, 1);
    // Taken from the model and not from line.From, which in a column of leaves can be the leaf
    // above: a leaf under a group gets a dashed line wherever it stands in the column.
    const int parent = chart.Boxes[line.To].Parent;
    if (!line.Shown)
      Set(e, a.EdgeStyle, "invis");
    else if (chart.Boxes[parent].Kind == ChartBoxKind::Group)
      Set(e, a.EdgeStyle, "dashed");
    if (line.Ranks > 1) Set(e, a.MinLen, std::to_string(line.Ranks));
  }
  return g;
}

const char* RendererOf(ChartFormat format) {
  switch (format) {
    case ChartFormat::Svg:
      return "svg";
    case ChartFormat::Pdf:
      return "pdf:cairo";
    case ChartFormat::Png:
      return "png:cairo";
  }
  return "svg";
}

// Graphviz's own message, or what failed when it gave none.
[[noreturn]] void Fail(const char* what) {
  std::string text = GraphvizErrors();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  throw ChartError(text.empty() ? std::string(what) : std::string(what) + ": " + text);
}

}  // namespace

std::optional<ChartFormat> ChartFormatOfName(std::string_view path) {
  // The last dot counts: plan.v2.PDF gives pdf.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == "svg") return ChartFormat::Svg;
  if (ext == "pdf") return ChartFormat::Pdf;
  if (ext == "png") return ChartFormat::Png;
  return std::nullopt;
}

std::string RenderChart(const ChartModel& chart, ChartFormat format) {
  // Declared before g, so it is released after the graph is closed, on a throw as well.
  const std::lock_guard<std::mutex> hold(GraphvizLock());
  GraphvizErrors().clear();
  // Only errors reach KeepError, so a mere warning does not end up in the text that Fail reports.
  agseterr(AGERR);
  agseterrf(KeepError);
  GVC_t* const gvc = ProcessContext();
  if (!gvc) Fail("Graphviz");
  std::unique_ptr<Agraph_t, GraphCloser> g = BuildGraph(chart);
  if (gvLayout(gvc, g.get(), "dot") != 0) Fail("dot layout");
  char* data = nullptr;
  unsigned int length = 0;
  const int rendered = gvRenderData(gvc, g.get(), RendererOf(format), &data, &length);
  // Copied by length, since PDF and PNG bytes may hold zeros, and before gvFreeRenderData frees
  // the buffer.
  std::string out = data ? std::string(data, length) : std::string();
  gvFreeRenderData(data);
  gvFreeLayout(gvc, g.get());
  // Tested after both frees, so that raising leaves neither the buffer nor the layout behind.
  // Empty output counts as a failure even when Graphviz reports none.
  if (rendered != 0 || out.empty()) Fail(RendererOf(format));
  return out;
}

}  // namespace orgtree
