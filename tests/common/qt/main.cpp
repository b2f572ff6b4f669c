#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Settings the module keeps between sessions (the window's size, page and
// splitter) live in a folder of this process, emptied before each test: a
// test neither sees what another left nor touches the user's own.
class FreshSettingsPerTest final : public ::testing::EmptyTestEventListener {
 public:
  explicit FreshSettingsPerTest(std::filesystem::path folder) : folder_(std::move(folder)) {}
  void OnTestStart(const ::testing::TestInfo&) override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    std::filesystem::create_directories(folder_, ignored);
  }

 private:
  std::filesystem::path folder_;
};

std::filesystem::path MakeSettingsFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "orgtree-test-config-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

// Every test program runs with a QApplication on the offscreen platform, so
// widget tests need no display.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::filesystem::path settings = MakeSettingsFolder();
  if (!settings.empty()) setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (!settings.empty())
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettingsPerTest(settings));
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  if (!settings.empty()) std::filesystem::remove_all(settings, ignored);
  return result;
}
