#pragma once
// The pictures of RTM6x's main window that ZEL40's do not have, drawn in code: the
// measurement button's start and stop glyphs and the program icon. The tool buttons,
// the language flags and the logo are ZEL40's (ZEL40Glyphs.h).
#include <QIcon>
#include <QImage>

namespace rtm6x {

QIcon StartMeasGlyph();
QIcon StopMeasGlyph();
// The program's icon (a meter whose display reads "6x"), and its drawing at a size; the
// name of its desktop entry.
QIcon ProgramIcon();
QImage ProgramIconImage(int size);
constexpr const char* kDesktopEntry = "tavorix-rtm6x";

} // namespace rtm6x
