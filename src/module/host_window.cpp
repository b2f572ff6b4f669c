/*
 * Wraps the host's X11 window in a single QWindow, kept between calls so that successive windows
 * share it as transient parent until it is released.
 */
#include "module/host_window.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <memory>

namespace orgtree {

namespace {
std::unique_ptr<QWindow>& Foreign() {
  static std::unique_ptr<QWindow> window;
  return window;
}
}  // namespace

void BindToHostWindow(QWidget& window, uint32_t hostWindowId) {
  if (hostWindowId == 0 || QGuiApplication::platformName() != "xcb") return;
  std::unique_ptr<QWindow>& host = Foreign();
  // Remade only for another id; fromWinId can return null, hence the test of host below.
  if (!host || host->winId() != hostWindowId) {
    host.reset(QWindow::fromWinId(static_cast<WId>(hostWindowId)));
  }
  window.winId();  // makes the native window, so it has a handle to bind
  if (host && window.windowHandle()) window.windowHandle()->setTransientParent(host.get());
}

void ReleaseHostWindow() { Foreign().reset(); }

}  // namespace orgtree
