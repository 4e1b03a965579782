#pragma once
// The pictures of RTM6x's main window, drawn in code: the tool buttons' glyphs, the
// measurement button's start and stop glyphs, the language flags, the maker's logo for
// the menu bar and the program icon.
#include <QIcon>
#include <QPixmap>

namespace rtm6x {

enum class TGlyph { Memory, History, Clock, Calibration, Service, Traffic, Auto, StartMeas, StopMeas };
QIcon Glyph(TGlyph which);
// The flag of the language (0 Polish, 1 English).
QIcon LanguageGlyph(int lang);
QPixmap LogoPixmap();
QIcon ProgramIcon();

} // namespace rtm6x
