/*
 * Builds menu items that carry an integer tag in their action data, so a handler, which is given
 * the chosen item, can tell it apart through ActionTag.
 */
#include "support/widgets/menu.h"

#include <QAction>
#include <QMenu>
#include <utility>

namespace orgtree {

QAction* AddMenuItem(QMenu* menu, QMenu* parent, const QString& caption, int tag,
                     std::function<void(QAction*)> onClick) {
  auto* item = new QAction(caption, menu);  // menu owns and destroys it
  if (onClick) {
    // The item is also the connection's context, so the handler goes when the item does.
    QObject::connect(item, &QAction::triggered, item,
                     [item, handler = std::move(onClick)] { handler(item); });
  }
  (parent != nullptr ? parent : menu)->addAction(item);
  item->setData(tag);
  return item;
}

int ActionTag(const QAction* action) { return action->data().toInt(); }

}  // namespace orgtree
