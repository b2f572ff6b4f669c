#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace orgtree {

// Cuts a schema script into its statements, without their terminators.
// Statements end with ";" or, after a "SET TERM x ;" line, with x until the
// terminator is set back. Terminators inside quotes (either kind) and
// comments do not count; comments between statements are dropped, blank
// statements are skipped.
std::vector<std::string> SplitScript(std::string_view script);

}  // namespace orgtree
