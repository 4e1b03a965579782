#pragma once
// TAboutProgram: ZEL Ziruvav's about box (the programs' about box with the viewer's
// texts). ManuAboutClick creates it with the language index and shows it modally.
#include "ProgramAboutBox.h"

namespace ziruvav {

constexpr const char* kViewerVersion = "2.63";

// The texts of the box in the language, with its background pattern.
TAboutTexts ViewerAboutTexts(int language);

class TAboutProgram : public TProgramAboutBox {
public:
    TAboutProgram(QWidget* owner, int language) : TProgramAboutBox(owner, ViewerAboutTexts(language)) {}
    TAboutProgram(QWidget* owner, int language, bool shiftAndCtrl)
        : TProgramAboutBox(owner, ViewerAboutTexts(language), shiftAndCtrl) {}
};

} // namespace ziruvav
