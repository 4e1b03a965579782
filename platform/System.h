#pragma once
// Program start, time and locale facts.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

class QSocketNotifier;

namespace plat {

// Milliseconds since an arbitrary start, monotonic (wraps like the 32-bit tick count).
uint32_t GetTickCount();
uint64_t GetTickCount64();

// Windows language ids: 1045 Polish, 1033 English.
constexpr int LangPolish = 1045;
constexpr int LangEnglish = 1033;
// The system's default language from the locale (LANG/LC_ALL/LC_MESSAGES): 1045 for
// a Polish locale, else 1033.
int SystemLanguageId();
bool SystemIsPolish();

// The folder of the running program file (the common program folder).
QString ProgramDir();
// The folder a program of the suite is installed in, by the default value of its
// settings key (e.g. "ZEL40" under SOFTWARE\TAVORIX\ZEL40): the value names the
// program's full path, and its folder part is taken; a value that names a folder is that
// folder. With a trailing "/"; empty when the key or the value is missing or empty.
QString InstalledProgramFolder(const QString& settingsKeyName);
// Full path of a program of the suite: the program folder first, then the folder of
// InstalledProgramFolder. Empty when not found.
QString FindProgram(const QString& programName, const QString& settingsKeyName = QString());
// Starts a program detached with the given arguments (each one argument, never
// re-split by a shell). Returns the process id, 0 on failure.
pid_t StartProgram(const QString& programPath, const QStringList& args,
                   const QString& workDir = QString());
// When a process started (clock ticks since boot, /proc/<pid>/stat field 22) and whether
// it is a zombie (ended, not yet reaped): with its number the start time tells the process
// from a later one given the same number. nullopt when there is no such process or it
// cannot be read.
struct ProcessStart {
    unsigned long long ticks = 0;
    bool zombie = false;
};
std::optional<ProcessStart> ReadProcessStart(pid_t pid);

// Calls `ended` once, from the main thread's event loop, as soon as the process `pid` has
// ended, however it ended (soon after the start when no such process runs any more). The
// kernel tells it (a process descriptor), so nothing polls; a kernel without process
// descriptors (an older one, or one whose seccomp filter refuses pidfd_open) tells nothing
// and `ended` is never called. Made and destroyed on the main thread; destroying the
// watch ends it (`ended` is not called after that), also from within `ended`. `ended` may
// be empty: a watch that is only asked.
//
// The watch holds on to the process the number named when it was made, so a number the
// kernel gives to another process after the end does not revive it: by the descriptor,
// else by the process's start time noted then. Make it right when the process is known
// (at StartProgram's return), before its number can have come round.
class ProcessEndWatch {
public:
    ProcessEndWatch(pid_t pid, std::function<void()> ended);
    ~ProcessEndWatch();
    ProcessEndWatch(const ProcessEndWatch&) = delete;
    ProcessEndWatch& operator=(const ProcessEndWatch&) = delete;

    pid_t Pid() const { return pid_; }
    // From now on `ended` is called in place of the call given before (which is not
    // called any more), as if the watch had been made with it: once the process has
    // ended, soon after this when it has already.
    void SetEnded(std::function<void()> ended);
    // Whether the process has ended by now, asked of the kernel at once (right after the
    // end, before the event loop ran `ended`, too). Without process descriptors: ended
    // once its number is gone, a zombie, or another process's (another start time); where
    // the start time could not be read either, once no process has the number.
    bool Ended() const;
    // Sends `sig` to the watched process, only when it is proven to be the one the watch
    // was made for: through its descriptor, or, without one, when the number still has
    // the start time noted and is not a zombie. False when it has ended or cannot be told
    // from another process (it is left alone then).
    bool Signal(int sig) const;

private:
    void Listen(std::function<void()> ended);

    pid_t pid_ = 0;
    bool gone_ = false;   // no such process when the watch was made
    int fd_ = -1;
    std::optional<unsigned long long> start_;   // without a descriptor: its start time
    std::unique_ptr<QSocketNotifier> notifier_;
    std::shared_ptr<bool> alive_;
};

namespace detail {
// Watches made from now on act as where the kernel refuses process descriptors
// (pidfd_open), for the tests of that way.
void RefuseProcessDescriptors(bool refuse);
} // namespace detail

// Opens a document or folder with the desktop's handler; false when there is none.
bool OpenDocument(const QString& path);
// Opens a web or mail address ("https://...", "mailto:...") with the desktop's handler;
// false when there is none. Every program goes through here, so a test can put its own
// opener in place (an empty one restores the desktop's).
bool OpenUrl(const QString& url);
using UrlOpener = std::function<bool(const QString& url)>;
void SetUrlOpener(UrlOpener opener);

// Qt's own texts (file dialogs, standard buttons) in Polish (qtbase_pl of Qt's
// translations) or in English, Qt's own. False when the Polish texts cannot be loaded.
bool UseQtTranslation(bool polish);

// Makes SIGTERM, SIGINT and SIGHUP end the Qt event loop in an orderly way
// (QCoreApplication::quit on the main thread), so that windows and sections are
// released as on a normal close. Call once after the application object exists.
void QuitOnTerminationSignals();

} // namespace plat
