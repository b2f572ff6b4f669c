#pragma once
// Whole-file reads and writes with the system's own reason on failure.
#include <cstddef>
#include <cstdint>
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
// file is removed when the object goes without a commit. A symbolic link at
// path is written through: the file it names is replaced, the link stays. A
// file written over keeps its mode; a new one follows the umask. A write
// beyond the file-size limit (ulimit -f) fails with the system's reason
// instead of ending the process.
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

// Reads a file piece by piece, for files that need not fit in memory.
class FileReader {
 public:
  explicit FileReader(const std::string& path);  // raises FileError
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Up to size bytes into buffer; 0 at the end. Raises FileError.
  std::size_t Read(char* buffer, std::size_t size);

 private:
  std::string path_;
  int fd_ = -1;
};

// The error of a file that was read but does not hold what it should:
// "<path>: <reason>", reason in Windows-1251.
FileError FileFault(const std::string& path, const std::string& reason);

void WriteWholeFile(const std::string& path, std::string_view contents);
std::string ReadWholeFile(const std::string& path);  // raises FileError
// The same for a file that must be a regular one of at most maxBytes: a
// device, a pipe or a folder (/dev/zero would be read until memory runs out),
// or a larger file, is refused before anything is read (FileError).
std::string ReadRegularFile(const std::string& path, std::uintmax_t maxBytes);

}  // namespace orgtree
