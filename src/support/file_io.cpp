#include "support/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/i18n.h"
#include "support/text.h"

namespace orgtree {

namespace {

std::string PathText(const std::string& path) {
  try {
    return Utf8ToWin1251(path);
  } catch (const EncodingError&) {
    return path;
  }
}

// The system's text is taken as UTF-8; if it does not convert, its raw bytes are still better than
// no reason.
std::string Reason(int error) {
  try {
    return Utf8ToWin1251(std::strerror(error));
  } catch (const EncodingError&) {
    return std::strerror(error);
  }
}

FileError ErrorOf(const std::string& path, int error) {
  return FileError(PathText(path) + ": " + Reason(error));
}

// The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
mode_t CreationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The file a path names after its symbolic links (their own targets, relative
// to the link's folder, followed in turn); the path itself when it is no
// link. The file need not exist.
std::string ThroughLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = readlink(current.c_str(), target.data(), PATH_MAX);
    if (n < 0) return current;  // no link (or nothing there): this is the file
    std::string next(target.data(), static_cast<std::size_t>(n));
    const std::size_t slash = current.rfind('/');
    if (next.front() != '/' && slash != std::string::npos)
      next = current.substr(0, slash + 1) + next;
    current = next;
  }
  throw ErrorOf(path, ELOOP);
}

// A write beyond the file-size limit ends the process with SIGXFSZ unless it
// is ignored; ignored, the write fails with EFBIG and the writer says so. A
// handler the host installed stays.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGXFSZ, nullptr, &previous_) == 0 && previous_.sa_handler == SIG_DFL)
      changed_ = sigaction(SIGXFSZ, &ignore, nullptr) == 0;
  }
  ~FileSizeSignalIgnored() {
    if (changed_) sigaction(SIGXFSZ, &previous_, nullptr);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction previous_ {};
  bool changed_ = false;
};

// Whether path names something that exists and is no regular file: a
// replacement beside it is impossible (a pipe, a terminal, /dev/stdout).
bool IsSpecialFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  if (path_ == kStandardOutput || IsSpecialFile(path_)) {
    OpenDirect();
  } else {
    OpenTemporary(ThroughLinks(path_));
  }
}

void ReplacingFile::OpenDirect() {
  fd_ = path_ == kStandardOutput ? fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                                 : open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd_ < 0) throw ErrorOf(path_, errno);
}

// The temporary file's name is short, so that a target of the longest name a
// folder allows can still be replaced.
void ReplacingFile::OpenTemporary(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string pattern = folder + ".orgtree-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = mkstemp(name.data());
  if (fd_ < 0) throw ErrorOf(path_, errno);
  temp_ = name.data();
  target_ = target;
  // A file written over keeps its mode (and its group, where the owner may
  // give it); a new one is made as an ordinary new file, not mkstemp's 0600.
  struct stat existing {};
  if (stat(target_.c_str(), &existing) == 0) {
    if (fchown(fd_, static_cast<uid_t>(-1), existing.st_gid) != 0) {
      // Not a group of ours: the file gets the writer's group.
    }
    fchmod(fd_, existing.st_mode & 07777);
  } else {
    fchmod(fd_, CreationMode());
  }
}

ReplacingFile::~ReplacingFile() {
  CloseQuietly();
  if (!temp_.empty()) unlink(temp_.c_str());
}

void ReplacingFile::CloseQuietly() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void ReplacingFile::Fail(const std::string& path) {
  // Saved first, because close may overwrite errno.
  const int error = errno;
  CloseQuietly();
  throw ErrorOf(path, error);
}

void ReplacingFile::Write(std::string_view bytes) {
  const FileSizeSignalIgnored fileSizeLimit;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(path_);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ReplacingFile::Commit() {
  // A pipe or a terminal cannot be synced; what it took is written.
  if (!temp_.empty() && fsync(fd_) != 0) Fail(path_);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) Fail(path_);
  if (temp_.empty()) return;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) Fail(path_);
  temp_.clear();
}

bool IsStandardOutput(const std::string& path) {
  if (path == kStandardOutput) return true;
  struct stat target {
  }, out{};
  return stat(path.c_str(), &target) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
         target.st_dev == out.st_dev && target.st_ino == out.st_ino;
}

void WriteWholeFile(const std::string& path, std::string_view contents) {
  ReplacingFile file(path);
  file.Write(contents);
  file.Commit();
}

FileReader::FileReader(const std::string& path)
    : path_(path), fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) throw ErrorOf(path, errno);
}

FileReader::~FileReader() { close(fd_); }

std::size_t FileReader::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd_, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw ErrorOf(path_, errno);
  }
}

namespace {

// Reads what is left of fd, which it closes.
std::string ReadAll(int fd, const std::string& path, std::size_t expected) {
  std::string contents;
  contents.reserve(expected);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      throw ErrorOf(path, error);
    }
    if (n == 0) break;
    contents.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return contents;
}

}  // namespace

FileError FileFault(const std::string& path, const std::string& reason) {
  return FileError(PathText(path) + ": " + reason);
}

std::string ReadWholeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ErrorOf(path, errno);
  return ReadAll(fd, path, 0);
}

std::string ReadRegularFile(const std::string& path, std::uintmax_t maxBytes) {
  // Without blocking: opening a pipe would wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw ErrorOf(path, errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    throw ErrorOf(path, error);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    throw FileFault(path, Tr("не е обикновен файл"));
  }
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
    close(fd);
    throw FileFault(
        path, TrArgs("файлът е по-голям от допустимите %1 байта", {std::to_string(maxBytes)}));
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return ReadAll(fd, path, static_cast<std::size_t>(st.st_size));
}

}  // namespace orgtree
