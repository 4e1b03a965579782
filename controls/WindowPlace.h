#pragma once
// Keeping windows on the screen. A window that grows, or that a program places, is moved
// (never resized) so that it lies inside the available area of its screen (the screen less
// its panels and task bars), frame included.
#include <QRect>

class QWidget;

// The rectangle moved inside the area: its right and bottom edges first, then its left and
// top ones, so that a rectangle larger than the area keeps its top-left corner on the area's.
QRect KeepInsideArea(QRect r, const QRect& area);
// The available area of the window's screen, of the primary screen when it has none.
QRect AvailableArea(const QWidget* w);
// Moves the window so that its frame lies inside the available area of its screen. A window
// not shown yet has no frame: its own rectangle is kept inside.
void KeepOnScreen(QWidget* window);
