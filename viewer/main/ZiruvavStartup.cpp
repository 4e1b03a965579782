#include "ZiruvavStartup.h"

#include <QFile>
#include <QFileInfo>

#include "Messages.h"
#include "SharedSection.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavDefs.h"

namespace ziruvav {

const TViewerMessages& RegisterViewerMessages()
{
    static const TViewerMessages m = [] {
        const auto reg = [](const char* name) { return plat::RegisterWindowMessage(QLatin1String(name)); };
        TViewerMessages r;
        r.singleInstance = reg(kSingleInstanceMessage);
        r.dataLock = DataLockMessage();
        r.lockIcon = reg(kLockIconMessage);
        r.newIcon = reg(kNewIconMessage);
        r.fatGetFiles = reg("TAVORIX_FATDRIVER_SHARE_FatGetFiles");
        r.fatSaveFiles = reg("TAVORIX_FATDRIVER_SHARE_FatSaveFiles");
        r.fatSaveFilesOK = reg("TAVORIX_FATDRIVER_SHARE_FatSaveFilesOK");
        r.fatBeginRead = reg("TAVORIX_FATDRIVER_SHARE_FatBeginRead");
        r.fatEndRead = reg("TAVORIX_FATDRIVER_SHARE_FatEndRead");
        r.fatBreak = reg("TAVORIX_FATDRIVER_SHARE_FatBreak");
        return r;
    }();
    return m;
}

plat::HWND FindRunningViewer()
{
    const QString cls = QLatin1String(kMainWindowClass);
    for (const QString& title : {QString::fromUtf8(ProgramCaption), ProgramTitleBeta.Pick(LangIndexPolish),
                                 ProgramTitleBeta.Pick(LangIndexEnglish)})
        if (const plat::HWND h = plat::FindWindow(cls, title))
            return h;
    return 0;
}

QByteArray HandOverText(const QStringList& params)
{
    QByteArray text;
    for (const QString& p : params)
        text += QFile::encodeName(p) + "\r\n";
    return text;
}

bool HandOverToRunningViewer(plat::HWND viewer, const QStringList& params)
{
    if (!plat::IsWindowEnabled(viewer))
        return false;
    // Relative names stand for files in this start's folder, not the running viewer's.
    QStringList names;
    for (const QString& p : params)
        names << (p.isEmpty() ? p : QFileInfo(p).absoluteFilePath());
    const QByteArray text = HandOverText(names);
    // An empty text makes no section; the message still brings the viewer forward.
    std::unique_ptr<plat::SharedSection> section;
    if (!text.isEmpty()) {
        section = plat::SharedSection::Create(QLatin1String(kHandOverSection), size_t(text.size()));
        if (section && !section->AlreadyExisted())
            memcpy(section->Data(), text.constData(), size_t(text.size()));
        else
            section.reset();
    }
    plat::SendMessage(viewer, RegisterViewerMessages().singleInstance,
                      section ? plat::WPARAM(text.size()) : 0, 0);
    plat::SetForegroundWindow(viewer);
    return true;
}

QString ReadHandOverText(size_t announced)
{
    const std::unique_ptr<plat::SharedSection> section =
        plat::SharedSection::Open(QLatin1String(kHandOverSection), announced);
    if (!section)
        return {};
    QByteArray bytes = section->Read(announced);
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QFile::decodeName(bytes);
}

QStringList SplitHandOverText(const QString& text)
{
    QStringList out = text.split(QStringLiteral("\r\n"));
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

} // namespace ziruvav
