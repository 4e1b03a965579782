#pragma once
// A helper program (a simulated meter, a test peer) whose standard output lines are
// gathered as they come, waiting for processes to end, and holding one still.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zeltest {

// The child the process starts ends with it, even when the test is killed or hangs
// and is ended from outside: a simulator or peer never outlives its test.
inline void EndWithThisProcess(QProcess& p)
{
    const pid_t parent = ::getpid();
    p.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
}

// Holds a child process of this one stopped (SIGSTOP) while it lives and lets it go on
// (SIGCONT) when it goes: whatever the test changes meanwhile, the process finds changed in
// one step, not half-way while it works. Made once every thread of the process has
// stopped; Stopped() is false when the process ended instead.
class HeldStill {
public:
    explicit HeldStill(qint64 pid) : pid_(static_cast<pid_t>(pid))
    {
        if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0)
            return;
        // The stop is told once the whole process has stopped; WNOWAIT leaves the news
        // (and an end that comes instead) to QProcess.
        siginfo_t info {};
        int rc;
        do {
            rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WEXITED | WNOWAIT);
        } while (rc != 0 && errno == EINTR);
        stopped_ = rc == 0 && info.si_code == CLD_STOPPED;
    }
    ~HeldStill()
    {
        if (pid_ > 0)
            ::kill(pid_, SIGCONT);
    }
    HeldStill(const HeldStill&) = delete;
    HeldStill& operator=(const HeldStill&) = delete;
    bool Stopped() const { return stopped_; }

private:
    pid_t pid_;
    bool stopped_ = false;
};

class LineProcess {
public:
    LineProcess(const QString& program, const QStringList& args)
    {
        p_.setProgram(program);
        p_.setArguments(args);
        p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        EndWithThisProcess(p_);
        QObject::connect(&p_, &QProcess::readyReadStandardOutput, [this] {
            buf_ += p_.readAllStandardOutput();
            qsizetype nl;
            while ((nl = buf_.indexOf('\n')) >= 0) {
                lines_ << QString::fromUtf8(buf_.left(nl));
                buf_.remove(0, nl + 1);
            }
        });
        p_.start();
    }
    ~LineProcess()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(3000);
        }
    }
    LineProcess(const LineProcess&) = delete;
    LineProcess& operator=(const LineProcess&) = delete;

    bool Started() { return p_.waitForStarted(20000); }
    void Send(const QString& line) { p_.write((line + "\n").toUtf8()); }
    void Kill() { p_.kill(); p_.waitForFinished(3000); }
    qint64 Pid() const { return p_.processId(); }
    QProcess& Process() { return p_; }
    const QStringList& Lines() const { return lines_; }
    // Index of the first line from `from` that starts with `prefix`, waiting up to ms.
    int Wait(const QString& prefix, int ms = 20000, int from = 0)
    {
        return WaitLine([&](const QString& l) { return l.startsWith(prefix); }, ms, from);
    }
    // Index of the first line from `from` that matches the pattern, waiting up to ms.
    int WaitMatch(const QString& pattern, int ms = 20000, int from = 0)
    {
        const QRegularExpression re(pattern);
        return WaitLine([&](const QString& l) { return re.match(l).hasMatch(); }, ms, from);
    }
    // For the simulated meters (tools/): a control line, once the simulator answered it
    // ("OK", "ERR ..." or the state asked for). Every line the simulator wrote before it
    // took the control line is in Lines() then; frames after the answer met it in its new
    // state. The index of the answer, or -1.
    int Control(const QString& line, int ms = 20000)
    {
        const int from = int(lines_.size());
        Send(line);
        return WaitMatch(QStringLiteral("^(OK|ERR|STATE|SETTINGS|MEMORY)"), ms, from);
    }
    // Asks with `line` again and again, each time waiting for the answer (the next line
    // that starts with `prefix`), until an answer is `want`; up to ms. For a state the
    // helper learns a moment later (a window's visibility as another program sees it).
    bool AskUntil(const QString& line, const QString& prefix, const QString& want, int ms = 20000)
    {
        const QDeadlineTimer dl(ms);
        int from = int(lines_.size());
        do {
            Send(line);
            const int answer = Wait(prefix, int(std::max<qint64>(dl.remainingTime(), 0)), from);
            if (answer < 0)
                return false;
            if (lines_[answer] == want)
                return true;
            from = answer + 1;
        } while (!dl.hasExpired());
        return false;
    }
    QString Line(int i) const { return i >= 0 && i < lines_.size() ? lines_[i] : QString(); }
    QString Dump() const { return lines_.join('\n'); }

private:
    // The lines are looked at once more after the deadline: what came while this thread
    // did not run still counts.
    template <class Fits>
    int WaitLine(const Fits& fits, int ms, int from)
    {
        const QDeadlineTimer dl(ms);
        for (bool last = false;;) {
            for (int i = from; i < lines_.size(); ++i)
                if (fits(lines_[i])) return i;
            if (last) return -1;
            last = dl.hasExpired();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    QProcess p_;
    QByteArray buf_;
    QStringList lines_;
};

// The process's state as /proc tells it ('R', 'S', 'Z' for a zombie ...); 0 when it is gone.
inline char ProcessState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    return close > 0 && close + 2 < s.size() ? s[close + 2] : '?';
}

// True when the process is gone or a zombie.
inline bool ProcessEnded(pid_t pid)
{
    const char state = ProcessState(pid);
    return state == 0 || state == 'Z' || state == 'X';
}

inline bool WaitEnded(pid_t pid, int ms)
{
    const QDeadlineTimer dl(ms);
    while (!ProcessEnded(pid)) {
        if (dl.hasExpired()) return ProcessEnded(pid);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(2);
    }
    return true;
}

// Waits up to ms for the process to end without running the event loop: for what must be
// right at once after the end, before the program's events ran.
inline bool WaitEndedQuietly(pid_t pid, int ms)
{
    const QDeadlineTimer dl(ms);
    while (!ProcessEnded(pid)) {
        if (dl.hasExpired()) return ProcessEnded(pid);
        QThread::msleep(2);
    }
    return true;
}

// Kills `process` (SIGKILL) and waits up to ms for the process `pid` to end: the
// milliseconds from the kill to that end (more than ms when it still runs then). Not
// `reaped`, the killed process stays a zombie meanwhile (nothing of this program's event
// loop runs, so its QProcess does not wait for it), as under a parent that reaps late.
inline qint64 KillAndTimeEnd(LineProcess& process, pid_t pid, int ms = 20000, bool reaped = true)
{
    QElapsedTimer since;
    since.start();
    bool ended;
    if (reaped) {
        process.Kill();
        ended = WaitEnded(pid, ms);
    } else {
        ::kill(pid_t(process.Pid()), SIGKILL);
        ended = WaitEndedQuietly(pid, ms);
    }
    return ended ? since.elapsed() : std::max<qint64>(since.elapsed(), ms + 1);
}

// Ends a program started by another one (a child the program under test started) at
// the test's end in any case.
struct PidGuard {
    pid_t pid = 0;
    ~PidGuard()
    {
        if (pid > 0 && !ProcessEnded(pid)) {
            ::kill(pid, SIGKILL);
            WaitEnded(pid, 3000);
        }
    }
};

} // namespace zeltest
