#include "ZiruvavWindows.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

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

void CenterInWorkArea(QWidget* dialog)
{
    const QScreen* s = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect a = s->availableGeometry();
    const QSize size = dialog->frameGeometry().size();
    dialog->move(std::max(a.left(), a.left() + (a.width() - size.width()) / 2),
                 std::max(a.top(), a.top() + (a.height() - size.height()) / 2));
}

} // namespace ziruvav
