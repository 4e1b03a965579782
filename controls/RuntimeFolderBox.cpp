#include "RuntimeFolderBox.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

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
    // thread's). The folder is looked at every few seconds also while the program is
    // idle, so that it is made again when it is gone, or told of.
    QCoreApplication* app = QCoreApplication::instance();
    const QPointer<QCoreApplication> alive(app);
    plat::SetRuntimeFolderLostReport([alive, polish, caption](const plat::RuntimeFolderState& lost) {
        if (!alive)
            return;
        QMetaObject::invokeMethod(
            alive.data(),
            [lost, polish, caption] {
                Tell(plat::RuntimeFolderMessage(lost, polish, plat::RuntimeFolderMoment::Running), caption, polish,
                     MB_ICONEXCLAMATION);
            },
            Qt::QueuedConnection);
    });
    if (app) {
        auto* look = new QTimer(app);
        look->setInterval(kRuntimeFolderLookMs);
        QObject::connect(look, &QTimer::timeout, app, [] { plat::HoldRuntimeFolder(); });
        look->start();
    }
    return true;
}
