/*
 * Runs RenderChart in a forked child and carries its outcome back over a pipe, as one mark byte
 * followed by the file's bytes or the error text. The parent gathers those bytes through ReadSome,
 * which reads without blocking, or through Wait, which sleeps in poll between reads. End of file,
 * Cancel and the destructor all lead to Reap, which collects the child, closes the pipe and sets
 * child_ to -1; Result has an outcome to give only after that.
 */
#include "editor/chart/chart_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orgtree {

namespace {

constexpr char kDone = '1';
constexpr char kFailed = '0';

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The child: lays out, writes the outcome and ends without running the
// parent's exit handlers.
[[noreturn]] void RunChild(const ChartModel& chart, ChartFormat format, int fd) {
  std::string message;
  try {
    message = kDone + RenderChart(chart, format);
  } catch (const std::exception& e) {
    message = kFailed + std::string(e.what());
  }
  WriteAll(fd, message);
  ::_exit(0);
}

}  // namespace

ChartProcess::ChartProcess(const ChartModel& chart, ChartFormat format) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw ChartError(std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) {
    // close may change errno, so the reason fork failed is kept first.
    const int error = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    throw ChartError(std::strerror(error));
  }
  if (child == 0) {
    ::close(ends[0]);
    RunChild(chart, format, ends[1]);
  }
  ::close(ends[1]);
  child_ = child;
  fd_ = ends[0];
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

ChartProcess::~ChartProcess() {
  if (!Finished()) Reap(true);
}

bool ChartProcess::ReadSome() {
  if (Finished()) return true;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      received_.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    Reap(false);  // the end closed, or it cannot be read any more
    return true;
  }
}

void ChartProcess::Wait() {
  while (!ReadSome()) {
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, -1);
  }
}

void ChartProcess::Cancel() {
  if (!Finished()) Reap(true);
  received_.clear();
}

void ChartProcess::Reap(bool kill) {
  // Without the signal, waitpid below would last as long as the layout does.
  if (kill) ::kill(child_, SIGKILL);
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended on request does not count as well exited, even if it had already finished, so
  // Result raises after Cancel.
  exitedWell_ = !kill && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  ::close(fd_);
  fd_ = -1;
  child_ = -1;
}

std::string ChartProcess::Result() const {
  if (!exitedWell_ || received_.empty()) throw ChartError("the layout stopped");
  // '1' and then the file's bytes is a success; '0' and then text is the reason RenderChart gave.
  if (received_[0] != kDone) throw ChartError(received_.substr(1));
  return received_.substr(1);
}

}  // namespace orgtree
