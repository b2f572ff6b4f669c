#include "support/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

}  // namespace

// The temporary file's name is short, so that a target of the longest name a
// folder allows can still be replaced.
ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  const std::size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string pattern = folder + ".orgtree-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = mkstemp(name.data());
  if (fd_ < 0) throw ErrorOf(path_, errno);
  temp_ = name.data();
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
  if (fsync(fd_) != 0) Fail(path_);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) Fail(path_);
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) Fail(path_);
  temp_.clear();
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
