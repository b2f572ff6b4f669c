#pragma once
// Shared pieces of the benchmark program: timing, the report lines, and a
// scratch schema database.
#include <cstddef>
#include <functional>
#include <string>

#include "data/database.h"

namespace orgtree::bench {

// Prints one line per comparison: "NAME: ratio R (ours X s, baseline Y s)".
class BenchReport {
 public:
  void Ratio(const std::string& name, double ours, double baseline);
  void Memory(const std::string& name, std::size_t bytes);
  void Note(const std::string& line);
};

double Seconds(const std::function<void()>& fn);
// Runs the two sides alternately `rounds` times (prepare runs untimed before
// each side) and reports the fastest of each, so passing noise hurts neither.
void Compare(BenchReport& report, const std::string& name, int rounds,
             const std::function<void()>& prepare, const std::function<void()>& ours,
             const std::function<void()>& baseline);

// A schema database in a temporary folder, removed afterwards.
class ScratchDatabase {
 public:
  ScratchDatabase();
  ~ScratchDatabase();
  const std::string& Path() const { return path_; }
  void Connect(Database& db) const;

 private:
  std::string dir_, path_;
};

// Empties IGROUP and lets the engine collect the deleted rows before the
// timed side runs, so neither side pays for the other's garbage.
void ClearIgroup(Database& db);

// Resident memory of the process now, in bytes.
std::size_t ResidentBytes();

using BenchFn = void (*)(BenchReport&);
struct BenchRegistration {
  BenchRegistration(const char* name, BenchFn fn);
};

}  // namespace orgtree::bench

// Registers a benchmark function with the program: ORGTREE_BENCH(Name) { ... }
#define ORGTREE_BENCH(name)                                                     \
  static void name(::orgtree::bench::BenchReport&);                             \
  static ::orgtree::bench::BenchRegistration name##_registration(#name, &name); \
  static void name(::orgtree::bench::BenchReport& report)
