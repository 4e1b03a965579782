// A second program for the messaging tests:
//   zel_test_ipcpeer <class> <title> [--widget] [--hold <section name> <mutex name>]
//                    [--names <name>,<name>...] [--second <title>]
// Registers one top-level window (a shown QMainWindow with --widget) and answers
// the ZELTEST_ messages below. With --hold it keeps a section (64 bytes, filled
// with 0x5A) and a locked mutex for its whole life. With --names it registers those
// names first, in their order, answers the i-th with 100 + i, and ZELTEST_Tell (WParam
// i) sends the i-th to the sender's window and answers what that answered. With
// --second it has a second window of that title, which ZELTEST_DropSecond ends: after
// holding up its main thread for WParam ms (nothing of its event loop runs meanwhile), and
// then it sends ZELTEST_Echo to the sender's window at once, before its event loop goes on.
#include "FdIo.h"
#include "Messages.h"
#include "NamedMutex.h"
#include "SharedSection.h"
#include "System.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <chrono>

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace plat;
using zeltest::ReadAll;
using zeltest::WriteAll;

namespace {

uint32_t Fnv1a(const QByteArray& b)
{
    uint32_t h = 2166136261u;
    for (char c : b) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// Connects to the Unix socket named by ZELTEST_PINGPONG; -1 when that fails.
int ConnectPingPong()
{
    const char* path = std::getenv("ZELTEST_PINGPONG");
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (!path || std::strlen(path) >= sizeof addr.sun_path)
        return -1;
    std::strcpy(addr.sun_path, path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString className = QString::fromLocal8Bit(argv[1]);
    const QString title = QString::fromLocal8Bit(argv[2]);
    bool withWidget = false;
    std::unique_ptr<SharedSection> heldSection;
    std::unique_ptr<NamedMutex> heldMutex;
    QList<UINT> names;
    QString secondTitle;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--names") == 0 && i + 1 < argc) {
            for (const QString& name : QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(',')))
                names << RegisterWindowMessage(name);
        } else if (std::strcmp(argv[i], "--second") == 0 && i + 1 < argc) {
            secondTitle = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--widget") == 0) {
            withWidget = true;
        } else if (std::strcmp(argv[i], "--hold") == 0 && i + 2 < argc) {
            heldSection = SharedSection::Create(QString::fromLocal8Bit(argv[i + 1]), 64);
            heldMutex = NamedMutex::Create(QString::fromLocal8Bit(argv[i + 2]));
            if (!heldSection || !heldMutex || !heldMutex->Lock(0))
                return 3;
            std::memset(heldSection->Data(), 0x5A, heldSection->Size());
            i += 2;
        }
    }

    const UINT msgBlock = RegisterWindowMessage("ZELTEST_Block");
    // The same protocol as a receiver uses it: the block is copied, its size answered.
    const UINT msgBlockCopy = RegisterWindowMessage("ZELTEST_BlockCopy");
    const UINT msgWho = RegisterWindowMessage("ZELTEST_Who");
    const UINT msgEcho = RegisterWindowMessage("ZELTEST_Echo");
    const UINT msgCallBack = RegisterWindowMessage("ZELTEST_CallBack");
    const UINT msgStorm = RegisterWindowMessage("ZELTEST_Storm");
    const UINT msgStormDone = RegisterWindowMessage("ZELTEST_StormDone");
    const UINT msgModal = RegisterWindowMessage("ZELTEST_Modal");
    const UINT msgEndModal = RegisterWindowMessage("ZELTEST_EndModal");
    const UINT msgPostSeq = RegisterWindowMessage("ZELTEST_PostSeq");
    const UINT msgPostCount = RegisterWindowMessage("ZELTEST_PostCount");
    const UINT msgDie = RegisterWindowMessage("ZELTEST_Die");
    const UINT msgQuit = RegisterWindowMessage("ZELTEST_Quit");
    const UINT msgMinimize = RegisterWindowMessage("ZELTEST_Minimize");
    const UINT msgWindowState = RegisterWindowMessage("ZELTEST_WindowState");
    const UINT msgRetitle = RegisterWindowMessage("ZELTEST_Retitle");
    // Echoes blocks of WParam bytes on a Unix socket (ZELTEST_PINGPONG) until it closes:
    // LParam 0 on a thread of its own, 1 from the event loop.
    const UINT msgPingPong = RegisterWindowMessage("ZELTEST_PingPong");
    const UINT msgTell = RegisterWindowMessage("ZELTEST_Tell");
    // Holds up its main thread for WParam ms (and with it what its event loop does).
    const UINT msgSleep = RegisterWindowMessage("ZELTEST_Sleep");
    const UINT msgDropSecond = RegisterWindowMessage("ZELTEST_DropSecond");

    std::unique_ptr<QMainWindow> widget;
    if (withWidget) {
        widget = std::make_unique<QMainWindow>();
        widget->setWindowTitle(title);
        widget->show();
    }
    TopWindow window(className, title, widget.get());
    if (!window.IsValid())
        return 4;
    std::unique_ptr<TopWindow> second;
    if (!secondTitle.isEmpty())
        second = std::make_unique<TopWindow>(className, secondTitle);
    QuitOnTerminationSignals();

    QPointer<QDialog> modal;
    int postsSeen = 0;
    bool postsInOrder = true;

    window.SetHandler([&](const Message& m) -> LRESULT {
        if (const qsizetype i = names.indexOf(m.msg); i >= 0 && m.msg != 0)
            return 100 + LRESULT(i);
        if (m.msg == msgTell)
            return m.wParam < WPARAM(names.size()) ? SendMessage(m.senderWindow, names[qsizetype(m.wParam)], 0, 0, 10000)
                                                   : -1;
        if (m.msg == msgSleep) {
            std::this_thread::sleep_for(std::chrono::milliseconds(m.wParam));
            return 1;
        }
        if (m.msg == msgDropSecond) {
            std::this_thread::sleep_for(std::chrono::milliseconds(m.wParam));
            second.reset();
            if (m.senderWindow != 0)
                SendMessage(m.senderWindow, msgEcho, 0, 0, 10000);
            return 1;
        }
        if (m.msg == msgBlock || m.msg == msgBlockCopy) {
            // The block protocol: name + sender handle + own handle, size in WParam,
            // the sender's window in LParam (accepted only when it really sent it).
            if (m.wParam == 0 || m.senderWindow == 0 || static_cast<HWND>(m.lParam) != m.senderWindow)
                return -1;
            const QString name = QStringLiteral("ZELTEST_Block") + QString::number(m.senderWindow) +
                                 QString::number(window.Handle());
            auto section = SharedSection::Open(name, m.wParam);
            if (!section)
                return -2;
            const QByteArray copy = section->Read(m.wParam);
            return m.msg == msgBlock ? static_cast<LRESULT>(Fnv1a(copy)) : static_cast<LRESULT>(copy.size());
        }
        if (m.msg == msgWho)
            return m.wParam == 1 ? static_cast<LRESULT>(m.senderPid) : static_cast<LRESULT>(m.senderWindow);
        if (m.msg == msgEcho)
            return static_cast<LRESULT>(m.wParam) + 1;
        if (m.msg == msgCallBack)
            return 2 * SendMessage(m.senderWindow, msgEcho, m.wParam, 0);
        if (m.msg == msgStorm) {
            const HWND back = m.senderWindow;
            const int count = static_cast<int>(m.wParam);
            QTimer::singleShot(0, [=] {
                int good = 0;
                for (int i = 0; i < count; ++i)
                    if (SendMessage(back, msgEcho, i, 0) == i + 1)
                        ++good;
                PostMessage(back, msgStormDone, good, 0);
            });
            return 1;
        }
        if (m.msg == msgModal) {
            QTimer::singleShot(0, [&] {
                QDialog dlg(widget.get());
                dlg.setWindowTitle(QStringLiteral("modal"));
                modal = &dlg;
                dlg.exec();
            });
            return 1;
        }
        if (m.msg == msgEndModal) {
            if (!modal)
                return 0;
            modal->accept();
            return 1;
        }
        if (m.msg == msgPostSeq) {
            if (!m.posted || static_cast<int>(m.wParam) != postsSeen)
                postsInOrder = false;
            ++postsSeen;
            return 0;
        }
        if (m.msg == msgPostCount)
            return postsInOrder ? postsSeen : -1;
        if (m.msg == msgRetitle && widget) {
            widget->setWindowTitle(QStringLiteral("ZEL Ziruvav  wersja Beta"));
            return 1;
        }
        if (m.msg == msgMinimize && widget) {
            widget->showMinimized();
            return 1;
        }
        if (m.msg == msgWindowState && widget)
            return (widget->isMinimized() ? 1 : 0) | (widget->isActiveWindow() ? 2 : 0);
        if (m.msg == msgPingPong && m.wParam > 0) {
            const int fd = ConnectPingPong();
            if (fd < 0)
                return 0;
            const size_t size = m.wParam;
            if (m.lParam == 0) {
                std::thread([fd, size] {
                    std::vector<char> b(size);
                    while (ReadAll(fd, b.data(), size) && WriteAll(fd, b.data(), size)) {
                    }
                    ::close(fd);
                }).detach();
                return 1;
            }
            auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, &app);
            QObject::connect(n, &QSocketNotifier::activated, n, [n, fd, size] {
                std::vector<char> b(size);
                if (!ReadAll(fd, b.data(), size) || !WriteAll(fd, b.data(), size)) {
                    n->setEnabled(false);
                    n->deleteLater();
                    ::close(fd);
                }
            });
            return 1;
        }
        if (m.msg == msgDie)
            ::raise(SIGKILL);
        if (m.msg == msgQuit) {
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
            return 1;
        }
        return 0;
    });
    return app.exec();
}
