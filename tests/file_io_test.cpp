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

std::size_t EntriesIn(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

// Lowers the largest file this process may write, as a full disk would stop it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);  // get EFBIG instead of the signal
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit old_{};
  void (*previous_)(int) = nullptr;
};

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
      ADD_FAILURE() << c.path;
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(fs::is_directory(dir.Path()));
  EXPECT_THROW(ReadWholeFile(dir.File("absent.igt")), FileError);
}

}  // namespace
}  // namespace orgtree
