/*
 * Runs a program on a pseudo-terminal and plays the person typing at it. RunOnTerminal forks; the
 * child becomes the program in ExecChild, while the parent alternates between ReadSome, which
 * collects output, and Answer, which reacts once the next prompt has appeared. One deadline covers
 * this exchange, and WaitFor reaps the child and decodes how it ended.
 */
#include "common/terminal_process.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace orgtree::testing {

namespace {

// The master side of the terminal, closed with the object.
class Master {
 public:
  explicit Master(int fd) : fd_(fd) {}
  ~Master() { close(fd_); }
  // A copy would close the same descriptor twice.
  Master(const Master&) = delete;
  Master& operator=(const Master&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// Runs in the forked child, so these environment changes do not reach the test process. A name
// without a value is removed from the environment.
[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const EnvChanges& env) {
  for (const auto& [name, value] : env) {
    value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  // execv returns only on failure. _exit skips the exit handlers and stdio buffers copied from the
  // test process; the caller sees ExitCode 127.
  _exit(127);
}

// Reads what is there within the time left; false at the end of output.
bool ReadSome(int fd, std::string& out, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  // A timeout or an interrupted poll counts as still open; the caller's loop then checks its
  // deadline.
  if (poll(&p, 1, timeoutMs) <= 0) return true;
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) return errno == EINTR;  // EIO once the child has closed its side
  out.append(buffer, static_cast<std::size_t>(n));
  return true;
}

// An exit with code 3 gives 3 and signal 0; a death by SIGKILL gives -1 and signal 9.
int WaitFor(pid_t pid, int* signal = nullptr) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (signal) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Types the answer, or sends its signal; false when the terminal is gone.
bool Answer(int fd, pid_t pid, const TypedAnswer& answer) {
  if (answer.AtPrompt) answer.AtPrompt(pid);
  if (answer.Signal != 0) return kill(pid, answer.Signal) == 0;
  const std::string text = answer.Line + (answer.LineEnd ? "\n" : "");
  return write(fd, text.data(), text.size()) >= 0;
}

}  // namespace

ProcessResult RunOnTerminal(const std::vector<std::string>& argv, const EnvChanges& env,
                            const std::vector<TypedAnswer>& answers, int timeoutSeconds,
                            TerminalEnd* end) {
  int fd = -1;
  const pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid == 0) ExecChild(argv, env);
  Master master(fd);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  ProcessResult result;
  std::size_t next = 0, searchFrom = 0;
  bool open = true;
  while (open) {
    // Each read gets only what remains of the total: after 12 of 30 seconds, poll waits at most
    // 18000 ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      // Reaps the killed child so that no zombie stays behind. On this path end is left untouched.
      WaitFor(pid);
      return result;
    }
    open = ReadSome(master.Fd(), result.Out, static_cast<int>(left.count()));
    if (next < answers.size()) {
      // Searching the collected output, not just the last read, finds a prompt that arrived in two
      // pieces. If "Password: " is found at 0, searchFrom becomes 10, so a second answer with the
      // same prompt needs a later occurrence.
      const std::size_t at = result.Out.find(answers[next].Prompt, searchFrom);
      if (at != std::string::npos) {
        if (!Answer(master.Fd(), pid, answers[next])) break;
        searchFrom = at + answers[next].Prompt.size();
        ++next;
      }
    }
  }
  int signal = 0;
  result.ExitCode = WaitFor(pid, &signal);
  if (end) {
    // The master side reads the settings the program left on the terminal.
    termios settings{};
    // Read after the child has ended, so the settings are final, and while master still holds the
    // descriptor open.
    end->Echo = tcgetattr(master.Fd(), &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    end->Signal = signal;
  }
  return result;
}

}  // namespace orgtree::testing
