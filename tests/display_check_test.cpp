// The display check against real servers: an Xvfb, a listening Unix socket
// standing in for a Wayland compositor, and display names with nothing
// behind them.
#include "support/display_check.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "common/temp_dir.h"
#include "common/x_server.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::TempDir;
using testing::XServer;

using Vars = std::map<std::string, std::optional<std::string>>;

// Sets the variables of the display check for one scope and restores them.
class ScopedDisplayEnv {
 public:
  explicit ScopedDisplayEnv(const Vars& values) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"}) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      unsetenv(name);
    }
    for (const auto& [name, value] : values)
      if (value) setenv(name.c_str(), value->c_str(), 1);
  }
  ~ScopedDisplayEnv() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  ScopedDisplayEnv(const ScopedDisplayEnv&) = delete;
  ScopedDisplayEnv& operator=(const ScopedDisplayEnv&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A Unix socket that listens, as a Wayland compositor's does.
class ListeningSocket {
 public:
  explicit ListeningSocket(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 4) != 0)
      throw std::runtime_error("cannot listen on " + path);
  }
  ~ListeningSocket() { close(fd_); }
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;

 private:
  int fd_;
};

std::string Utf8(const std::string& win1251) { return Win1251ToUtf8(win1251); }

TEST(DisplayCheck, WithoutAReachablePlatformSaysWhyAndPicksNone) {
  TempDir runtime;
  const std::string dead = testing::DisplayWithoutServer();
  struct Case {
    std::map<std::string, std::optional<std::string>> env;
    std::string problem;  // UTF-8
  } cases[] = {
      // The fault: Qt was asked to open a platform that was never there, and
      // aborted the host.
      {{}, "не е зададена променливата DISPLAY"},
      {{{"DISPLAY", dead}}, "X сървърът на DISPLAY=" + dead + " не отговаря"},
      {{{"QT_QPA_PLATFORM", "xcb"}}, "QT_QPA_PLATFORM=xcb: не е зададена променливата DISPLAY"},
      {{{"QT_QPA_PLATFORM", "eglfs"}, {"DISPLAY", dead}},
       "QT_QPA_PLATFORM=eglfs: платформата eglfs не може да бъде проверена"},
      {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"XDG_RUNTIME_DIR", runtime.Path().string()}},
       "QT_QPA_PLATFORM=wayland;xcb: Wayland сървърът на WAYLAND_DISPLAY=wayland-0 не отговаря; "
       "не е зададена променливата DISPLAY"},
      // A name of the variable but no runtime folder to find it in.
      {{{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}},
       "QT_QPA_PLATFORM=wayland: Wayland сървърът на WAYLAND_DISPLAY=wayland-0 не отговаря"},
  };
  for (const Case& c : cases) {
    ScopedDisplayEnv env(c.env);
    const DisplayCheck check = CheckDisplay();
    SCOPED_TRACE(c.problem);
    EXPECT_FALSE(check.Reachable());
    EXPECT_EQ(check.Platform, "");
    EXPECT_EQ(Utf8(check.Problem), c.problem);
    EXPECT_EQ(Utf8(NoDisplayMessage(check)), "Няма графичен дисплей: " + c.problem);
  }
}

TEST(DisplayCheck, PlatformsThatNeedNoDisplayPassWithTheirOptions) {
  const std::string dead = testing::DisplayWithoutServer();
  struct Case {
    const char* platforms;
    const char* chosen;
  } cases[] = {
      {"offscreen", "offscreen"},
      {"minimal", "minimal"},
      {"vnc:size=800x600", "vnc:size=800x600"},
      // The first entry Qt could open is the one it will use.
      {"eglfs;offscreen:fontengine=freetype", "offscreen:fontengine=freetype"},
      {";;offscreen", "offscreen"},
  };
  for (const Case& c : cases) {
    ScopedDisplayEnv env({{"QT_QPA_PLATFORM", c.platforms}, {"DISPLAY", dead}});
    const DisplayCheck check = CheckDisplay();
    EXPECT_TRUE(check.Reachable()) << c.platforms;
    EXPECT_EQ(check.Platform, c.chosen);
    EXPECT_EQ(check.Problem, "");
  }
}

TEST(DisplayCheck, WaylandSocketThatAcceptsPassesWhenItsPluginIsInstalled) {
  TempDir runtime;
  ListeningSocket compositor(runtime.File("wl-test"));
  ScopedDisplayEnv env({{"QT_QPA_PLATFORM", "wayland"},
                        {"XDG_RUNTIME_DIR", runtime.Path().string()},
                        {"WAYLAND_DISPLAY", "wl-test"}});
  EXPECT_EQ(CheckDisplay().Platform, "wayland");
  EXPECT_EQ(CheckDisplay([](std::string_view p) { return p == "wayland"; }).Platform, "wayland");
  EXPECT_TRUE(WaylandAnswers("", runtime.File("wl-test")));
  EXPECT_FALSE(WaylandAnswers(runtime.Path().string(), "wl-none"));

  // Without its plugin Qt could not use it even though the socket answers.
  const DisplayCheck missing = CheckDisplay([](std::string_view) { return false; });
  EXPECT_FALSE(missing.Reachable());
  EXPECT_EQ(Utf8(missing.Problem),
            "QT_QPA_PLATFORM=wayland: не е инсталирана приставката на Qt за wayland");
}

// Qt aborts when the plugin it is asked for is not installed, as it does
// without a display.
TEST(DisplayCheck, PlatformWithoutItsPluginIsPassedOver) {
  auto onlyMinimal = [](std::string_view p) { return p == "minimal"; };
  {
    ScopedDisplayEnv env(Vars{{"QT_QPA_PLATFORM", "offscreen;minimal"}});
    EXPECT_EQ(CheckDisplay(onlyMinimal).Platform, "minimal");
  }
  ScopedDisplayEnv env(Vars{{"DISPLAY", ":0"}});
  const DisplayCheck check = CheckDisplay(onlyMinimal);
  EXPECT_FALSE(check.Reachable());
  EXPECT_EQ(Utf8(check.Problem), "не е инсталирана приставката на Qt за xcb");
}

TEST(DisplayCheck, RunningXServerPasses) {
  if (!XServer::Available()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  XServer x;
  EXPECT_TRUE(XServerAnswers(x.Display()));
  EXPECT_TRUE(XServerAnswers(x.Display() + ".0"));
  EXPECT_FALSE(XServerAnswers(testing::DisplayWithoutServer()));
  // The fault: a server that answers without the screen named let Qt abort.
  EXPECT_FALSE(XServerAnswers(x.Display() + ".5"));
  {
    ScopedDisplayEnv env({{"DISPLAY", x.Display()}});
    EXPECT_EQ(CheckDisplay().Platform, "xcb");
  }
  ScopedDisplayEnv env({{"DISPLAY", x.Display()}, {"QT_QPA_PLATFORM", "eglfs;xcb"}});
  const DisplayCheck check = CheckDisplay();
  EXPECT_EQ(check.Platform, "xcb");
  EXPECT_EQ(check.Problem, "");
}

}  // namespace
}  // namespace orgtree
