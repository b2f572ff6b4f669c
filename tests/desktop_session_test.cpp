// The orgtree program on a desktop: a real X server with a window manager,
// the window driven by real key and mouse events (xdotool), as a user works.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/desktop_fixture.h"
#include "common/temp_dir.h"

namespace orgtree {
namespace {

namespace fs = std::filesystem;
using testing::EnvChanges;
using testing::RunningProcess;
using testing::RunProcess;
using testing::TempDir;

const std::string kBuild = ORGTREE_BINARY_DIR;
constexpr const char* kEditorTitle = "Построяване/редактиране";

class DesktopSessionTest : public testing::DesktopFixture {
 protected:
  void SetUp() override {
    if (!StartDesktop("1600x1000x24")) return;
    fs::create_directories(home_.Path() / "config");
    const auto made = RunProcess({kBuild + "/bin/orgtree-create-db", db_, "--demo", "300"});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
  }

  std::unique_ptr<RunningProcess> StartEditor() {
    return std::make_unique<RunningProcess>(
        std::vector<std::string>{kBuild + "/bin/orgtree", "--database", db_},
        EnvChanges{{"DISPLAY", x_->Display()},
                   {"HOME", home_.Path().string()},
                   {"XDG_CONFIG_HOME", (home_.Path() / "config").string()},
                   {"QT_QPA_PLATFORM", std::nullopt},
                   {"LANGUAGE", std::nullopt}});
  }

  // WIDTHxHEIGHT of a window.
  std::string Size(const std::string& id) {
    std::istringstream shell(Xdo({"getwindowgeometry", "--shell", id}));
    std::string line, width, height;
    while (std::getline(shell, line)) {
      if (line.rfind("WIDTH=", 0) == 0) width = line.substr(6);
      if (line.rfind("HEIGHT=", 0) == 0) height = line.substr(7);
    }
    return width + "x" + height;
  }
  bool Ends(RunningProcess& editor) {
    const int status = editor.WaitForEnd(kPatience);
    return status == 0;
  }

  TempDir home_;
  const std::string db_ = (home_.Path() / "org.fdb").string();
};

// Enter on the delete question and on the close question keeps the work:
// the department stays, the window stays open with its change, and a
// window whose delete was cancelled closes without a question.
TEST_F(DesktopSessionTest, EnterOnADestructiveQuestionKeepsTheWork) {
  auto editor = StartEditor();
  const std::string window = WaitForWindow(kEditorTitle);
  ASSERT_FALSE(window.empty());
  Xdo({"windowactivate", "--sync", window});
  Xdo({"mousemove", "--window", window, "60", "12", "click", "1"});  // the root's row
  Keys(window, {"Right", "Down", "Delete"});                         // the first department
  const std::string question = WaitForWindow("^orgtree$");
  ASSERT_FALSE(question.empty()) << "no delete question";
  Keys(question, {"Return"});
  ASSERT_TRUE(Gone("^orgtree$"));
  Keys(window, {"alt+F4"});  // nothing changed: no question, the program ends
  EXPECT_TRUE(Ends(*editor));

  editor = StartEditor();
  const std::string again = WaitForWindow(kEditorTitle);
  ASSERT_FALSE(again.empty());
  Xdo({"windowactivate", "--sync", again});
  Xdo({"mousemove", "--window", again, "60", "12", "click", "1"});
  Keys(again, {"Right", "Down", "Delete"});
  ASSERT_FALSE(WaitForWindow("^orgtree$").empty());
  // The mnemonic of "Изтриване, потребителите остават &активни".
  Keys(WaitForWindow("^orgtree$"), {"Cyrillic_a"});
  ASSERT_TRUE(Gone("^orgtree$"));
  Keys(again, {"alt+F4"});
  const std::string close = WaitForWindow("^orgtree$");
  ASSERT_FALSE(close.empty()) << "no close question";
  Keys(close, {"Return"});
  ASSERT_TRUE(Gone("^orgtree$"));
  EXPECT_EQ(editor->WaitForEnd(1), -1) << "Enter closed the window and lost the change";
  Keys(again, {"alt+F4"});
  Keys(WaitForWindow("^orgtree$"), {"Escape"});
  ASSERT_TRUE(Gone("^orgtree$"));
  EXPECT_EQ(editor->WaitForEnd(1), -1) << "Escape closed the window and lost the change";
}

// Grown to 1400 x 900 the window comes back so in the next session; shrunk
// below its least size it stops at 770 x 451 and comes back so.
TEST_F(DesktopSessionTest, WindowSizeIsKeptAcrossSessions) {
  auto editor = StartEditor();
  std::string window = WaitForWindow(kEditorTitle);
  ASSERT_FALSE(window.empty());
  // The window manager may place and size a new window a moment after it maps.
  EXPECT_TRUE(RunningProcess::Within(kPatience, [&] { return Size(window) == "770x451"; }))
      << Size(window);
  Xdo({"windowsize", "--sync", window, "1400", "900"});
  EXPECT_TRUE(RunningProcess::Within(kPatience, [&] { return Size(window) == "1400x900"; }));
  Keys(window, {"alt+F4"});
  ASSERT_TRUE(Ends(*editor));

  editor = StartEditor();
  window = WaitForWindow(kEditorTitle);
  ASSERT_FALSE(window.empty());
  // The window manager may place and size a new window a moment after it maps.
  EXPECT_TRUE(RunningProcess::Within(kPatience, [&] { return Size(window) == "1400x900"; }))
      << Size(window);
  Xdo({"windowsize", window, "500", "300"});
  EXPECT_TRUE(RunningProcess::Within(kPatience, [&] { return Size(window) == "770x451"; }))
      << Size(window);
  Keys(window, {"alt+F4"});
  ASSERT_TRUE(Ends(*editor));

  editor = StartEditor();
  window = WaitForWindow(kEditorTitle);
  ASSERT_FALSE(window.empty());
  // The window manager may place and size a new window a moment after it maps.
  EXPECT_TRUE(RunningProcess::Within(kPatience, [&] { return Size(window) == "770x451"; }))
      << Size(window);
  Keys(window, {"alt+F4"});
  EXPECT_TRUE(Ends(*editor));
}

// On an account without a documents folder the save dialog proposes a name
// in the home folder, and Enter writes the file there.
TEST_F(DesktopSessionTest, ProposedFileNameWorksWithoutADocumentsFolder) {
  ASSERT_FALSE(fs::exists(home_.Path() / "Documents"));
  auto editor = StartEditor();
  const std::string window = WaitForWindow(kEditorTitle);
  ASSERT_FALSE(window.empty());
  Keys(window, {"alt+Cyrillic_ZE"});  // "&Запис в файл"
  const std::string dialog = WaitForWindow("Запазване");
  ASSERT_FALSE(dialog.empty()) << "no save dialog";
  Keys(dialog, {"Return"});
  const auto written = [&] {
    for (const auto& entry : fs::directory_iterator(home_.Path()))
      if (entry.path().filename().string().rfind("IGTree", 0) == 0 &&
          entry.path().extension() == ".igt" && fs::file_size(entry.path()) > 0)
        return true;
    return false;
  };
  EXPECT_TRUE(RunningProcess::Within(kPatience, written));
  Keys(window, {"alt+F4"});
  EXPECT_TRUE(Ends(*editor));
}

}  // namespace
}  // namespace orgtree
