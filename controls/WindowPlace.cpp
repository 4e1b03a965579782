/*
 * Shifts a window's frame rectangle into the usable area of a screen and moves the window to the
 * resulting top-left corner.
 */
#include "WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QRect KeepInsideArea(QRect r, const QRect& area)
{
    // A rectangle 300 wide at 900 in an area 1024 wide moves to 724.
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

QRect AvailableArea(const QWidget* w)
{
    const QScreen* s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

void KeepOnScreen(QWidget* window)
{
    if (!window)
        return;
    window->move(KeepInsideArea(window->frameGeometry(), AvailableArea(window)).topLeft());
}
