#pragma once
// Whether a graphical platform can really be reached before a Qt application
// is made: Qt aborts the whole process when it cannot open its platform, and
// the process may be a host that must go on.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orgtree {

// Platforms that need no display: offscreen, minimal, vnc.
bool NeedsNoDisplay(std::string_view platform);

// A connection to an X server, open while it is held.
using XConnection = std::shared_ptr<void>;

// A connection to the X server named by display (DISPLAY's syntax); null
// unless it accepts one, authorisation included, and has the screen display
// names.
XConnection ConnectToXServer(const std::string& display);
bool XServerAnswers(const std::string& display);

// Whether the Wayland compositor's socket accepts a connection: socket is
// WAYLAND_DISPLAY's value, a name in runtimeDir or an absolute path.
bool WaylandAnswers(const std::string& runtimeDir, const std::string& socket);

// Tells whether Qt has the plugin of a platform ("wayland", "xcb").
using PluginInstalled = std::function<bool(std::string_view platform)>;

struct DisplayCheck {
  // The platform to make the application on (an entry of QT_QPA_PLATFORM with
  // its options, else "xcb"); empty when none can be reached.
  std::string Platform;
  // Why none can be reached, Windows-1251; empty when one can.
  std::string Problem;
  // The check's connection to the X server it found answering, held while the
  // caller makes its application: a server resets when its last client
  // leaves and refuses connections for that moment.
  XConnection Keep{};
  bool Reachable() const { return !Platform.empty(); }
};

// Judges the environment as Qt would use it: the first entry of
// QT_QPA_PLATFORM (a ';' list) that can be reached, else the X server of
// DISPLAY. With installed, an entry counts only when its plugin is there.
DisplayCheck CheckDisplay(const PluginInstalled& installed = {});

// "Няма графичен дисплей: " and the problem, Windows-1251.
std::string NoDisplayMessage(const DisplayCheck& check);

}  // namespace orgtree
