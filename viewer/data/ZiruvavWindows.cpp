#include "ZiruvavWindows.h"

#include <QApplication>
#include <QWidget>

namespace ziruvav {

void ListOwnedWindows(const QWidget* owner, QList<QWidget*>* list)
{
    if (!list)
        return;
    list->clear();
    if (!owner)
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == owner || !w->isWindow() || w->parentWidget() != owner)
            continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool)
            list->append(w);
    }
}

} // namespace ziruvav
