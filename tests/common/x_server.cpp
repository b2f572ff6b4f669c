#include "common/x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace orgtree::testing {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe: " + std::string(strerror(errno)));
  }
  ~Pipe() {
    CloseWrite();
    if (fds_[0] >= 0) close(fds_[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int Read() const { return fds_[0]; }
  int Write() const { return fds_[1]; }
  void CloseWrite() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// What Xvfb writes to its -displayfd once it accepts connections: the
// display number and a line feed. Empty when it ended first.
std::string ReadDisplayNumber(int fd) {
  std::string number;
  char c = 0;
  for (ssize_t n; (n = read(fd, &c, 1)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || c == '\n') break;
    number += c;
  }
  return number;
}

}  // namespace

bool XServer::Available() { return access(kXvfb, X_OK) == 0; }

XServer::XServer(Lifetime lifetime, const std::string& screen) {
  Pipe ready;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's copy of the pipe as fd 3, the only one it keeps.
  posix_spawn_file_actions_adddup2(&actions, ready.Write(), 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Without -noreset the server resets when its last client leaves, and
  // refuses connections for that moment, as a desktop's server never does.
  std::vector<std::string> args{
      kXvfb,       "-displayfd", "3",
      "-nolisten", "tcp",        "-screen",
      "0",         screen,       lifetime == Lifetime::Kept ? "-noreset" : "-terminate"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, kXvfb, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start Xvfb: " + std::string(strerror(rc)));
  pid_ = pid;
  ready.CloseWrite();
  const std::string number = ReadDisplayNumber(ready.Read());
  if (number.empty()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb ended before it took a display");
  }
  display_ = ":" + number;
}

XServer::~XServer() {
  kill(pid_, SIGTERM);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::string DisplayWithoutServer() {
  for (int n = 99; n < 1000; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (!std::filesystem::exists(socket) && !std::filesystem::exists(lock))
      return ":" + std::to_string(n);
  }
  throw std::runtime_error("no free display number");
}

}  // namespace orgtree::testing
