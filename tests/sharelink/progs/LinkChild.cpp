// link_child: a meter program on the child side of the link, for the link's tests.
//
//   link_child [LINK PARAMETERS...] [Name=TEXT] [Code=N] [As=WINDOW] [Talk] [Deaf] [Stubborn]
//
// Reads the parent from its command line, announces itself (ChildCall), names its device TEXT ("TEST-1 0001") and shares the
// device list "none|COM1". A frame from the parent gets device code N (7) in byte 4, in
// the parent's block too, and comes back at once as the meter's answer: the same frame
// with 0x80 added to its command (byte 3). ChildShow and ChildHide show and hide its
// window; a send mask is answered with the status "mask <n>"; CloseParent ends it; so
// does the watchdog when the parent is gone; ending otherwise posts DestroyChild.
// With As it claims WINDOW as its own in what it sends (a program posing as another).
// With Deaf it lets CloseParent pass unanswered and goes on (a program that hangs); with
// Stubborn it ignores SIGTERM (a program too busy to quit when asked).
// With Talk (a test drives it, not its parent) it prints "CHILD <own window> <parent>
// <id>" and "ANNOUNCED", and takes lines on standard input: "frame <hex>" (FrameRead),
// "status <n> <text>", "name <text>"; each is answered "SENT <0|1>"; "unwindow" takes its
// window away while it runs on (a program its parent can no longer reach), "quit" ends
// it as a close of its own does (DestroyChild). The file transfer
// of ZEL40 too: "fatbegin", "fatend" (FatBeginRead, FatEndRead), "fatsave <hex>" (the
// block in its FatSaveFiles section), "fatsavebad" (FatSaveFiles with no section); a
// FatSaveFilesOK that comes is told as "FATOK", a FatGetFiles as "FATGETFILES <flag>".
// Started by the program under test, it talks through the folder named by the
// environment's LINK_CHILD_TALK instead: lines out appended to its file "out", lines in
// from its FIFO "in".
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <memory>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "ChildLink.h"
#include "Messages.h"
#include "StdioLines.h"
#include "System.h"

using namespace sharelink;
using zeltest::SayLine;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QWidget widget;
    widget.setWindowTitle(QStringLiteral("Link child"));
    widget.resize(200, 80);
    auto window = std::make_unique<plat::TopWindow>(QStringLiteral("TLinkChild"), widget.windowTitle(), &widget);
    const plat::HWND self = window->Handle();

    ChildLink link;
    link.SetWindow(self);
    QString name = QStringLiteral("TEST-1 0001");
    char code = 7;
    bool talk = false, deaf = false, stubborn = false;
    const QByteArray talkDir = qgetenv("LINK_CHILD_TALK");
    if (!talkDir.isEmpty()) {
        talk = std::freopen((talkDir + "/out").constData(), "a", stdout) != nullptr;
        const int in = ::open((talkDir + "/in").constData(), O_RDWR);
        if (in >= 0) ::dup2(in, STDIN_FILENO);
    }
    for (QString p : app.arguments().mid(1)) {
        if (p.startsWith(QLatin1String("Name="))) name = p.mid(5);
        if (p.startsWith(QLatin1String("Code="))) code = char(p.mid(5).toInt());
        if (p == QLatin1String("Talk")) talk = true;
        if (p == QLatin1String("Deaf")) deaf = true;
        if (p == QLatin1String("Stubborn")) stubborn = true;
        if (p.startsWith(QLatin1String("As="))) link.SetWindow(p.mid(3).toUInt());
        ParseLinkParameter(p, link.State(), plat::GetTickCount());
    }
    FinishLinkParameters(link.State());
    const auto say = [talk](const QString& line) {
        if (talk) SayLine(line);
    };
    say(QStringLiteral("CHILD %1 %2 %3").arg(self).arg(link.Parent()).arg(link.State().childId));

    link.OnFrameWrite = [&](QByteArray& frame) {
        if (frame.size() <= 5) return;
        frame[4] = code;
        QByteArray answer = frame;
        answer[3] = char(uchar(answer[3]) | 0x80);
        QTimer::singleShot(0, &app, [&link, answer] { link.ShareFrameRead(answer); });
    };
    link.OnShow = [&] { widget.show(); };
    link.OnHide = [&] { widget.hide(); };
    link.OnSendMask = [&](uint32_t mask) { link.ShareStatus(0, QStringLiteral("mask %1").arg(mask)); };
    link.OnEnd = [&] { app.quit(); };
    const UINT fatSaveFiles = RegisterShareMessage(fat::FatSaveFiles);
    const UINT fatSaveFilesOK = RegisterShareMessage(fat::FatSaveFilesOK);
    const UINT fatGetFiles = RegisterShareMessage(fat::FatGetFiles);
    window->SetHandler([&](const plat::Message& m) {
        if (m.msg == fatSaveFilesOK) say(QStringLiteral("FATOK"));
        else if (m.msg == fatGetFiles) say(QStringLiteral("FATGETFILES %1").arg(m.lParam));
        else if (!(deaf && m.msg == LinkMessages().closeParent)) link.HandleMessage(m);
        return plat::LRESULT(0);
    });

    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] { link.CheckParent(plat::GetTickCount()); });
    watchdog.start(500);

    std::unique_ptr<zeltest::StdinLines> input;
    if (talk) input = std::make_unique<zeltest::StdinLines>([&](const QString& line) {
        const QString cmd = line.section(' ', 0, 0);
        const QString arg = line.section(' ', 1);
        bool sent = false;
        if (cmd == "frame") sent = link.ShareFrameRead(QByteArray::fromHex(arg.toLatin1()));
        else if (cmd == "status") sent = link.ShareStatus(arg.section(' ', 0, 0).toInt(), arg.section(' ', 1));
        else if (cmd == "name") sent = link.ShareDeviceNameChanged(arg);
        else if (cmd == "fatbegin" || cmd == "fatend")
            sent = plat::PostMessage(link.Parent(), RegisterShareMessage(cmd == "fatbegin" ? fat::FatBeginRead : fat::FatEndRead),
                                     self, 0, self);
        else if (cmd == "fatsave")
            sent = SendShareBlock(link.Parent(), fatSaveFiles, fat::FatSaveFiles, link.Parent(), self,
                                  QByteArray::fromHex(arg.toLatin1()), self);
        else if (cmd == "unwindow") sent = (window.reset(), true);
        else if (cmd == "quit") sent = (QTimer::singleShot(0, &app, [&app] { app.quit(); }), true);
        else if (cmd == "fatsavebad")
            sent = plat::PostMessage(link.Parent(), fatSaveFiles, 64, plat::LPARAM(self), self);
        say(QStringLiteral("SENT %1").arg(sent ? 1 : 0));
    });

    widget.show();
    QTimer::singleShot(0, &app, [&] {
        link.Announce();
        link.ShareDeviceNameChanged(name);
        link.ShareDeviceList({QStringLiteral("none"), QStringLiteral("COM1")});
        say(QStringLiteral("ANNOUNCED"));
    });
    if (stubborn)
        std::signal(SIGTERM, SIG_IGN);
    else
        plat::QuitOnTerminationSignals();
    const int rc = app.exec();
    link.Destroyed();
    return rc;
}
