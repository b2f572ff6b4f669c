#pragma once

namespace orgtree {

// Makes the module's own QApplication when the host has no application
// object, on the platform the display check found reachable. Raises
// ModuleError ("Няма графичен дисплей: ...") when none is: Qt would abort
// the host instead.
void EnsureApplication();
// Whether widgets can be made: the application object is a QApplication (a
// host with a QGuiApplication or QCoreApplication has none).
bool WidgetsAvailable();
// Raises ModuleError unless WidgetsAvailable().
void RequireWidgets();
// Frees the module's own application, if it made one (FreeDLL).
void ReleaseOwnApplication();

}  // namespace orgtree
