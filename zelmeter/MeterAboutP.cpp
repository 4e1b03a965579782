/*
 * Supplies the shared about box with its content: MeterAboutTexts fills one TAboutTexts for the
 * language, has SetMakerContact work on it, and adds the pattern that AboutPattern draws.
 */
#include "MeterAboutP.h"

#include "MeterLcd.h"

namespace zelmeter {
namespace {

// Three lines: what the program serves, what other programs do through it, what the link
// needs.
const char* const kDescriptionPl =
    "Program obsługuje analizator dźwięku ZEL-20.\n"
    "Inne aplikacje mogą go używać do wizualizacji i archiwizacji danych odczytanych z analizatora.\n"
    "Do połączenia z analizatorem potrzebny jest port USB lub RS232.";
const char* const kDescriptionEn =
    "The program serves the ZEL-20 sound analyser.\n"
    "Other applications can use it to visualise and archive the data read from the analyser.\n"
    "The link needs a USB or RS232 port.";
const char* const kHiddenLine = "ZEL_Meter - TAVORIX";

} // namespace

QImage AboutPattern()
{
    QImage img(66, 14, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the loop below writes only the black ones.
    img.fill(Qt::white);
    const TLcdBitmap text = TLcdCanvas::RenderText(TLcdFont::Normal, "TAVORIX");
    // Centres the text across the 66 columns: a text 42 wide starts at column 12. From row 3 it
    // has 11 rows left.
    const int x0 = (66 - text.Width()) / 2, y0 = 3;
    for (int y = 0; y < text.Height(); ++y)
        for (int x = 0; x < text.Width(); ++x)
            if (text.Black(x, y)) img.setPixel(x0 + x, y0 + y, qRgb(0, 0, 0));
    return img;
}

TAboutTexts MeterAboutTexts(int language)
{
    const bool en = language == 1;
    TAboutTexts t;
    t.Caption = QString("ZEL-20") + (en ? "... About" : "... O programie");
    t.ProductName = QStringLiteral("ZEL-20");
    t.Version = QString(en ? "ver. " : "wersja ") + kMeterProgramVersion;
    t.Description = QString::fromUtf8(en ? kDescriptionEn : kDescriptionPl);
    t.HiddenLine = QString::fromUtf8(kHiddenLine);
    SetMakerContact(t, language);
    t.Pattern = AboutPattern();
    // Polish: the description's last line and twice its left; English: the address.
    t.TextNeed = [en](int addressWidth, int lastLineWidth, int left) {
        // The language is captured by copy because this function outlives the call. English with
        // an address of 150 and a left of 8 needs 166; Polish ignores left, so a last line of 300
        // needs 316.
        return en ? addressWidth + 2 * left : lastLineWidth + 2 * 8;
    };
    return t;
}

} // namespace zelmeter
