#include "RuntimeFolderBox.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstdio>

#include "ConfBox.h"
#include "RuntimeFolder.h"

namespace {

// The reason on standard error, for a session without a desktop, and in a box.
void Tell(const QString& text, const QString& caption, bool polish, unsigned icon)
{
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), line.toLocal8Bit().constData());
    std::fflush(stderr);
    ConfirmLanguage = polish ? 21 : 9;
    ConfirmOK(nullptr, text, caption, icon);
}

} // namespace

bool RuntimeFolderUsable(bool polish, const QString& caption)
{
    const plat::RuntimeFolderState state = plat::CheckRuntimeFolder();
    if (!state.Usable()) {
        Tell(plat::RuntimeFolderMessage(state, polish), caption, polish, MB_ICONSTOP);
        return false;
    }
    // While the program runs, a folder that can no longer be had is told of once (the
    // layer finds it on its next use, from whichever thread; the box is the main
    // thread's), and so is what another program took in a folder made anew and a lock of
    // the folder held too long. The folder is looked at every second also while the
    // program is idle, so that it is made again when it is gone (and what the program
    // had there put back), or told of.
    QCoreApplication* app = QCoreApplication::instance();
    const QPointer<QCoreApplication> alive(app);
    const auto later = [alive, polish, caption](QString text) {
        if (!alive)
            return;
        QMetaObject::invokeMethod(
            alive.data(), [text, polish, caption] { Tell(text, caption, polish, MB_ICONEXCLAMATION); },
            Qt::QueuedConnection);
    };
    plat::SetRuntimeFolderLostReport([later, polish](const plat::RuntimeFolderState& lost) {
        later(plat::RuntimeFolderMessage(lost, polish, plat::RuntimeFolderMoment::Running));
    });
    plat::SetRuntimeFolderNoticeReport([later, polish](const plat::RuntimeFolderNotice& notice) {
        later(plat::RuntimeFolderNoticeMessage(notice, polish));
    });
    plat::WatchRuntimeFolder();
    return true;
}
