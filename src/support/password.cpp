#include "support/password.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "support/i18n.h"
#include "support/terminal.h"
#include "support/text.h"

namespace orgtree {

namespace {

// A first line longer than this is no password.
constexpr std::size_t kMaxPasswordFileBytes = 4096;

struct PasswordSources {
  bool taken = false;
  std::optional<SecretText> environment;
  std::string file;
};

PasswordSources& Sources() {
  static PasswordSources sources;
  return sources;
}

// A system text (a file name, strerror's reason) inside a Windows-1251
// message; left as it is when Windows-1251 cannot hold it.
std::string InMessage(const std::string& text) {
  try {
    return Utf8ToWin1251(text);
  } catch (const EncodingError&) {
    return text;
  }
}

class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd_ >= 0) close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void Unreadable(const std::string& path, int error) {
  throw PasswordFileError(Tr("Файлът с паролата не може да се прочете:") + " " + InMessage(path) +
                          ": " + InMessage(std::strerror(error)));
}

// Reads up to the first line end (or kMaxPasswordFileBytes) from fd.
SecretText FirstLine(int fd, const std::string& path) {
  std::string text(kMaxPasswordFileBytes, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      WipeText(text);
      Unreadable(path, error);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::size_t end = text.find('\n');
  if (end == std::string::npos || end > got) end = got;
  if (end > 0 && text[end - 1] == '\r') --end;
  // Cut in place: the wiped buffer keeps no byte beyond the line.
  explicit_bzero(text.data() + end, text.size() - end);
  text.resize(end);
  return SecretText(std::move(text));
}

}  // namespace

void TakePasswordFromEnvironment() {
  PasswordSources& s = Sources();
  if (s.taken) return;
  s.taken = true;
  SecretText value;
  if (TakeEnvironmentVariable(kPasswordVariable, value)) s.environment = std::move(value);
}

void SetPasswordFile(std::string path) { Sources().file = std::move(path); }

SecretText ReadPasswordFile(const std::string& path) {
  OpenFile file(path);
  if (file.Fd() < 0) Unreadable(path, errno);
  struct stat st {};
  if (fstat(file.Fd(), &st) != 0) Unreadable(path, errno);
  // Checked on the file opened, not on the name, which could change between.
  if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0)
    throw PasswordFileError(
        Tr("Файлът с паролата може да се чете от групата или от всички; оставете го само за "
           "собственика (chmod 600):") +
        " " + InMessage(path));
  return FirstLine(file.Fd(), path);
}

SecretText SessionPassword(const std::string& prompt) {
  PasswordSources& s = Sources();
  TakePasswordFromEnvironment();
  if (!s.file.empty()) return ReadPasswordFile(s.file);
  if (s.environment) {
    SecretText value = std::move(*s.environment);
    s.environment.reset();
    return value;
  }
  std::optional<std::string> line = ReadHiddenLine(prompt);
  return line ? SecretText(std::move(*line)) : SecretText();
}

}  // namespace orgtree
