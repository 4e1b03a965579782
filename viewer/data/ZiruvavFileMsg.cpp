/*
 * Supplies texts and dialogs for the file routines by adding the main window, its font or its
 * language to calls of the shared dialog and measuring functions. These are fetched from
 * ViewerServices() at each call, so a change of language or font shows in the next message.
 * VersionMessageLines builds its two lines from the same language and font.
 */
#include "ZiruvavFileMsg.h"

#include "ViewerServices.h"

#include "ConfBox.h"
#include "ZiruvavFun.h"

namespace ziruvav {

QString LangText(const char* polish, const char* english)
{
    // Index 0 selects Polish, any other index English; both texts must be UTF-8.
    return QString::fromUtf8(ViewerServices().LanguageIndex() == 0 ? polish : english);
}

QString ErrorCaption() { return LangText("Błąd", "Error"); }

int MainFontTextWidth(const QString& text)
{
    return TextWidth(ViewerServices().Font(), text);
}

QString ShortFileName(const QString& fileName)
{
    // The full path is needed here: FitPathText cuts after the root and keeps the end.
    return FitPathText(fileName, ViewerServices().Font(), -2); // half the work area
}

bool MsgOK(const QString& text, const QString& caption, uint32_t icon)
{
    return ConfirmOK(ViewerServices().Window(), text, caption, icon);
}

bool MsgYesNo(const QString& text, const QString& caption, uint32_t icon)
{
    return ConfirmYesNo(ViewerServices().Window(), text, caption, icon);
}

bool MsgYesNoDefault(const QString& text, const QString& caption, int defaultButton,
                     uint32_t icon)
{
    return ConfirmYesNoDefault(ViewerServices().Window(), text, caption, defaultButton, icon);
}

bool MsgYesNoCode(const QString& text, const QString& caption, uint32_t icon, uint8_t& code)
{
    return ConfirmYesNoCode(ViewerServices().Window(), text, caption, icon, code);
}

bool MsgOKCheck(const QString& text, const QString& caption, const QString& checkCaption,
                bool& checked, uint32_t icon)
{
    return ConfirmDlgCheck(ViewerServices().Window(), text, caption, checkCaption, true, false,
                           checked, icon);
}

const char* const ProgramFormatVersion = "2.63";

void VersionMessageLines(const QString& fileVersion, QString& fileLine, QString& programLine)
{
    const QString fileLabel = LangText("Wersja pliku danych: ", "Data file version: ");
    QString programLabel = LangText("Wersja programu: ", "Program version: ");
    const int want = MainFontTextWidth(fileLabel);
    // Blanks are added until the second label is at least as wide as the first, so the versions
    // line up to within one blank. The limit of 200 ends the loop should a blank have no width.
    for (int guard = 0; MainFontTextWidth(programLabel) < want && guard < 200; ++guard)
        programLabel += ' ';
    fileLine = fileLabel + fileVersion;
    programLine = programLabel + QString::fromLatin1(ProgramFormatVersion);
}

} // namespace ziruvav
