/*
 * Builds trace lines and hands them to the output callback held in one shared settings object.
 * Each tracing function checks On before formatting, so disabled tracing costs little. Messages,
 * actions and exceptions start with a stamp of local time, Id1 and Id2, while SQL text goes out
 * without one.
 */
#include "data/trace.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace orgtree {

// Created on the first call and shared; callers change the settings through the returned
// reference.
TraceSettings& Trace() {
  static TraceSettings settings;
  return settings;
}

namespace {

// Emit calls Output unchecked, so it must be set as well as Enabled.
bool On() { return Trace().Enabled && Trace().Output; }

std::string Stamp() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d.%d ", tm.tm_mday, tm.tm_mon + 1,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return buf + Trace().Id1 + " " + Trace().Id2 + "-" + " : ";
}

void Emit(const std::string& line) { Trace().Output(line); }

const char* const kActions[] = {
    " Unknown Action",    " Enter In", " Exit",    " Finish Successfully",
    " Finish with error", " Created",  " Destroed"};

}  // namespace

void TraceMsg(const std::string& msg) {
  if (On()) Emit(Stamp() + msg);
}

void TraceNamed(const std::string& name, const std::string& text) {
  if (On()) Emit(Stamp() + name + " : " + text);
}

void TraceException(const std::string& where, const std::exception& e) {
  if (On()) Emit(Stamp() + where + " exception : " + e.what());
}

void TraceAction(const std::string& msg, int action) {
  if (!On()) return;
  // Entry 0 covers codes outside the table, so 9 prints " Unknown Action".
  if (action < 0 || action > 6) action = 0;
  Emit(Stamp() + msg + " : " + kActions[action]);
}

void TraceSQL(const std::string& sql, const Params* params) {
  if (!On()) return;
  std::string text = "SQL > " + sql + "\nPrms :";
  // params may be null, which leaves the list after "Prms :" empty.
  if (params) {
    for (const Param& p : *params) {
      char head[64];
      std::snprintf(head, sizeof head, "[%s:%s] : ", DataTypeName(p.Type),
                    DirectionName(p.Direction));
      text +=
          "\n" + std::string(head) + p.Name + " = " + (p.IsBlob() ? "<blob>" : p.Val.AsString());
    }
  }
  Emit(text);
}

}  // namespace orgtree
