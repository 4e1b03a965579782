#pragma once
// Whether a shown window stays above its owner on a desktop. The X11 platform marks a window
// as its owner's (WM_TRANSIENT_FOR) only for the transient window types; a plain Qt::Window
// gets no mark, and the window manager lets it fall behind the owner when that is clicked.
#include <QWidget>
#include <QWindow>

inline bool IsTransientType(Qt::WindowType type)
{
    return type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool || type == Qt::SplashScreen
           || type == Qt::ToolTip || type == Qt::Drawer || type == Qt::Popup;
}

inline bool StaysAboveOwner(const QWidget& window, const QWidget& owner)
{
    const QWindow* w = window.windowHandle();
    return window.isWindow() && w && IsTransientType(window.windowType())
           && w->transientParent() == owner.window()->windowHandle();
}
