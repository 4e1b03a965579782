#pragma once
// The programs' icons, drawn in code at any size: a window's icon and the icon the
// desktop shows for the installed program are the same drawing.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

#include <functional>

class QPainter;

// A drawing of 32 units square at the size: `draw` paints on a transparent image,
// antialiased, scaled to it.
QImage IconImage(int size, const std::function<void(QPainter& p)>& draw);
// A meter program's icon: a meter of the body colour with its microphone, its display
// showing the label. The drawing is 32 units square, scaled to the size.
QImage MeterProgramIconImage(int size, const QColor& body, const QColor& display, const QColor& ink,
                             const QString& label);
// An icon of a drawing at the sizes windows, task bars and menus ask for.
QIcon IconOfSizes(const std::function<QImage(int size)>& draw);
// The program's icon for every window it opens, and the name of its installed desktop
// entry (without ".desktop"): a task bar or dock shows the program's windows as that
// entry, with its name and icon, where the window system names windows by their entry.
// Called once the application object is made.
void SetProgramIcon(const QIcon& icon, const char* desktopEntry);
