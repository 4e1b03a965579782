/*
 * Supplies the texts and the placing of the about box shared by two programs.
 * MeterProgramAboutTexts picks one constant set of texts and turns it into the structure the base
 * class is built from, so the texts are complete before the base constructor runs. Both
 * constructors then only place the finished box.
 */
#include "ZEL40AboutProgram.h"

#include "ZEL40Fun.h"


namespace zel40 {

namespace {

// The descriptions are read as UTF-8 because of the Polish letters; the other texts are read as
// Latin-1 and must keep to it.
struct TProgramTexts {
    const char* name;
    const char* prefix;
    const char* version;
    const char* descriptionPl;
    const char* descriptionEn;
    const char* hidden;
};

const TProgramTexts kZel40{
    "ZEL40", "ZEL40... ", "1.1",
    "Program obsługuje miernik poziomu dźwięku ZEL-40 firmy TAVORIX.\r\n"
    "Współpracuje z aplikacjami wizualizującymi i archiwizującymi dane odczytane z przyrządu.\r\n"
    "Do połączenia z miernikiem potrzebny jest port USB lub RS232.",
    "The program serves the TAVORIX ZEL-40 sound level meter.\r\n"
    "It works with applications that visualise and archive the data read from the instrument.\r\n"
    "The link with the meter needs a USB or RS232 port.",
    "ZEL40 - TAVORIX"};
const TProgramTexts kRtm6x{
    "RTM6x", "RTM6x... ", "1.4",
    "Program obsługuje mierniki poziomu dźwięku serii RTM-6x firmy TAVORIX.\r\n"
    "Współpracuje z aplikacjami wizualizującymi i archiwizującymi dane odczytane z przyrządu.\r\n"
    "Do połączenia z miernikiem potrzebny jest port RS232.",
    "The program serves the TAVORIX RTM-6x series of sound level meters.\r\n"
    "It works with applications that visualise and archive the data read from the instrument.\r\n"
    "The link with the meter needs an RS232 port.",
    "RTM6x - TAVORIX"};

} // namespace

TAboutTexts MeterProgramAboutTexts(TMeterProgram program, int language, const QString& menuCaption)
{
    // Whatever is not Zel40 gets the second set, and a language other than 1 gets the Polish
    // texts.
    const TProgramTexts& p = program == TMeterProgram::Zel40 ? kZel40 : kRtm6x;
    const bool en = language == 1;
    TAboutTexts t;
    t.Caption = QString::fromLatin1(p.prefix) + StripAmpersands(menuCaption);
    t.ProductName = QString::fromLatin1(p.name);
    t.Version = (en ? QStringLiteral("ver. ") : QStringLiteral("wersja ")) + QLatin1String(p.version);
    // Lines end with CR LF; the label breaks at the LF.
    t.Description = QString::fromUtf8(en ? p.descriptionEn : p.descriptionPl).remove(QLatin1Char('\r'));
    t.HiddenLine = QString::fromLatin1(p.hidden);
    SetMakerContact(t, language);
    t.Pattern = MakerNamePattern();
    // The description's last line and the address line, each with its margins.
    t.TextNeed = [](int addressWidth, int lastLineWidth, int left) {
        // The wider need wins: a last line of 230 and an address of 200 with left 10 give max(246,
        // 220) = 246.
        return std::max(lastLineWidth + 2 * 8, addressWidth + 2 * left);
    };
    return t;
}

TFormAboutProgram::TFormAboutProgram(QWidget* owner, TMeterProgram program, int language, const QString& menuCaption)
    : TProgramAboutBox(owner, MeterProgramAboutTexts(program, language, menuCaption))
{
    Place(owner);
}

TFormAboutProgram::TFormAboutProgram(QWidget* owner, TMeterProgram program, int language, const QString& menuCaption,
                                     bool shiftAndCtrl)
    : TProgramAboutBox(owner, MeterProgramAboutTexts(program, language, menuCaption), shiftAndCtrl)
{
    Place(owner);
}

void TFormAboutProgram::Place(QWidget* owner)
{
    // Without an owner the box is not centred here. The work area check comes last because
    // centring over a window near the screen's edge can push the box out.
    if (owner)
        CenterOver(this, owner);
    KeepInWorkArea(this);
}

} // namespace zel40
