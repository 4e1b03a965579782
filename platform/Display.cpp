#include "Display.h"

#include <QtGlobal>

#include <cstdio>
#include <unistd.h>

namespace plat {

namespace {

// The arguments' value of a switch Qt takes, as `-name VALUE` or `--name VALUE`; null when
// it is not among them.
QString SwitchValue(const QStringList& arguments, const char* name)
{
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        QString a = arguments[i];
        if (a.startsWith(QLatin1String("--")))
            a.remove(0, 1);
        if (a.startsWith(QLatin1Char('-')) && a.mid(1) == QLatin1String(name))
            return arguments[i + 1];
    }
    return {};
}

} // namespace

bool DisplayMissing(const QStringList& arguments, const QProcessEnvironment& env)
{
    const bool x11 = !env.value(QStringLiteral("DISPLAY")).isEmpty() ||
                     !SwitchValue(arguments, "display").isEmpty();
    const bool wayland = !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    QString platforms = SwitchValue(arguments, "platform");
    if (platforms.isEmpty())
        platforms = env.value(QStringLiteral("QT_QPA_PLATFORM"));
    if (platforms.isEmpty())
        return !x11 && !wayland;   // Qt's default: wayland when it is given, else xcb
    for (const QString& entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();   // options follow ':'
        if (name == QLatin1String("xcb")) {
            if (x11)
                return false;
        } else if (name.startsWith(QLatin1String("wayland"))) {
            if (wayland)
                return false;
        } else if (!name.isEmpty()) {
            return false;   // offscreen, minimal, vnc, linuxfb, eglfs, ...: no display
        }
    }
    return true;
}

QString NoDisplayMessage(bool polish)
{
    return polish ? QString::fromUtf8("Program potrzebuje ekranu sesji pulpitu (DISPLAY lub WAYLAND_DISPLAY), a nie ma "
                                      "żadnego, z którym mógłby się połączyć, więc kończy pracę.\n"
                                      "Uruchom go w sesji pulpitu albo wskaż ekran tej sesji w DISPLAY lub "
                                      "WAYLAND_DISPLAY.")
                  : QStringLiteral("The program needs a desktop session's display (DISPLAY or WAYLAND_DISPLAY) and has "
                                   "none it can reach, so it ends.\n"
                                   "Start it in a desktop session, or name that session's display in DISPLAY or "
                                   "WAYLAND_DISPLAY.");
}

namespace {

QtMessageHandler gFormerHandler = nullptr;
QByteArray gNoDisplayLine;      // "CAPTION: text\n" in the locale's encoding
bool gConnectFailed = false;    // Qt said it could not connect to the display

void TellNoDisplay()
{
    std::fwrite(gNoDisplayLine.constData(), 1, size_t(gNoDisplayLine.size()), stderr);
    std::fflush(stderr);
}

void WhileConnecting(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Qt's words (xcb, wayland) for a display it could not reach, and then for the end.
    if (text.contains(QLatin1String("could not connect to display"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("Failed to create wl_display"), Qt::CaseInsensitive))
        gConnectFailed = true;
    if (type == QtFatalMsg && gConnectFailed &&
        text.contains(QLatin1String("no Qt platform plugin could be initialized"), Qt::CaseInsensitive)) {
        TellNoDisplay();
        ::_exit(kNoDisplayExit);
    }
    // After a display that could not be reached, Qt's word that its plugin "could not be
    // loaded even though it was found" would only mislead.
    if (gConnectFailed && text.contains(QLatin1String("Could not load the Qt platform plugin")))
        return;
    gFormerHandler(type, context, text);
}

} // namespace

DisplayCheck::DisplayCheck(int argc, char** argv, bool polish, const QString& caption)
{
    gNoDisplayLine = (caption + QStringLiteral(": ") + NoDisplayMessage(polish) + QLatin1Char('\n')).toLocal8Bit();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (DisplayMissing(arguments, QProcessEnvironment::systemEnvironment())) {
        missing_ = true;
        TellNoDisplay();
        return;
    }
    gConnectFailed = false;
    gFormerHandler = qInstallMessageHandler(WhileConnecting);
    watching_ = true;
}

void DisplayCheck::Made()
{
    if (!watching_)
        return;
    watching_ = false;
    // Put back what was there unless a handler was put in place meanwhile.
    const QtMessageHandler now = qInstallMessageHandler(gFormerHandler);
    if (now != WhileConnecting)
        qInstallMessageHandler(now);
}

} // namespace plat
