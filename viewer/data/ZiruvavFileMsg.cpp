#include "ZiruvavFileMsg.h"

#include "ViewerServices.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include "ConfBox.h"
#if __has_include("ZiruvavFun.h")
#define ZEL_HAVE_FITPATH 1
#include "ZiruvavFun.h"
#endif

namespace ziruvav {

QString LangText(const char* polish, const char* english)
{
    return QString::fromUtf8(ViewerServices().LanguageIndex() == 0 ? polish : english);
}

QString ErrorCaption() { return LangText("Błąd", "Error"); }

int MainFontTextWidth(const QString& text)
{
    return QFontMetrics(ViewerServices().Font()).horizontalAdvance(text);
}

int WorkAreaWidth()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().width() : 800;
}

namespace {

int HalfWorkAreaWidth() { return WorkAreaWidth() / 2; }

} // namespace

QString ShortFileName(const QString& fileName)
{
    return FitPathTo(fileName, ViewerServices().Font(), HalfWorkAreaWidth());
}

QString FitPathTo(const QString& path, const QFont& font, int width)
{
#ifdef ZEL_HAVE_FITPATH
    return FitPathText(path, font, width);
#else
    return QFontMetrics(font).elidedText(path, Qt::ElideMiddle, width);
#endif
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
    for (int guard = 0; MainFontTextWidth(programLabel) < want && guard < 200; ++guard)
        programLabel += ' ';
    fileLine = fileLabel + fileVersion;
    programLine = programLabel + QString::fromLatin1(ProgramFormatVersion);
}

} // namespace ziruvav
