#include "bench_common.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "data/query.h"
#include "schema/schema.h"

namespace orgtree::bench {

namespace {
std::vector<std::pair<const char*, BenchFn>>& Registry() {
  static std::vector<std::pair<const char*, BenchFn>> items;
  return items;
}
}  // namespace

BenchRegistration::BenchRegistration(const char* name, BenchFn fn) {
  Registry().emplace_back(name, fn);
}

void BenchReport::Ratio(const std::string& name, double ours, double baseline) {
  std::printf("%s: ratio %.3f (ours %.3f s, baseline %.3f s)\n", name.c_str(), ours / baseline,
              ours, baseline);
  std::fflush(stdout);
}

void BenchReport::Memory(const std::string& name, std::size_t bytes) {
  std::printf("%s: %.1f MiB (%zu bytes)\n", name.c_str(), bytes / 1048576.0, bytes);
  std::fflush(stdout);
}

void BenchReport::Note(const std::string& line) {
  std::printf("  %s\n", line.c_str());
  std::fflush(stdout);
}

double Seconds(const std::function<void()>& fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Compare(BenchReport& report, const std::string& name, int rounds,
             const std::function<void()>& prepare, const std::function<void()>& ours,
             const std::function<void()>& baseline) {
  double bestOurs = std::numeric_limits<double>::max();
  double bestBase = bestOurs;
  // The order alternates too, so neither side always runs after the other.
  for (int r = 0; r < rounds; ++r) {
    bool oursFirst = r % 2 == 1;
    for (int side = 0; side < 2; ++side) {
      bool runOurs = (side == 0) == oursFirst;
      if (prepare) prepare();
      double t = Seconds(runOurs ? ours : baseline);
      (runOurs ? bestOurs : bestBase) = std::min(runOurs ? bestOurs : bestBase, t);
    }
  }
  report.Ratio(name, bestOurs, bestBase);
}

ScratchDatabase::ScratchDatabase() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orgtree-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  path_ = dir_ + "/bench.fdb";
  CreateOrgDatabase(path_);
}

ScratchDatabase::~ScratchDatabase() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void ScratchDatabase::Connect(Database& db) const { db.Attach(path_, "SYSDBA", ""); }

std::size_t ResidentBytes() {
  std::ifstream in("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void ClearIgroup(Database& db) {
  Query q(db);
  q.SetSQL("delete from IGROUP");
  q.ExecSQL();
  q.SetSQL("select count(*) from IGROUP");
  q.Open();
}

}  // namespace orgtree::bench

int main(int argc, char** argv) {
  std::string only = argc > 1 ? argv[1] : "";
  orgtree::bench::BenchReport report;
  for (auto& [name, fn] : orgtree::bench::Registry()) {
    if (!only.empty() && std::string(name).find(only) == std::string::npos) continue;
    fn(report);
  }
  return 0;
}
