#include "support/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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

mode_t CreationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Whether path names something that exists and is no regular file: a
// replacement beside it is impossible (a pipe, a terminal, /dev/stdout).
bool IsSpecialFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// The file a symbolic link leads to, so that the link survives the
// replacement; path itself when it is no link or leads nowhere yet.
std::string ReplacedFile(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  if (path_ == kStandardOutput || IsSpecialFile(path_)) {
    OpenDirect();
  } else {
    OpenTemporary(ReplacedFile(path_));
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
  fchmod(fd_, CreationMode());  // as an ordinary new file, not mkstemp's 0600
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
  const int error = errno;
  CloseQuietly();
  throw ErrorOf(path, error);
}

void ReplacingFile::Write(std::string_view bytes) {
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

std::string ReadWholeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ErrorOf(path, errno);
  std::string contents;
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

}  // namespace orgtree
