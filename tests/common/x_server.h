#pragma once
#include <string>

namespace orgtree::testing {

// A private X server (Xvfb) on a display number of its own choosing, stopped
// with the object.
class XServer {
 public:
  // Whether Xvfb is installed (scripts/setup installs it).
  static bool Available();

  // How long the server lives: as a desktop's (kept), or until its last
  // client leaves (a server that resets then, as Xvfb without -noreset does,
  // and ends instead of coming back).
  enum class Lifetime { Kept, EndsWithLastClient };

  // A screen of this size ("WIDTHxHEIGHTxDEPTH"); raises std::runtime_error
  // when the server does not start.
  explicit XServer(Lifetime lifetime = Lifetime::Kept, const std::string& screen = "1024x768x24");
  explicit XServer(const std::string& screen) : XServer(Lifetime::Kept, screen) {}
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Its DISPLAY: ":N".
  const std::string& Display() const { return display_; }

 private:
  int pid_ = 0;
  std::string display_;
};

// A DISPLAY that names no running server: a free display number, its socket
// absent.
std::string DisplayWithoutServer();

}  // namespace orgtree::testing
