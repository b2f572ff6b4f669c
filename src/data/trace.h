#pragma once
#include <exception>
#include <functional>
#include <string>

#include "data/params.h"

namespace orgtree {

// The manager's trace facility: off unless switched on, silent without an
// output routine. Every call returns at once while it is off.
struct TraceSettings {
  bool Enabled = false;
  std::function<void(const std::string&)> Output;
  std::string Id1, Id2;  // the two identification texts of the stamp
};
TraceSettings& Trace();

enum TraceActionKind { taUnknown, taEnter, taExit, taSuccess, taError, taCreated, taDestroyed };

void TraceMsg(const std::string& msg);
void TraceNamed(const std::string& name, const std::string& text);
void TraceException(const std::string& where, const std::exception& e);
void TraceAction(const std::string& msg, int action);
void TraceSQL(const std::string& sql, const Params* params);

}  // namespace orgtree
