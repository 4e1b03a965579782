#pragma once
// Helpers of the messaging tests: a second program under test and waiting
// with a deadline while this program's event loop runs.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <functional>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

#include "LineProcess.h"
#include "Messages.h"
#include "ProcessNumbers.h"
#include "TestEnv.h"

namespace zeltest {

// A program of the build's program folder, ended (SIGKILL) when the test ends.
class Program {
public:
    Program(const QString& name, const QStringList& args)
    {
        proc_.setProgram(::ProgramDir() + "/" + name);
        proc_.setArguments(args);
        proc_.setProcessChannelMode(QProcess::ForwardedChannels);
        EndWithThisProcess(proc_);
        proc_.start();
    }
    ~Program()
    {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
    bool Started() { return proc_.waitForStarted(20000); }
    qint64 Pid() const { return proc_.processId(); }
    QProcess& Process() { return proc_; }

    // Waits for the window of this program with class and title; 0 when none came.
    plat::HWND WaitWindow(const QString& className, const QString& title, int ms = 20000)
    {
        plat::HWND h = 0;
        WaitUntil([&] {
            h = plat::FindWindow(className, title);
            return h != 0 || proc_.state() == QProcess::NotRunning;
        }, ms);
        return h;
    }

private:
    QProcess proc_;
};

// The test helper peer started without QProcess (fork and exec): nothing reaps it but this
// object at its end, so that once killed it stays a zombie for as long as the test likes.
class UnreapedPeer : public OwnChild {
public:
    UnreapedPeer(const QString& className, const QString& title)
    {
        const QByteArray path = QFile::encodeName(::ProgramDir() + "/zel_test_ipcpeer");
        const QByteArray c = className.toLocal8Bit(), t = title.toLocal8Bit();
        char* const argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(c.constData()),
                              const_cast<char*>(t.constData()), nullptr};
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            ::execv(path.constData(), argv);
            ::_exit(127);
        }
    }
};

// The test helper peer (tests/platform/progs/IpcPeer.cpp).
inline std::unique_ptr<Program> StartPeer(const QString& className, const QString& title,
                                          const QStringList& more = {})
{
    return std::make_unique<Program>(QStringLiteral("zel_test_ipcpeer"),
                                     QStringList {className, title} + more);
}

} // namespace zeltest
