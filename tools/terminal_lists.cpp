/*
 * Sends the lists' log lines, converted by ForTerminal, to standard error through Complain.
 */
#include "terminal_lists.h"

#include "terminal.h"

namespace orgtree::admin {

void TerminalFeedback::Log(const std::string& line) { Complain(ForTerminal(line)); }

}  // namespace orgtree::admin
