#pragma once
// Whole-file reads and writes with the system's own reason on failure.
#include <string>
#include <string_view>

#include "support/error.h"

namespace orgtree {

// A file that cannot be read or written; what() is "<path>: <reason>" in
// Windows-1251 (the path as far as Windows-1251 can hold it).
class FileError : public Error {
 public:
  using Error::Error;
};

// The name a command line gives standard output as a file to write.
inline constexpr const char* kStandardOutput = "-";

// Whether writing path writes standard output: kStandardOutput, or a name of
// the file standard output is (/dev/stdout, the file it is redirected to).
bool IsStandardOutput(const std::string& path);

// Writes a file whole or not at all: the bytes go to a temporary file beside
// path, which takes path's place only when Commit has put every byte on disk.
// Until then, and after any failure, path keeps what it held; the temporary
// file is removed when the object goes without a commit. A symbolic link is
// followed: the file it names is replaced, the link stays.
//
// A target that is no regular file (kStandardOutput, a pipe, a terminal,
// /dev/stdout, a device) cannot be replaced: the bytes go straight to it.
class ReplacingFile {
 public:
  explicit ReplacingFile(std::string path);  // raises FileError
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void Write(std::string_view bytes);  // raises FileError
  void Commit();                       // raises FileError

 private:
  [[noreturn]] void Fail(const std::string& path);
  void CloseQuietly() noexcept;
  void OpenTemporary(const std::string& target);
  void OpenDirect();

  std::string path_;
  std::string target_;  // the file the temporary one replaces
  std::string temp_;    // empty when writing straight to path_
  int fd_ = -1;
};

void WriteWholeFile(const std::string& path, std::string_view contents);
std::string ReadWholeFile(const std::string& path);  // raises FileError

}  // namespace orgtree
