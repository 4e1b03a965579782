/*
 * Answers questions about time, locale and installed programs, starts programs and watches for
 * their end, and ties signals, links and Qt's translations to the application object. A path from
 * FindProgram goes to StartProgram, and the pid it returns goes to a ProcessEndWatch. The watch
 * pins the process by a pidfd or, where none is to be had, by the start time ReadProcessStart
 * takes from /proc. End callbacks and signal handling need the QCoreApplication to exist first;
 * without it they are not set up.
 */
#include "System.h"

#include "Registry.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

uint64_t GetTickCount64()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Both parts are cut to whole milliseconds: 12 s and 345678901 ns give 12345.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Keeps the low 32 bits, so it starts again from 0 after 4294967296 ms, about 49.7 days. Compare
// two values by unsigned subtraction, not by size.
uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

int SystemLanguageId()
{
    // The first of these that is set decides, as for the C library's messages.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // An empty variable counts as unset. With LC_ALL empty and LANG=pl_PL.UTF-8 the answer is
        // Polish; with LC_ALL=C the search ends there and it is English.
        if (v && *v) {
            const QByteArray s = QByteArray(v).toLower();
            return (s.startsWith("pl_") || s == "pl" || s.startsWith("pl.") || s.startsWith("pl@"))
                       ? LangPolish
                       : LangEnglish;
        }
    }
    return LangEnglish;
}

bool SystemIsPolish() { return SystemLanguageId() == LangPolish; }

QString ProgramDir()
{
    // applicationDirPath() needs the application object; before there is one, the kernel's link to
    // the running file gives the folder.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return QFileInfo(exe.symLinkTarget()).absolutePath();
}

QString InstalledProgramFolder(const QString& settingsKeyName)
{
    if (settingsKeyName.isEmpty())
        return {};
    const RegKey key(TavorixKey(settingsKeyName));
    QString value = key.IsOpen() ? key.String(QString()) : QString();
    // QFileInfo splits only at "/" here, so backslashes must go before the folder part is taken.
    value.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (value.isEmpty())
        return {};
    const QFileInfo fi(value);
    QString dir = fi.isDir() ? value : fi.path();
    // For a bare name path() gives ".", which would mean the current folder, so such a value is
    // refused.
    if (!fi.isDir() && !value.contains(QLatin1Char('/')))
        return {};
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString FindProgram(const QString& programName, const QString& settingsKeyName)
{
    QString name = programName;
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    // Only bare names are looked up: a slash could lead out of the folder, and an absolute name
    // would replace it in filePath().
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    const auto usable = [](const QString& path) {
        const QFileInfo fi(path);
        return fi.isFile() && fi.isExecutable();
    };
    const QString own = QDir(ProgramDir()).filePath(name);
    if (usable(own))
        return own;
    const QString dir = InstalledProgramFolder(settingsKeyName);
    if (!dir.isEmpty()) {
        const QString there = QDir(dir).filePath(name);
        if (usable(there))
            return QFileInfo(there).absoluteFilePath();
    }
    return {};
}

pid_t StartProgram(const QString& programPath, const QStringList& args, const QString& workDir)
{
    if (programPath.isEmpty())
        return 0;
    qint64 pid = 0;
    // The detached program is not a child of this process, so waitpid() cannot tell its end.
    if (!QProcess::startDetached(programPath, args, workDir, &pid))
        return 0;
    return static_cast<pid_t>(pid);
}

std::optional<ProcessStart> ReadProcessStart(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buf[1024];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf - 1)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    // A process reaped between the open and the read makes the read fail, which counts as no
    // process.
    if (n <= 0)
        return std::nullopt;
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');   // the name may hold anything but ends here
    if (!p || p[1] != ' ' || !p[2])
        return std::nullopt;
    ProcessStart s;
    s.zombie = p[2] == 'Z' || p[2] == 'X';
    // After ") ": field 3 (the state) on; the start time is field 22.
    int field = 2;
    // The space after ")" makes field 3 and the 20th space makes field 22; the loop's last step
    // then leaves p on the first digit of the start time.
    for (++p; *p && field < 22; ++p)
        if (*p == ' ')
            ++field;
    char* last = nullptr;
    s.ticks = std::strtoull(p, &last, 10);
    if (field != 22 || last == p)
        return std::nullopt;
    return s;
}

namespace {
std::atomic<bool> gRefuseDescriptors {false};
} // namespace

void detail::RefuseProcessDescriptors(bool refuse) { gRefuseDescriptors = refuse; }

ProcessEndWatch::ProcessEndWatch(pid_t pid, std::function<void()> ended) : pid_(pid)
{
    if (pid <= 0)
        return;
    // Set beforehand, so that an ESRCH left by an earlier call is not taken for "no such process"
    // when the system call is skipped.
    errno = ENOSYS;
#ifdef SYS_pidfd_open
    if (!gRefuseDescriptors)
        fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
    if (fd_ >= 0 || errno == ESRCH) {
        gone_ = fd_ < 0;
    } else if (const auto s = ReadProcessStart(pid)) {
        // Without a descriptor, the start time tells this process from a later one.
        gone_ = s->zombie;
        start_ = s->ticks;
    } else {
        // Signal 0 only tests for the process; an EPERM failure still means that it exists.
        gone_ = ::kill(pid, 0) != 0 && errno == ESRCH;
    }
    Listen(std::move(ended));
}

void ProcessEndWatch::Listen(std::function<void()> ended)
{
    notifier_.reset();
    alive_ = std::make_shared<bool>(true);   // what was queued before is called no more
    auto* app = QCoreApplication::instance();
    if (!app || !ended || pid_ <= 0)
        return;
    // Run from the event loop, never inside the notifier's own event, so that `ended`
    // may destroy this watch.
    auto call = [app, alive = std::weak_ptr<bool>(alive_), ended = std::move(ended)] {
        QTimer::singleShot(0, app, [alive, ended] {
            // The token expires when Listen() replaces it or the watch is destroyed. The lambda
            // holds its own copy of `ended`, so destroying the watch from within it is fine.
            if (!alive.expired())
                ended();
        });
    };
    // There is nothing to wait on here: an end after construction is seen only by asking Ended().
    if (fd_ < 0) {
        if (gone_)
            call();   // no such process: it has ended
        return;
    }
    // The descriptor becomes readable once the process has ended (a zombie included).
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QSocketNotifier* n = notifier_.get();
    QObject::connect(n, &QSocketNotifier::activated, n, [n, call] {
        // The descriptor stays readable after the end, so an enabled notifier would fire again and
        // again.
        n->setEnabled(false);
        call();
    });
}

void ProcessEndWatch::SetEnded(std::function<void()> ended) { Listen(std::move(ended)); }

ProcessEndWatch::~ProcessEndWatch()
{
    // The notifier goes before its descriptor is closed, so the event loop never watches a closed
    // number.
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

bool ProcessEndWatch::Ended() const
{
    if (pid_ <= 0 || gone_)
        return true;
    if (fd_ >= 0) {
        pollfd p {fd_, POLLIN, 0};
        int n;
        while ((n = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
        }
        return n > 0 && (p.revents & (POLLIN | POLLHUP)) != 0;
    }
    if (start_) {
        const auto s = ReadProcessStart(pid_);
        // Noted 5000 and now 9000 under the same pid means another process, so the watched one has
        // ended.
        return !s || s->zombie || s->ticks != *start_;
    }
    return ::kill(pid_, 0) != 0 && errno == ESRCH;
}

bool ProcessEndWatch::Signal(int sig) const
{
    if (Ended())
        return false;
    if (fd_ >= 0) {
#ifdef SYS_pidfd_send_signal
        // If the process ends after the check above, this fails; the descriptor never comes to
        // mean another process.
        return ::syscall(SYS_pidfd_send_signal, fd_, sig, nullptr, 0) == 0;
#else
        return false;
#endif
    }
    // Only a number that still has the start time noted (Ended() just looked) is this
    // process; one whose start time is unknown may be anyone's by now.
    if (!start_)
        return false;
    return ::kill(pid_, sig) == 0;
}

bool OpenDocument(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

namespace {
UrlOpener gUrlOpener;
} // namespace

void SetUrlOpener(UrlOpener opener) { gUrlOpener = std::move(opener); }

bool OpenUrl(const QString& url)
{
    if (url.isEmpty())
        return false;
    if (gUrlOpener)
        return gUrlOpener(url);
    return QDesktopServices::openUrl(QUrl(url));
}

bool UseQtTranslation(bool polish)
{
    static QTranslator* translator = nullptr;
    // The old translator goes first, so repeated calls do not pile up, and a failed load leaves
    // Qt's own English texts.
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    if (!polish)
        return true;
    auto t = std::make_unique<QTranslator>();
    if (!t->load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    translator = t.release();
    QCoreApplication::installTranslator(translator);
    return true;
}

namespace {

// -1 means not set up; the handler and QuitOnTerminationSignals() both test for it.
int gSignalPipe[2] = {-1, -1};

// quit() may not be called in a signal handler, so this only writes a byte, which write() allows,
// and the event loop does the rest.
extern "C" void OnTerminationSignal(int sig)
{
    // The handler may interrupt code that is about to read errno.
    const int saved = errno;
    const char c = static_cast<char>(sig);
    if (gSignalPipe[1] >= 0) {
        [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
    }
    errno = saved;
}

} // namespace

void QuitOnTerminationSignals()
{
    auto* app = QCoreApplication::instance();
    if (!app || gSignalPipe[0] >= 0)
        return;
    // Non-blocking at both ends: a full pipe cannot hang the handler, and the draining loop ends
    // once the pipe is empty.
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gSignalPipe[0] = gSignalPipe[1] = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char buf[16];
        while (::read(gSignalPipe[0], buf, sizeof buf) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    // The handlers come last, when the pipe and its notifier are ready to take a signal.
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

} // namespace plat
