// Whole-file writes: a failure at any point leaves the earlier file as it was
// and no temporary file behind.
#include "support/file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <string>

#include "common/temp_dir.h"

namespace orgtree {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Counts only the direct entries of dir, so a temporary file left beside the target shows as a
// count above 1.
std::size_t EntriesIn(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

// Lowers the largest file this process may write, as a full disk would stop it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The old limits are read first because lower is a copy of them: only the soft limit changes,
    // and keeping the hard limit lets the destructor raise the soft one again without privileges.
    getrlimit(RLIMIT_FSIZE, &old_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);  // get EFBIG instead of the signal
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    // The limit goes back up before the old handler returns, so SIGXFSZ stays ignored for as long
    // as the low limit applies.
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit old_{};
  void (*previous_)(int) = nullptr;
};

// A file that must be a regular one of bounded size: a device, a pipe with
// no writer or a folder is refused at once, without reading or waiting.
TEST(ReadRegularFile, RefusesWhatIsNoRegularFileOrTooLarge) {
  TempDir dir;
  const std::string file = dir.File("ten.bin");
  WriteWholeFile(file, std::string(10, 'x'));
  EXPECT_EQ(ReadRegularFile(file, 10), std::string(10, 'x'));
  EXPECT_THROW(ReadRegularFile(file, 9), FileError);
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo, dir.Path().string()}) {
    SCOPED_TRACE(path);
    try {
      ReadRegularFile(path, 1 << 20);
      ADD_FAILURE() << "read";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

TEST(ReplacingFile, WritesAndReplacesWhole) {
  TempDir dir;
  const std::string path = dir.File("tree.igt");
  WriteWholeFile(path, "first");
  WriteWholeFile(path, std::string(300000, 'x'));
  EXPECT_EQ(ReadWholeFile(path), std::string(300000, 'x'));
  WriteWholeFile(path, "");
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(ReplacingFile, ReplacesAFileOfTheLongestName) {
  TempDir dir;
  // 251 + 4 characters make 255, the longest file name common Linux file systems take; a temporary
  // name formed by lengthening this one would be refused.
  const std::string path = dir.File(std::string(251, 'e') + ".igt");
  WriteWholeFile(path, "earlier");
  WriteWholeFile(path, "later");
  EXPECT_EQ(ReadWholeFile(path), "later");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(ReplacingFile, AFailedWriteKeepsTheEarlierFile) {
  TempDir dir;
  const std::string path = dir.File("tree.igt");
  WriteWholeFile(path, "earlier snapshot");
  {
    // 100000 bytes against a limit of 4096 make the write fail part way rather than at opening.
    // The limit ends with the block.
    FileSizeLimit limit(4096);
    EXPECT_THROW(WriteWholeFile(path, std::string(100000, 'x')), FileError);
  }
  EXPECT_EQ(ReadWholeFile(path), "earlier snapshot");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(ReplacingFile, WithoutCommitNothingChanges) {
  TempDir dir;
  const std::string path = dir.File("tree.igt");
  WriteWholeFile(path, "kept");
  {
    // The block destroys file without a commit, which must drop the half-written text.
    ReplacingFile file(path);
    file.Write("half of a new snapshot");
  }
  EXPECT_EQ(ReadWholeFile(path), "kept");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

// The fault: a link was replaced by a regular file, so the file it named
// kept its old contents.
TEST(ReplacingFile, ALinkIsFollowedAndStays) {
  TempDir dir;
  fs::create_directories(dir.Path() / "real");
  WriteWholeFile(dir.File("real/tree.igt"), "old");
  fs::create_symlink("real/tree.igt", dir.Path() / "tree.igt");
  WriteWholeFile(dir.File("tree.igt"), "new");
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "tree.igt"));
  EXPECT_EQ(ReadWholeFile(dir.File("real/tree.igt")), "new");
  EXPECT_EQ(EntriesIn(dir.Path() / "real"), 1u);
}

// A named pipe cannot be replaced: its reader gets the bytes, and nothing is
// left beside it.
TEST(ReplacingFile, APipeIsWrittenDirectly) {
  TempDir dir;
  const std::string fifo = dir.File("out");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::future<std::string> read =
      std::async(std::launch::async, [&] { return ReadWholeFile(fifo); });
  WriteWholeFile(fifo, "through the pipe");
  EXPECT_EQ(read.get(), "through the pipe");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  EXPECT_FALSE(IsStandardOutput(fifo));
  EXPECT_TRUE(IsStandardOutput(kStandardOutput));
}

TEST(ReplacingFile, ErrorsNameTheFileAndTheReason) {
  TempDir dir;
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {dir.File("missing/tree.igt"), "No such file"},
      {dir.Path().string(), "directory"},  // a folder stands where the file would go
  };
  for (const Case& c : cases) {
    try {
      WriteWholeFile(c.path, "x");
      // Reached only if the write did not throw.
      ADD_FAILURE() << c.path;
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(fs::is_directory(dir.Path()));
  EXPECT_THROW(ReadWholeFile(dir.File("absent.igt")), FileError);
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// The fault: writing over a file replaced it by a new one of the default
// mode, so a 0600 hierarchy file became 0644.
TEST(ReplacingFile, AFileWrittenOverKeepsItsMode) {
  TempDir dir;
  const std::string path = dir.File("tree.igt");
  for (mode_t mode : {0600, 0640, 0444, 0755}) {
    SCOPED_TRACE(mode);
    WriteWholeFile(path, "earlier");
    chmod(path.c_str(), mode);
    WriteWholeFile(path, "later");
    EXPECT_EQ(ModeOf(path), mode);
    EXPECT_EQ(ReadWholeFile(path), "later");
  }
}

TEST(ReplacingFile, ANewFileFollowsTheUmask) {
  TempDir dir;
  struct Case {
    mode_t mask, mode;
  } cases[] = {{022, 0644}, {077, 0600}, {027, 0640}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    const mode_t previous = umask(c.mask);
    const std::string path = dir.File("new-" + std::to_string(c.mask) + ".txt");
    WriteWholeFile(path, "x");
    umask(previous);
    EXPECT_EQ(ModeOf(path), c.mode);
  }
}

// The fault: a symbolic link at the target was replaced by a regular file;
// the file it named kept the old contents.
TEST(ReplacingFile, ASymbolicLinkIsWrittenThroughAndStays) {
  TempDir dir;
  fs::create_directories(dir.Path() / "real");
  const std::string target = dir.File("real/tree.igt");
  WriteWholeFile(target, "earlier");
  chmod(target.c_str(), 0600);
  struct Case {
    const char* what;
    std::string link;
    std::string pointsTo;
  } cases[] = {
      {"absolute", dir.File("absolute.igt"), target},
      {"relative", dir.File("relative.igt"), "real/tree.igt"},
      {"link to a link", dir.File("chained.igt"), "absolute.igt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_symlink(c.pointsTo, c.link);
    WriteWholeFile(c.link, std::string("through ") + c.what);
    EXPECT_TRUE(fs::is_symlink(c.link));
    EXPECT_EQ(ReadWholeFile(target), std::string("through ") + c.what);
    EXPECT_EQ(ModeOf(target), 0600u);
  }
  // A link to a file not yet there makes that file.
  const std::string dangling = dir.File("dangling.igt");
  fs::create_symlink("real/new.igt", dangling);
  WriteWholeFile(dangling, "new");
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(ReadWholeFile(dir.File("real/new.igt")), "new");
  EXPECT_EQ(EntriesIn(dir.Path() / "real"), 2u);
  // A loop of links is an error, and writes nothing.
  fs::create_symlink("loop-b", dir.File("loop-a"));
  fs::create_symlink("loop-a", dir.File("loop-b"));
  EXPECT_THROW(WriteWholeFile(dir.File("loop-a"), "x"), FileError);
}

// The fault: beyond the file-size limit the write ended the process with
// SIGXFSZ, and the temporary file stayed beside the target.
TEST(ReplacingFile, TheFileSizeLimitIsAnErrorNotTheEnd) {
  TempDir dir;
  const std::string path = dir.File("tree.igt");
  WriteWholeFile(path, "earlier snapshot");
  ASSERT_EQ(std::signal(SIGXFSZ, SIG_DFL), SIG_DFL);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit lower = old;
  lower.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &lower);
  std::string error;
  try {
    WriteWholeFile(path, std::string(100000, 'x'));
  } catch (const FileError& e) {
    error = e.what();
  }
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_EQ(ReadWholeFile(path), "earlier snapshot");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  EXPECT_EQ(std::signal(SIGXFSZ, SIG_DFL), SIG_DFL) << "the default is back";
}

}  // namespace
}  // namespace orgtree
