#pragma once
// A real X server with a window manager for one test, and the windows on it
// driven by real key and mouse events (xdotool), as a user works.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/x_server.h"

namespace orgtree::testing {

class DesktopFixture : public ::testing::Test {
 protected:
  static constexpr const char* kOpenbox = "/usr/bin/openbox";
  static constexpr const char* kXdotool = "/usr/bin/xdotool";
  static constexpr int kPatience = 60;  // seconds: a guard against a hang

  // False, the test skipped, when the programs are not installed.
  bool StartDesktop(const std::string& screen) {
    if (!XServer::Available() || access(kOpenbox, X_OK) != 0 || access(kXdotool, X_OK) != 0) {
      SkipWithoutThePrograms();
      return false;
    }
    x_ = std::make_unique<XServer>(screen);
    wm_ = std::make_unique<RunningProcess>(std::vector<std::string>{kOpenbox},
                                           EnvChanges{{"DISPLAY", x_->Display()}});
    return true;
  }

  std::string Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kXdotool};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, {{"DISPLAY", x_->Display()}}).Out;
  }
  // The first shown window whose name matches title; empty when none came.
  std::string WaitForWindow(const std::string& title) {
    std::string id;
    RunningProcess::Within(kPatience, [&] {
      std::istringstream found(Xdo({"search", "--onlyvisible", "--name", title}));
      return static_cast<bool>(found >> id);
    });
    return id;
  }
  bool Gone(const std::string& title) {
    return RunningProcess::Within(kPatience, [&] {
      return Xdo({"search", "--onlyvisible", "--name", title}).empty();
    });
  }
  void Type(const std::string& id, const std::string& text) {
    Xdo({"windowactivate", "--sync", id});
    Xdo({"type", "--delay", "20", text});
  }
  void Keys(const std::string& id, const std::vector<std::string>& keys) {
    Xdo({"windowactivate", "--sync", id});
    for (const std::string& key : keys) Xdo({"key", "--clearmodifiers", key});
  }

  std::unique_ptr<XServer> x_;
  std::unique_ptr<RunningProcess> wm_;

 private:
  // GTEST_SKIP returns from the function it stands in: a void one here.
  void SkipWithoutThePrograms() {
    GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed (scripts/setup installs them)";
  }
};

}  // namespace orgtree::testing
