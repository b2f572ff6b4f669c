// What the dynamic linker sees in the built binaries, read from the ELF
// files themselves: only the three entry points leave the module, so that
// nothing of the statically linked libraries can clash with a host's own
// copies; and no binary takes libraries from the current folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/elf_reader.h"
#include "common/temp_dir.h"

namespace orgtree::testing {
namespace {

namespace fs = std::filesystem;

TEST(ModuleExportsTest, OnlyTheThreeEntryPointsAreDefined) {
  const auto names = DefinedDynamicSymbols(MODULE_PATH);
  EXPECT_EQ(names, (std::set<std::string>{"FreeDLL", "InitDLL", "SetNewUser"}));
}

TEST(ModuleExportsTest, TheLoginLibraryDefinesItsFourProcedures) {
  // The same reader on the other library that hides its internals.
  const auto names = DefinedDynamicSymbols(LOGIN_LIBRARY_PATH);
  EXPECT_EQ(names, (std::set<std::string>{"ExternalLogin", "GetAppUsersList", "GetUserRights",
                                          "SetClientNames"}));
}

// The ELF files directly inside each folder.
std::vector<fs::path> ElfFilesIn(const std::vector<fs::path>& folders) {
  std::vector<fs::path> files;
  for (const fs::path& folder : folders)
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file() && IsElfFile(entry.path())) files.push_back(entry.path());
  return files;
}

// An element the dynamic linker resolves against the current folder: empty
// (glibc reads it as ".") or relative.
bool FollowsTheCurrentFolder(const std::string& element) {
  return !element.starts_with("/") && !element.starts_with("$ORIGIN") &&
         !element.starts_with("${ORIGIN}");
}

void ExpectNoSearchInTheCurrentFolder(const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    std::string path;
    for (const std::string& element : LibrarySearchPath(file)) path += "[" + element + "]";
    for (const std::string& element : LibrarySearchPath(file))
      EXPECT_FALSE(FollowsTheCurrentFolder(element)) << file << " searches " << path;
  }
}

bool HasFileNamed(const std::vector<fs::path>& files, const std::string& name) {
  for (const fs::path& f : files)
    if (f.filename() == name) return true;
  return false;
}

// Guards against code from the current folder: CMake linked the installed
// targets with a build RUNPATH ending in ":" ("$ORIGIN:"), an empty element
// that the dynamic linker searches as the current folder.
TEST(RunPathTest, NoBuiltBinaryOrLibrarySearchesTheCurrentFolder) {
  const fs::path build = ORGTREE_BINARY_DIR;
  const std::vector<fs::path> files = ElfFilesIn({build / "bin", ORGTREE_LIB_DIR, FAKE_LOGIN_DIR});
  ASSERT_TRUE(HasFileNamed(files, "liborgtree.so"));
  ASSERT_TRUE(HasFileNamed(files, "orgtree"));
  ExpectNoSearchInTheCurrentFolder(files);
}

TEST(RunPathTest, NoInstalledBinaryOrLibrarySearchesTheCurrentFolder) {
  TempDir prefix;
  ProcessResult install = RunProcess(
      {CMAKE_COMMAND, "--install", ORGTREE_BINARY_DIR, "--prefix", prefix.Path().string()});
  ASSERT_EQ(install.ExitCode, 0) << install.Out << install.Err;
  const std::vector<fs::path> files =
      ElfFilesIn({prefix.Path() / "bin", prefix.Path() / "lib/orgtree"});
  ASSERT_TRUE(HasFileNamed(files, "liborgtree.so"));
  ASSERT_TRUE(HasFileNamed(files, "libVekLogin.so"));
  ASSERT_TRUE(HasFileNamed(files, "orgtree"));
  ExpectNoSearchInTheCurrentFolder(files);
  // The installed programs still find the module and the module its login
  // library, beside themselves.
  EXPECT_EQ(LibrarySearchPath(prefix.Path() / "lib/orgtree" / "liborgtree.so"),
            std::vector<std::string>{"$ORIGIN"});
  EXPECT_EQ(LibrarySearchPath(prefix.Path() / "bin" / "orgtree"),
            (std::vector<std::string>{"$ORIGIN/../lib/orgtree", "$ORIGIN/../lib"}));
  // The module is private to the program: nothing in the public folder.
  EXPECT_FALSE(fs::exists(prefix.Path() / "lib" / "liborgtree.so"));
}

// Guards against a planted library being loaded: a host whose current
// folder holds a libVekLogin.so (it would receive the password) or a
// libfbclient.so.2 loads the module from a folder without a login library
// beside it. The planted file is the logging test library: a login library
// taken from there shows in its log, a client library taken from there
// breaks the module's load. Either way the session must find no login
// library at all.
TEST(RunPathTest, ALibraryPlantedInTheHostsCurrentFolderIsNotLoaded) {
  for (const std::string planted : {"libVekLogin.so", "libfbclient.so.2"}) {
    SCOPED_TRACE(planted);
    TempDir moduleDir, hostDir;
    fs::copy_file(MODULE_PATH, moduleDir.Path() / "liborgtree.so");
    fs::copy_file(fs::path(FAKE_LOGIN_DIR) / "libVekLogin.so", hostDir.Path() / planted);
    const std::string log = hostDir.File("planted.log");
    ProcessResult run =
        RunProcess({FOLDER_HOST, hostDir.Path().string(), moduleDir.File("liborgtree.so")},
                   {{"LD_LIBRARY_PATH", std::nullopt},
                    {"FAKE_LOGIN_LOG", log},
                    {"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "init.error=Missing libVekLogin.so.\n") << run.Err;
    EXPECT_FALSE(fs::exists(log)) << "the planted " << planted << " was loaded";
  }
}

}  // namespace
}  // namespace orgtree::testing
