/*
 * Fills one TAboutTexts value for the about box in Polish or English. Both constructors of
 * TAboutProgram pass the result of ViewerAboutTexts straight to the base class, so the texts are
 * complete before the box is built.
 */
#include "ZiruvavAbout.h"

#include <QPainter>
#include <cmath>

namespace ziruvav {

namespace {

const char* const kDescriptionPl =
    "Program służy do wizualizacji i archiwizacji danych\n"
    "pomiarowych odczytanych z analizatora dźwięku ZEL-20.\n"
    "Do komunikacji z miernikiem wymagany jest program\n"
    "ZEL_Meter (ZEL_Meter.exe) oraz port USB lub RS232 komputera.";
const char* const kDescriptionEn =
    "The program visualises and archives the measurement\n"
    "data downloaded from the ZEL-20 sound analyser; the link\n"
    "with the meter needs the ZEL_Meter program (ZEL_Meter.exe)\n"
    "and a USB or RS232 port of the computer.";
const char* const kHiddenLine = "ZEL Ziruvav - TAVORIX";

} // namespace

TAboutTexts ViewerAboutTexts(int language)
{
    // Only 1 gives English; any other index gives Polish.
    const bool en = language == 1;
    TAboutTexts t;
    t.Caption = QStringLiteral("ZEL Ziruvav") + (en ? QStringLiteral("... About") : QStringLiteral("... O programie"));
    t.ProductName = QStringLiteral("ZEL Ziruvav");
    t.Version = (en ? QStringLiteral("ver. ") : QStringLiteral("wersja ")) + QLatin1String(kViewerVersion);
    t.Description = QString::fromUtf8(en ? kDescriptionEn : kDescriptionPl);
    t.HiddenLine = QString::fromUtf8(kHiddenLine);
    SetMakerContact(t, language);
    t.Pattern = MakerNamePattern();
    // Polish: one and a half times the address; English: the address and twice its left.
    t.TextNeed = [en](int addressWidth, int, int left) {
        // An address 101 wide needs 152 in Polish (151.5 rounded away from zero); in English with
        // a left of 8 it needs 117.
        return en ? addressWidth + 2 * left : int(std::lround(1.5 * addressWidth));
    };
    return t;
}

} // namespace ziruvav
