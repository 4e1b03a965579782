// link_parent: a parent program on the parent side of the link, for the link's tests.
//
//   link_parent PROGRAM MASK [SWITCH...]
//
// Starts PROGRAM as its child (child id 0, the switches after the mask) and prints
// "PARENT <own window>" and "CHILDPID <pid>", then a line for each thing the link
// reports: "CHILDCALL <accepted 0|1> <child window>", "FRAMEREAD <hex>",
// "DEVICENAME <text>|<size>" ("DEVICENAME -" when unreadable), "DEVICELIST <items
// joined by |>", "STATUS <index> <text>", "CLOSECHILD", "DESTROYCHILD", "CHILDENDED"
// (the linked child's process ended; after "lookonend" the parent looks at its window
// then, as a parent with a watchdog does, and prints "WATCH ..." too).
// Lines on standard input: "write <hex>" (FrameWrite), "show", "hide", "mask <n>",
// "close [ms]" (waits up to ms, 2000 unless given; prints "CLOSED <0|1> <ms waited>"),
// "visible" ("VISIBLE <0|1>" of the child's window), "watch" ("WATCH none|alive|gone"),
// "watchevery <ms>" (from then on it looks at its child's window that often, as a parent's
// watchdog does, and says "WATCH gone" when it finds it gone);
// the others are answered "DONE <command>".
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "Messages.h"
#include "ParentLink.h"
#include "StdioLines.h"

using namespace sharelink;
using zeltest::HexText;
using zeltest::SayLine;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    plat::TopWindow window(QStringLiteral("TLinkParent"), QStringLiteral("Link parent"));
    ParentLink link(window.Handle());

    link.OnChildCall = [&](bool accepted) {
        SayLine(QStringLiteral("CHILDCALL %1 %2").arg(accepted ? 1 : 0).arg(link.Child()));
    };
    link.OnFrameRead = [](const QByteArray& f) { SayLine("FRAMEREAD " + HexText(f)); };
    link.OnDeviceName = [](const std::optional<QByteArray>& b) {
        SayLine(b ? QStringLiteral("DEVICENAME %1|%2").arg(BlockText(*b)).arg(b->size()) : QStringLiteral("DEVICENAME -"));
    };
    link.OnDeviceList = [](const QByteArray& b) { SayLine("DEVICELIST " + BlockText(b).replace("\r\n", "|")); };
    link.OnShareStatus = [](const TShareStatus& s) { SayLine(QStringLiteral("STATUS %1 %2").arg(s.index).arg(s.text)); };
    link.OnCloseChild = [] { SayLine(QStringLiteral("CLOSECHILD")); };
    link.OnDestroyChild = [] { SayLine(QStringLiteral("DESTROYCHILD")); };
    bool lookOnEnd = false;
    const auto watch = [&link] {
        const ChildWatch w = link.CheckChild();
        SayLine(QStringLiteral("WATCH ") + (w == ChildWatch::Alive ? "alive" : w == ChildWatch::Gone ? "gone" : "none"));
    };
    link.OnChildProcessEnd = [&] {
        SayLine(QStringLiteral("CHILDENDED"));
        if (lookOnEnd) watch();
    };
    window.SetHandler([&](const plat::Message& m) {
        link.HandleMessage(m);
        return plat::LRESULT(0);
    });

    QStringList switches;
    for (int i = 3; i < argc; ++i) switches << QString::fromLocal8Bit(argv[i]);
    const pid_t pid = link.Start(QString::fromLocal8Bit(argv[1]), QString::fromLatin1(argv[2]).toUInt(), {}, switches);
    SayLine(QStringLiteral("PARENT %1").arg(window.Handle()));
    SayLine(QStringLiteral("CHILDPID %1").arg(pid));

    zeltest::StdinLines input(
        [&](const QString& line) {
            const QString cmd = line.section(' ', 0, 0);
            const QString arg = line.section(' ', 1);
            if (cmd == "close") {
                QElapsedTimer waited;
                waited.start();
                const bool closed = link.Close(arg.isEmpty() ? 2000 : arg.toInt());
                SayLine(QStringLiteral("CLOSED %1 %2").arg(closed ? 1 : 0).arg(waited.elapsed()));
                return;
            }
            if (cmd == "visible") {
                SayLine(QStringLiteral("VISIBLE %1").arg(plat::IsWindowVisible(link.Child()) ? 1 : 0));
                return;
            }
            if (cmd == "watch") {
                watch();
                return;
            }
            if (cmd == "watchevery") {
                auto* timer = new QTimer(&app);
                QObject::connect(timer, &QTimer::timeout, &app, [&link, timer] {
                    if (link.CheckChild() != ChildWatch::Gone) return;
                    SayLine(QStringLiteral("WATCH gone"));
                    timer->stop();
                });
                timer->start(arg.toInt());
            }
            if (cmd == "lookonend") lookOnEnd = true;
            else if (cmd == "write") link.SendFrame(QByteArray::fromHex(arg.toLatin1()));
            else if (cmd == "show") link.Show();
            else if (cmd == "hide") link.Hide();
            else if (cmd == "mask") link.ChangeSendMask(arg.toUInt());
            SayLine("DONE " + cmd);
        },
        [&] { app.quit(); });
    return app.exec();
}
