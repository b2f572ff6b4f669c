#pragma once
// What the editor's commands tell the window when they run from the command
// line: the lists' log goes to standard error. The tool's lists show the tab
// by name (every active user) with the default options.
#include <string>

#include "editor/core/editor_lists.h"

namespace orgtree::admin {

// The log on standard error; the tool reports the rest itself.
class TerminalFeedback final : public ListsFeedback {
 public:
  void Log(const std::string& line) override;
  void Status(const std::string&) override {}
  void ProcessEvents() override {}
};

}  // namespace orgtree::admin
