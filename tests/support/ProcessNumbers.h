#pragma once
// Processes known by their number: a program that starts and never says a word, and a
// process that takes the number of one that ended, as the kernel does once its numbers
// have come round. For the tests that a program follows the process it started, not a
// number that may name another process by then. And the two ways a process is held: by
// the kernel's process descriptor, or without one (its number and start time).
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <linux/sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LineProcess.h"
#include "System.h"
#include "TestEnv.h"

namespace zeltest {

// A program that runs (a minute at most) and says nothing, whatever its arguments: a
// meter program started that has not announced itself yet.
inline QString SilentProgram()
{
    const QString path = TestRootDir() + "/silent_program";
    QFile f(path);
    if (!f.exists() && f.open(QIODevice::WriteOnly)) {
        f.write("#!/bin/sh\nexec sleep 60\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return path;
}

// A child process of this test, killed and reaped with the object (and killed with its
// test): nothing else reaps it, so that once it ended it stays a zombie until then.
class OwnChild {
public:
    OwnChild() = default;
    ~OwnChild()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    OwnChild(const OwnChild&) = delete;
    OwnChild& operator=(const OwnChild&) = delete;

    pid_t Pid() const { return pid_; }

protected:
    pid_t pid_ = 0;
};

// A process of this test that lives under the given number, taken once the process that
// had it is gone (waited for up to ms, without the event loop). It only waits, and is
// killed with the object or with its test. Choosing a number takes the right to it (root,
// CAP_CHECKPOINT_RESTORE); where the machine does not give it, Pid() is 0.
class ProcessAtNumber : public OwnChild {
public:
    explicit ProcessAtNumber(pid_t number, int ms = 20000)
    {
#ifdef SYS_clone3
        const pid_t parent = ::getpid();
        pid_t want = number;
        clone_args args {};
        args.exit_signal = SIGCHLD;
        args.set_tid = reinterpret_cast<uintptr_t>(&want);
        args.set_tid_size = 1;
        const QDeadlineTimer dl(ms);
        for (;;) {
            const long r = ::syscall(SYS_clone3, &args, sizeof args);
            if (r == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent) ::_exit(127);
                for (;;) ::pause();
            }
            if (r > 0) {
                pid_ = pid_t(r);
                return;
            }
            // EEXIST: the number is still taken (the process has not ended or is not reaped).
            if (errno != EEXIST || dl.hasExpired()) return;
            QThread::msleep(2);
        }
#else
        (void)number;
        (void)ms;
#endif
    }
};

// A test of a process's hold, run both with process descriptors (GetParam() true) and as
// where the kernel refuses them (a seccomp filter, an older kernel): the watches made
// within it hold the process by its number and start time then. Each file derives its
// own suite from it and instantiates it with ::testing::Bool() and HoldName.
class EitherProcessHold : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { plat::detail::RefuseProcessDescriptors(!GetParam()); }
    void TearDown() override { plat::detail::RefuseProcessDescriptors(false); }
};

inline std::string HoldName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "Descriptors" : "NoDescriptors";
}

} // namespace zeltest
