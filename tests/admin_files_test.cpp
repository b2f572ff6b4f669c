// The files the programs write, as an administrator meets them: modes kept,
// links written through, databases kept to their owner, and a file-size
// limit that ends no write half-way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/admin_fixture.h"
#include "common/admin_program.h"
#include "common/child_process.h"
#include "common/loopback_server.h"
#include "common/table_rows.h"
#include "common/temp_dir.h"
#include "editor/core/hierarchy_snapshot.h"
#include "hierarchy/hierarchy_file.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TempDir;

const std::string kCreateDb = ORGTREE_BINARY_DIR "/bin/orgtree-create-db";
const std::string kHost = ORGTREE_BINARY_DIR "/bin/orgtree";

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// What the folder holds besides the names given.
std::vector<std::string> Leftovers(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    if (entry.path().filename().string().rfind(".orgtree-", 0) == 0)
      names.push_back(entry.path().filename().string());
  return names;
}

class AdminFiles : public testing::AdminProgramTest {
 protected:
  // A stored tree whose hierarchy file takes several kilobytes.
  void StoreManyNodes() const {
    std::vector<IgtRecord> records{{1, "###", 0, 0, "G", "root", 0}};
    const std::string digits = "#&'()*+,-./0123456789";
    for (int i = 0; i < 300; ++i) {
      std::string key = "####";
      key += digits[i / 20];
      key += digits[i % 20];
      records.push_back({i + 2, key, 0, 0, "V", "group " + std::to_string(i), 1});
    }
    OnDb([&](Database& db) {
      Query q(db);
      ReplaceIgroupRows(q, records);
    });
  }
  ProcessResult Export(const std::string& file) const {
    return testing::RunAdmin({"export", "--database", fresh_.PathName(), file});
  }

  TempDir files_;
};

// The fault: with ulimit -f below the file's size, export died of SIGXFSZ and
// left a .orgtree-XXXXXX temporary beside the target. Through a server: the
// embedded engine's own files would meet the limit first.
TEST_F(AdminFiles, ExportBeyondTheFileSizeLimitSaysWhyAndLeavesNoTemporary) {
  StoreManyNodes();
  testing::LoopbackServer server;
  const std::string file = files_.File("tree.igt");
  ProcessResult r = testing::RunProcess(
      {"/bin/sh", "-c", "ulimit -f 4; exec \"$0\" \"$@\"", testing::kAdminProgram, "export",
       "--database", server.ConnectionString(fresh_.PathName()), file},
      {{"LC_ALL", "C.UTF-8"},
       {"LANGUAGE", std::nullopt},
       {"ORGTREE_PASSWORD", server.SysdbaPassword()}});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;  // -1 when a signal ended it
  EXPECT_NE(r.Err.find("File too large"), std::string::npos) << r.Err;
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(Leftovers(files_), std::vector<std::string>{});
  // Without the limit the same export writes the file.
  ProcessResult whole =
      testing::RunAdmin({"export", "--database", server.ConnectionString(fresh_.PathName()), file},
                        {{"ORGTREE_PASSWORD", server.SysdbaPassword()}});
  EXPECT_EQ(whole.ExitCode, 0) << whole.Err;
  EXPECT_GT(fs::file_size(file), 4u * 1024u);
}

TEST_F(AdminFiles, ExportOverAFileKeepsItsModeAndWritesThroughALink) {
  const std::string file = files_.File("tree.igt");
  WriteWholeFile(file, "earlier");
  chmod(file.c_str(), 0600);
  ProcessResult r = Export(file);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_NE(ReadWholeFile(file), "earlier");

  const std::string link = files_.File("latest.igt");
  fs::create_symlink("tree.igt", link);
  WriteWholeFile(file, "earlier");
  r = Export(link);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_NE(ReadWholeFile(file), "earlier");
  EXPECT_EQ(ModeOf(file), 0600u);
}

// The fault: a new database file was readable by every user of the machine.
TEST(CreatedDatabases, AreReadableByTheirOwnerOnly) {
  TempDir dir;
  const std::string path = dir.File("made.fdb");
  ProcessResult r = testing::RunProcess({kCreateDb, path});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(ModeOf(path), 0600u);

  // The demo database the program makes on first use.
  r = testing::RunProcess({kHost, "demo", "--screenshot", dir.File("shot.png")},
                          {{"XDG_DATA_HOME", dir.File("data")}});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(ModeOf(dir.File("data/orgtree/demo.fdb")), 0600u);
}

// The fault: a name holding an escape sequence reached the administrator's
// terminal raw, from an import file's cell and from the database alike.
TEST_F(AdminFiles, ControlBytesOfNamesArePrintedEscaped) {
  const std::string csi = "\x1b[2J", osc = "\x1b]0;pwned\x07";
  OnDb([&](Database& db) {
    testing::InsertDepartment(db, 10, Utf8ToWin1251("Продажби"));
    testing::InsertUser(db, {100, Utf8ToWin1251("Ана" + osc + "Петрова"), 10});
  });
  ProcessResult missing = testing::RunAdmin({"missing", "--database", fresh_.PathName()});
  EXPECT_EQ(missing.ExitCode, 0) << missing.Err;
  EXPECT_NE(missing.Out.find("Ана\\x1b]0;pwned\\x07Петрова"), std::string::npos) << missing.Out;

  const std::string list = files_.File("staff.csv");
  WriteWholeFile(list, "x;Няма" + csi + "Такъв;;;;Склад;\n");
  ProcessResult import =
      testing::RunAdmin({"import", "--database", fresh_.PathName(), "--dry-run", list});
  // A text list with control bytes is no staff list: refused, naming the byte.
  EXPECT_NE(import.Err.find("0x1B"), std::string::npos) << import.Err;
  for (const ProcessResult* r : {&missing, &import}) {
    EXPECT_EQ(r->Out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r->Err.find('\x1b'), std::string::npos);
    EXPECT_EQ(r->Out.find('\x07'), std::string::npos);
  }
}

}  // namespace
}  // namespace orgtree
