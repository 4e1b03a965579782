#pragma once
// TFormAboutProgram: the about-the-program box of the two meter programs, ZEL40 and
// RTM6x: the program's icon, name and version, what it is for, and the maker's contact
// lines with the web and e-mail links over the faint logo pattern. The programs differ
// only in their texts. Create it with the main window as owner, exec() it and delete it;
// holding Shift and Ctrl while it is created shows the hidden line.
#include "ProgramAboutBox.h"

namespace zel40 {

enum class TMeterProgram { Zel40, Rtm6x };

// The box's texts: the caption is the program's prefix ("ZEL40... ", "RTM6x... ")
// followed by the menu caption without its "&".
TAboutTexts MeterProgramAboutTexts(TMeterProgram program, int language, const QString& menuCaption);

class TFormAboutProgram : public TProgramAboutBox {
public:
    TFormAboutProgram(QWidget* owner, TMeterProgram program, int language, const QString& menuCaption);
    // As created while the keyboard held both Shift and Ctrl, or not (tests).
    TFormAboutProgram(QWidget* owner, TMeterProgram program, int language, const QString& menuCaption,
                      bool shiftAndCtrl);

private:
    void Place(QWidget* owner);
};

} // namespace zel40
