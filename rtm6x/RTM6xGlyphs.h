#pragma once
// The pictures of RTM6x's main window that ZEL40's do not have, drawn in code: the
// measurement button's start and stop glyphs and the program icon. The tool buttons,
// the language flags and the logo are ZEL40's (ZEL40Glyphs.h).
#include <QIcon>

namespace rtm6x {

QIcon StartMeasGlyph();
QIcon StopMeasGlyph();
QIcon ProgramIcon();

} // namespace rtm6x
