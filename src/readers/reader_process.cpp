/*
 * Runs a read in a forked child and carries its result back over a pipe as one message: a byte for
 * the outcome, then the encoded lines or an error's text. The parent drains the pipe before it
 * waits for the child, since a child blocked on a full pipe could not exit. The message counts
 * only when the child also exited with status 0; it is then decoded, or raised again as the kind
 * of error the child caught. Encoder and decoder share one layout and must change together.
 */
#include "readers/reader_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "readers/sheet_readers.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree {

namespace {

// A staff list reads in well under a second; a child still busy after this
// is stuck.
constexpr std::chrono::seconds kChildLimit{120};

enum class Outcome : char { kRead = 'R', kFileError = 'F', kEncodingError = 'E' };

// Least significant byte first: 300 goes out as 2C 01 00 00.
void PutInt(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Takes the integer off the front of in; with fewer than four bytes left, in stays as it was.
bool GetInt(std::string_view& in, std::uint32_t& v) {
  if (in.size() < 4) return false;
  v = 0;
  for (int i = 4; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(in[i]);
  in.remove_prefix(4);
  return true;
}

bool GetText(std::string_view& in, std::string& text) {
  std::uint32_t size = 0;
  // The length is checked against the bytes that are left, so a damaged one cannot ask for a huge
  // string.
  if (!GetInt(in, size) || in.size() < size) return false;
  text.assign(in.substr(0, size));
  in.remove_prefix(size);
  return true;
}

void WriteAll(int fd, std::string_view bytes) {
  // A pipe may take fewer bytes than offered; the loop goes on with the rest.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The child: reads, sends the outcome, and ends without running the
// parent's exit handlers. A library's abort ends it with the default action.
[[noreturn]] void RunChild(const std::function<ImportSource()>& read, const std::string& path,
                           int fd) {
  // The child inherits the host's signal handlers; with the default action a crash ends it by
  // signal, which Reap tells from a normal exit.
  for (int s : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(s, SIG_DFL);
  std::string message;
  try {
    message = static_cast<char>(Outcome::kRead) + EncodeImportSource(read());
  } catch (const EncodingError& e) {
    message = static_cast<char>(Outcome::kEncodingError) + std::string(e.what());
  } catch (const FileError& e) {
    message = static_cast<char>(Outcome::kFileError) + std::string(e.what());
  } catch (const std::exception& e) {
    // Other exceptions, such as a std::length_error, become file errors, with the path put before
    // their text.
    message =
        static_cast<char>(Outcome::kFileError) + std::string(SheetFileError(path, e.what()).what());
  }
  WriteAll(fd, message);
  ::_exit(0);
}

// Owns one descriptor, -1 for none, so the exceptions thrown in ReadInChildProcess leave no pipe
// end open.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    // Forgets the number, so a second Close cannot close a descriptor opened since under the same
    // number.
    fd_ = -1;
  }

 private:
  int fd_;
};

// Reads until the child closes its end or the limit passes.
bool ReadUntilClosed(int fd, std::string& out) {
  // One deadline for the whole read: a child that sends a few bytes now and then gains no time by
  // it.
  const auto deadline = std::chrono::steady_clock::now() + kChildLimit;
  char buf[65536];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Must come before poll, which takes a negative timeout as no limit.
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // poll also wakes when the write end closes; read then gives 0, the end of the message.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// Waits for the child, ending it first when it has not finished.
bool Reap(pid_t child, bool finished) {
  if (!finished) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal fails here even when its whole message had arrived.
  return finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ImportSource Received(const std::string& message, const std::string& path) {
  const std::string_view body = std::string_view(message).substr(message.empty() ? 0 : 1);
  ImportSource source;
  if (!message.empty() && message[0] == static_cast<char>(Outcome::kRead) &&
      DecodeImportSource(body, source))
    return source;
  if (!message.empty() && message[0] == static_cast<char>(Outcome::kEncodingError))
    throw EncodingError(std::string(body));
  if (!message.empty() && message[0] == static_cast<char>(Outcome::kFileError))
    throw FileError(std::string(body));
  // Reached by an empty message, an unknown first byte, or lines that do not decode.
  throw SheetFileError(path, "the reader stopped");
}

}  // namespace

// One line with the field "ab" and no Unread takes 23 bytes: 1 for the flag, 4 each for the line
// count, line number, field count, field length and Unread count, and 2 of text. Format and
// Refused are not sent.
std::string EncodeImportSource(const ImportSource& source) {
  std::string out(1, source.FromSheet ? '1' : '0');
  PutInt(out, static_cast<std::uint32_t>(source.Lines.size()));
  for (const ImportLine& line : source.Lines) {
    PutInt(out, static_cast<std::uint32_t>(line.LineNumber));
    PutInt(out, static_cast<std::uint32_t>(line.Fields.size()));
    for (const std::string& field : line.Fields) {
      PutInt(out, static_cast<std::uint32_t>(field.size()));
      out += field;
    }
    PutInt(out, static_cast<std::uint32_t>(line.Unread.size()));
    for (int column : line.Unread) PutInt(out, static_cast<std::uint32_t>(column));
  }
  return out;
}

// On false, source may hold the lines decoded so far.
bool DecodeImportSource(std::string_view in, ImportSource& source) {
  if (in.empty()) return false;
  source = ImportSource{in[0] == '1', {}};
  in.remove_prefix(1);
  std::uint32_t lines = 0;
  if (!GetInt(in, lines)) return false;
  for (std::uint32_t i = 0; i < lines; ++i) {
    std::uint32_t number = 0, fields = 0;
    // A field takes at least four bytes for its length, so a count above the bytes left is
    // damaged; it is refused before the vector is made.
    if (!GetInt(in, number) || !GetInt(in, fields) || fields > in.size()) return false;
    ImportLine line{static_cast<int>(number), std::vector<std::string>(fields)};
    for (std::string& field : line.Fields)
      if (!GetText(in, field)) return false;
    std::uint32_t unread = 0;
    if (!GetInt(in, unread) || unread > fields) return false;
    for (std::uint32_t u = 0; u < unread; ++u) {
      std::uint32_t column = 0;
      // Unread holds indexes into Fields, counted from 0.
      if (!GetInt(in, column) || column >= fields) return false;
      line.Unread.push_back(static_cast<int>(column));
    }
    source.Lines.push_back(std::move(line));
  }
  return in.empty();
}

ImportSource ReadInChildProcess(const std::function<ImportSource()>& read,
                                const std::string& path) {
  int ends[2];
  // O_CLOEXEC keeps the ends out of programs the host starts; a write end held there would delay
  // the end of file the parent waits for.
  if (::pipe2(ends, O_CLOEXEC) != 0) throw SheetFileError(path, "pipe failed");
  Fd from_child(ends[0]), to_parent(ends[1]);
  const pid_t child = ::fork();
  if (child < 0) throw SheetFileError(path, "fork failed");
  if (child == 0) {
    from_child.Close();
    RunChild(read, path, to_parent.Get());
  }
  // While the parent holds a write end, read never reports the end of file, and the wait would
  // last until kChildLimit.
  to_parent.Close();
  std::string message;
  const bool finished = ReadUntilClosed(from_child.Get(), message);
  if (!Reap(child, finished)) throw SheetFileError(path, "the reader stopped");
  return Received(message, path);
}

}  // namespace orgtree
