/*
 * Finds out which Qt platform can be opened by connecting to the display servers the environment
 * names. CheckDisplay goes through the entries of QT_QPA_PLATFORM, and EntryProblem sends each to
 * the X or the Wayland test, where an empty string means success. A working X connection travels
 * through keep into the result, while the Wayland socket is closed right after its test.
 */
#include "support/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "support/i18n.h"
#include "support/text.h"

namespace orgtree {

namespace {

std::string Env(const char* name) {
  // An unset variable reads as an empty one; a std::string must not be made from null.
  const char* v = std::getenv(name);
  return v ? v : "";
}

// An environment value inside a Windows-1251 message.
std::string Shown(const std::string& value) {
  try {
    return Utf8ToWin1251(value);
  } catch (const EncodingError&) {
    return "?";
  }
}

// Owns one descriptor and closes it on every way out of WaylandAnswers. Copies are barred because
// two owners would close the same number twice.
class Socket {
 public:
  Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// Empty parts are kept: "a;;b" gives "a", "" and "b", so CheckDisplay skips the empty ones itself.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

// The platform's key without its options: "offscreen" of "offscreen:fontengine=freetype".
std::string Key(const std::string& entry) { return entry.substr(0, entry.find(':')); }

// Empty when the X server of DISPLAY answers, else why not; keep receives
// the connection that found it answering.
std::string XProblem(XConnection& keep) {
  const std::string display = Env("DISPLAY");
  if (display.empty()) return Tr("не е зададена променливата DISPLAY");
  keep = ConnectToXServer(display);
  if (keep) return {};
  return Tr("X сървърът на DISPLAY") + "=" + Shown(display) + " " + Tr("не отговаря");
}

// Empty when the compositor of WAYLAND_DISPLAY (wayland-0 when unset, as
// for libwayland) answers, else why not.
std::string WaylandProblem() {
  std::string socket = Env("WAYLAND_DISPLAY");
  if (socket.empty()) socket = "wayland-0";
  if (WaylandAnswers(Env("XDG_RUNTIME_DIR"), socket)) return {};
  return Tr("Wayland сървърът на WAYLAND_DISPLAY") + "=" + Shown(socket) + " " + Tr("не отговаря");
}

// Empty when the platform of entry can be reached, else why not.
std::string EntryProblem(const std::string& entry, const PluginInstalled& installed,
                         XConnection& keep) {
  const std::string key = Key(entry);
  // The rfind from position 0 tests for a prefix, so "wayland-egl" counts as Wayland too.
  const bool known = NeedsNoDisplay(key) || key == "xcb" || key.rfind("wayland", 0) == 0;
  if (!known) return Tr("платформата") + " " + Shown(key) + " " + Tr("не може да бъде проверена");
  if (installed && !installed(key))
    return Tr("не е инсталирана приставката на Qt за") + " " + Shown(key);
  if (key == "xcb") return XProblem(keep);
  return NeedsNoDisplay(key) ? std::string() : WaylandProblem();
}

}  // namespace

bool NeedsNoDisplay(std::string_view platform) {
  return platform == "offscreen" || platform == "minimal" || platform == "vnc";
}

XConnection ConnectToXServer(const std::string& display) {
  // xcb_connect writes the screen that display names here: ":0.1" gives 1, which a server with a
  // single screen, number 0, does not have.
  int screen = 0;
  // xcb_connect reports failure through the connection's error state, and even a failed connection
  // has to be released with xcb_disconnect.
  std::shared_ptr<xcb_connection_t> connection(xcb_connect(display.c_str(), &screen),
                                               xcb_disconnect);
  if (!connection || xcb_connection_has_error(connection.get()) != 0) return nullptr;
  // Qt aborts on a server without the screen DISPLAY names (":0.5").
  if (screen < 0 || screen >= xcb_setup_roots_length(xcb_get_setup(connection.get())))
    return nullptr;
  // The conversion to shared_ptr<void> keeps the deleter, so dropping the last copy still
  // disconnects.
  return connection;
}

bool XServerAnswers(const std::string& display) { return ConnectToXServer(display) != nullptr; }

bool WaylandAnswers(const std::string& runtimeDir, const std::string& socket) {
  if (socket.empty()) return false;
  // Without a directory, a relative name would turn into a path at the file system's root.
  if (socket.front() != '/' && runtimeDir.empty()) return false;
  const std::string path = socket.front() == '/' ? socket : runtimeDir + "/" + socket;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The >= leaves room for the ending zero that the copy below includes.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  Socket s;
  return s.Fd() >= 0 &&
         ::connect(s.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

DisplayCheck CheckDisplay(const PluginInstalled& installed) {
  const std::string platforms = Env("QT_QPA_PLATFORM");
  XConnection keep;
  // True for an unset or empty value and for one of semicolons alone, none of which names a
  // platform.
  if (platforms.find_first_not_of(';') == std::string::npos) {
    std::string problem = EntryProblem("xcb", installed, keep);
    return problem.empty() ? DisplayCheck{"xcb", {}, keep} : DisplayCheck{{}, problem};
  }
  std::string problems;
  for (const std::string& entry : Split(platforms, ';')) {
    if (entry.empty()) continue;
    std::string problem = EntryProblem(entry, installed, keep);
    // For "wayland;xcb" with only the X server answering, this returns "xcb" and the Wayland
    // problem is dropped. The entry goes back whole, options included.
    if (problem.empty()) return {entry, {}, keep};
    problems += (problems.empty() ? "" : "; ") + problem;
  }
  // Reached only when no entry worked; the message then lists each one's problem in order.
  return {{}, "QT_QPA_PLATFORM=" + Shown(platforms) + ": " + problems};
}

std::string NoDisplayMessage(const DisplayCheck& check) {
  return Tr("Няма графичен дисплей") + ": " + check.Problem;
}

}  // namespace orgtree
