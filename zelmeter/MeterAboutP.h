#pragma once
// `TAboutProgram`: ZEL_Meter's modal about box — the program's name, version,
// description and the maker's contact block over a faint patterned background.
//
// Seam for the main window: create it with itself as owner and the language index,
// exec() it and delete it. Holding Shift and Ctrl while it is created shows the
// hidden line under the description.
#include <QImage>

#include "ProgramAboutBox.h"

namespace zelmeter {

constexpr const char* kMeterProgramVersion = "1.54";

using ::DrawAboutBackground;
// The built-in pattern of the box (66 x 14).
QImage AboutPattern();
// The box's texts in the language.
TAboutTexts MeterAboutTexts(int language);

class TAboutProgram : public TProgramAboutBox {
public:
    TAboutProgram(QWidget* owner, int language) : TProgramAboutBox(owner, MeterAboutTexts(language)) {}
    // As created while the keyboard held both Shift and Ctrl (tests).
    TAboutProgram(QWidget* owner, int language, bool shiftAndCtrl)
        : TProgramAboutBox(owner, MeterAboutTexts(language), shiftAndCtrl) {}
};

} // namespace zelmeter
