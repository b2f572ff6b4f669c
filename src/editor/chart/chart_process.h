#pragma once
// A chart laid out and written in a child process, so that a window stays
// responsive through a long layout and the user can stop it at any moment:
// Graphviz has no way to stop a layout, a process can be ended.
#include <sys/types.h>

#include <string>

#include "editor/chart/chart_render.h"

namespace orgtree {

class ChartProcess {
 public:
  // Starts the child (raises ChartError when it cannot).
  ChartProcess(const ChartModel& chart, ChartFormat format);
  // Ends a child still at work and waits for it.
  ~ChartProcess();
  ChartProcess(const ChartProcess&) = delete;
  ChartProcess& operator=(const ChartProcess&) = delete;

  // Readable whenever ReadSome has something to take; -1 once finished.
  int Fd() const { return fd_; }
  pid_t Pid() const { return child_; }
  // Takes what the child has written without waiting; true once it has
  // closed its end and been waited for.
  bool ReadSome();
  bool Finished() const { return child_ < 0; }
  // Blocks until the child is done.
  void Wait();
  // After Finished: the file's bytes; raises ChartError with the child's
  // reason, or when it died or was cancelled.
  std::string Result() const;
  // Ends the child at once; Result then raises.
  void Cancel();

 private:
  void Reap(bool kill);

  pid_t child_ = -1;
  int fd_ = -1;
  std::string received_;
  bool exitedWell_ = false;
};

}  // namespace orgtree
