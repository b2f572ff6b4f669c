#include "qt_options.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace orgtree::host {

namespace {

// QGuiApplication's, the X11 platform's and QApplication's options that take
// a value.
constexpr std::array<std::string_view, 17> kWithValue{"platform",      "platformpluginpath",
                                                      "platformtheme", "plugin",
                                                      "qmljsdebugger", "qwindowgeometry",
                                                      "geometry",      "qwindowicon",
                                                      "icon",          "qwindowtitle",
                                                      "title",         "session",
                                                      "display",       "name",
                                                      "style",         "stylesheet",
                                                      "visual"};
// And those that stand alone.
constexpr std::array<std::string_view, 6> kFlags{"reverse", "widgetcount", "nograb",
                                                 "dograb",  "sync",        "testability"};

template <std::size_t N>
bool Among(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The option's name without its dashes and without "=value"; empty for an
// argument that is no option.
std::string_view OptionName(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-') return {};
  arg.remove_prefix(arg[1] == '-' ? 2 : 1);
  return arg.substr(0, arg.find('='));
}

}  // namespace

SplitCommandLine SplitQtOptions(int argc, const char* const* argv) {
  SplitCommandLine split;
  if (argc > 0) split.Rest.emplace_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      split.Rest.insert(split.Rest.end(), argv + i, argv + argc);
      break;
    }
    const std::string_view name = OptionName(arg);
    if (Among(kFlags, name) && arg.find('=') == std::string_view::npos) {
      split.Qt.push_back("-" + std::string(name));
    } else if (const std::size_t eq = arg.find('=');
               Among(kWithValue, name) && (eq != std::string_view::npos || i + 1 < argc)) {
      split.Qt.push_back("-" + std::string(name));
      split.Qt.emplace_back(eq != std::string_view::npos ? arg.substr(eq + 1) : argv[++i]);
    } else {  // the program's own, or Qt's without its value: the parser reports it
      split.Rest.emplace_back(arg);
    }
  }
  return split;
}

std::optional<std::string> QtOptionValue(const std::vector<std::string>& qt,
                                         const std::string& option) {
  std::optional<std::string> value;
  for (std::size_t i = 0; i < qt.size(); ++i) {
    const bool takesValue = Among(kWithValue, std::string_view(qt[i]).substr(1));
    if (takesValue && i + 1 < qt.size() && qt[i] == option) value = qt[i + 1];
    if (takesValue) ++i;  // a value is never an option's name
  }
  return value;
}

}  // namespace orgtree::host
