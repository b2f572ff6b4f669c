#pragma once
#include <string>

namespace orgtree::testing {

// A private X server (Xvfb) on a display number of its own choosing, stopped
// with the object.
class XServer {
 public:
  // Whether Xvfb is installed (scripts/setup installs it).
  static bool Available();

  // A screen of this size ("WIDTHxHEIGHTxDEPTH"); raises std::runtime_error
  // when the server does not start.
  explicit XServer(const std::string& screen = "1024x768x24");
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
