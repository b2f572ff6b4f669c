#pragma once
#include <cstdint>

class QWidget;

namespace orgtree {

// Keeps window above the host's main window (an X11 window id) as its
// transient child; nothing happens for id 0 or off X11.
void BindToHostWindow(QWidget& window, uint32_t hostWindowId);
// Forgets the host window (FreeDLL).
void ReleaseHostWindow();

}  // namespace orgtree
