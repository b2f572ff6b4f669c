#pragma once
#include <QString>
#include <functional>

class QAction;
class QMenu;

namespace orgtree {

// Adds an item owned by menu: as the last sub-item of parent, or as the last
// top-level item of menu when parent is null. The tag is kept on the item
// (ActionTag); onClick, when given, runs with the item when it is chosen.
QAction* AddMenuItem(QMenu* menu, QMenu* parent, const QString& caption, int tag,
                     std::function<void(QAction*)> onClick);

// The tag given to AddMenuItem; 0 for an item without one.
int ActionTag(const QAction* action);

}  // namespace orgtree
