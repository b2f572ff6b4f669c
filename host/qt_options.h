#pragma once
// The options QApplication takes itself (-style, -platform, -reverse, ...),
// told apart from the program's own before the program's parser sees them.
#include <optional>
#include <string>
#include <vector>

namespace orgtree::host {

struct SplitCommandLine {
  std::vector<std::string> Qt;    // Qt's options with their values, in order, as Qt spells them
  std::vector<std::string> Rest;  // the program's name and its own arguments
};

// Splits argv into Qt's options and the rest. Qt's options are taken with one
// or two dashes; a value follows as the next argument or after '=', and is
// handed to Qt as the next argument. Everything after "--" is the program's.
SplitCommandLine SplitQtOptions(int argc, const char* const* argv);

// The value of the last of Qt's options named option ("-platform"); none
// without one.
std::optional<std::string> QtOptionValue(const std::vector<std::string>& qt,
                                         const std::string& option);

}  // namespace orgtree::host
