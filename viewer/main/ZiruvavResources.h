#pragma once
// The pictures of the viewer's main window, drawn in code: the program's icon, the
// tool button glyphs, the chart's three screen cursors, the use-mark pictures of the
// table, the maker's logo and the small arrow glyphs.
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace ziruvav {

// The program's icon at size x size pixels; the name of its desktop entry.
QImage ProgramIconImage(int size);
QIcon ProgramIcon();
constexpr const char* kDesktopEntry = "tavorix-zel-ziruvav";
// The 16 x 16 glyph of a tool button by its component name ("BtnNew", "BtnZoomUndo",
// ...); an empty picture for an unknown name.
QPixmap ToolGlyph(const QString& buttonName);
// Screen cursors of the chart: 1 zoom area, 2 setting the cursors, 3 skip/use area.
QCursor ChartCursor(int number);
// The table's use marks, square pictures of 11 or 12 pixels.
QPixmap UseMarkPixmap(int size, bool checked);
// The maker's logo for the right end of the menu bar.
QPixmap LogoPixmap();
// Arrow glyphs: the small ones of the zoom button (up while the sub-panel is shown),
// the larger ones of the meter panel button.
QPixmap SmallArrowGlyph(bool up);
QPixmap PanelArrowGlyph(bool up);
// The marks drawn before a data unit's name in the tree: a lock (the unit is locked) and
// a lamp (new data).
QPixmap LockedIconPixmap();
QPixmap NewDataIconPixmap();

} // namespace ziruvav
