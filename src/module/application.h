#pragma once

namespace orgtree {

// Makes the module's own QApplication when the host has no application
// object, on the platform the display check found reachable. Raises
// ModuleError ("Няма графичен дисплей: ...") when none is: Qt would abort
// the host instead.
void EnsureApplication();
// Raises ModuleError, naming entry and the rule, unless the calling thread is
// the one that made the application object (the host's, or the module's
// own, also after FreeDLL freed it): Qt's objects live on that thread alone.
void RequireApplicationThread(const char* entry);
// Whether widgets can be made: the application object is a QApplication (a
// host with a QGuiApplication or QCoreApplication has none).
bool WidgetsAvailable();
// Raises ModuleError unless WidgetsAvailable().
void RequireWidgets();
// Frees the module's own application, if it made one (FreeDLL).
void ReleaseOwnApplication();

}  // namespace orgtree
