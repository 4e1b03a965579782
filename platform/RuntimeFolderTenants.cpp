// The runtime folder's tenants: what a program keeps in its folder beyond one call goes
// back once the folder is found made anew (platform/README.md, "Made anew while the
// programs run"), and the program's look at its folder finds the new folder when nothing
// else of the program does.
#include "RuntimeFolderTenants.h"

#include "RuntimeDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace plat {

// A tenant's put-back and what it is: its end waits for a put-back of it that runs now
// (on whichever thread), and nothing else does.
struct detail::TenantSlot {
    std::recursive_mutex run;       // held while its put-back runs (its end, on that thread, may come meanwhile)
    std::function<bool(QList<RuntimeFolderTaken>*)> putBack;
    bool gone = false;              // under `run`
    bool failed = false;            // under `run`: a put-back could not finish
    std::atomic<bool> due {false};  // what it has is not in the folder yet
};

namespace {

using detail::Folder;
using detail::kAllFolders;
using detail::kSubFolders;
using detail::NoLockWait;
using detail::Notice;
using detail::RunDue;
using detail::TenantSlot;
using detail::tHolding;

struct TenantEntry {
    int id = 0;
    int order = 0;
    RuntimeFolderTenant::Thread thread = RuntimeFolderTenant::Thread::Any;
    int folder = -1;   // the sub-folder it puts back into, -1 the runtime folder itself
    std::shared_ptr<TenantSlot> slot;
};

// Held only to look at or change the list, never over a put-back. Never destroyed:
// tenants may go late in a program's end.
std::mutex& gTenantMutex = *new std::mutex;
std::vector<TenantEntry>& Tenants()
{
    static auto* v = new std::vector<TenantEntry>;
    return *v;
}
int gNextTenant = 1;
std::atomic<int> gDueCount {0};   // tenants with something to put back
std::atomic<bool> gMainQueued {false};

// A renewal was met on this thread while it held a slot or a folder lock: what it left
// goes back at the end of this thread's next outermost put-back (RunDue).
thread_local bool tRenewedUnder = false;

void WatchHeldTop();

void MarkDue(TenantSlot& slot)
{
    if (!slot.due.exchange(true))
        ++gDueCount;
}

// Marks what the tenants of `kind` have as due (all tenants without one).
void MarkTenantsDue(std::optional<RuntimeFolderTenant::Thread> kind = std::nullopt)
{
    std::lock_guard<std::mutex> g(gTenantMutex);
    for (const TenantEntry& e : Tenants())
        if (!kind || e.thread == *kind)
            MarkDue(*e.slot);
}

bool TakeDue(TenantSlot& slot)
{
    if (!slot.due.exchange(false))
        return false;
    --gDueCount;
    return true;
}

// What is due of the tenants of `kind` whose folder is `folder` goes back, in their order
// (RunDue below, which says when).
void RunDueOnce(RuntimeFolderTenant::Thread kind, int folder, bool mayWait)
{
    std::vector<std::pair<int, std::shared_ptr<TenantSlot>>> due;
    {
        std::lock_guard<std::mutex> g(gTenantMutex);
        for (const TenantEntry& e : Tenants())
            if (e.thread == kind && (folder == kAllFolders || e.folder == folder) && e.slot->due.load())
                due.emplace_back(e.order, e.slot);
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<RuntimeFolderTaken> taken;
    for (const auto& [order, slot] : due) {
        std::lock_guard<std::recursive_mutex> run(slot->run);   // one at a time, whoever runs it
        ++tHolding;
        // Due again once it ran: its folder was found made anew once more meanwhile.
        while (!slot->gone && TakeDue(*slot)) {   // else gone, or put back meanwhile
            std::optional<NoLockWait> noWait;
            if (!mayWait || slot->failed)
                noWait.emplace();   // held up by a lock once: not again
            const bool done = slot->putBack(&taken);
            slot->failed = !done;
            if (!done) {
                if (!slot->gone)
                    MarkDue(*slot);
                break;
            }
        }
        --tHolding;
    }
    if (!taken.isEmpty()) {
        RuntimeFolderNotice notice;
        const HeldFolderPtr top = Folder(-1);
        notice.folder = top ? QFile::decodeName(top->Path()) : QString();
        notice.taken = taken;
        Notice(notice);
    }
}

} // namespace

// The lock rule of the put-backs: a thread that runs a put-back (it holds that tenant's
// slot, which the tenant's end waits for) or holds a folder lock (FolderLock) runs no
// other put-back and waits for no other tenant's slot (tHolding). A renewal it meets
// meanwhile only marks what is due, which goes back at the next use of its folder, at the
// program's next look, or on this thread once the outermost put-back has returned and no
// slot is held any more: first the tenant whose put-back met it, once more, into the
// folder that stands then; then the others, where no lock another program holds stands in
// the way. So two put-backs on two threads never wait for each other, nor does a folder
// lock's holder wait for a put-back that waits for that lock.
//
// Without `mayWait` no lock that another program holds is waited for. A tenant that could
// not finish stays due: it is tried again by the next use of its folder and at the
// program's next look, from then on without waiting for a lock that another program holds
// (the work that needs the lock waits for it itself).
void detail::RunDue(RuntimeFolderTenant::Thread kind, int folder, bool mayWait)
{
    if (gDueCount.load() == 0 || tHolding > 0)
        return;
    RunDueOnce(kind, folder, mayWait);
    // What a renewal met under those put-backs left (PutBackAfterRenewal).
    while (std::exchange(tRenewedUnder, false) && gDueCount.load() > 0) {
        RunDueOnce(RuntimeFolderTenant::Thread::Any, kAllFolders, false);
        if (!QCoreApplication::instance())
            RunDueOnce(RuntimeFolderTenant::Thread::Main, kAllFolders, true);
    }
}

namespace {

// The program's look: the whole folder, then what is due, also of the other threads'
// tenants (on the main thread, from its event loop).
void LookNow()
{
    gMainQueued = false;
    Folder(-1, true);
    RunDue(RuntimeFolderTenant::Thread::Any, kAllFolders, false);
    // What the main thread's tenants have (the windows' records and the socket) is looked
    // at every time: a removal that could not take their folder (something was made in
    // it meanwhile) may still have taken them.
    MarkTenantsDue(RuntimeFolderTenant::Thread::Main);
    RunDue(RuntimeFolderTenant::Thread::Main, kAllFolders);
    WatchHeldTop();
}

void QueueLook()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && !gMainQueued.exchange(true))
        QMetaObject::invokeMethod(app, [] { LookNow(); }, Qt::QueuedConnection);
}

} // namespace

// `index`: the folder whose use found the tree made anew (kAllFolders: the whole tree was
// looked at). What the tenants have goes back: those of that folder at once, before the
// use goes on, so that nothing of this program is made in the new folder before what it had
// there stands again; the others of any thread too unless a lock stands in the way, and
// then on the thread that uses their folder first or from the main thread's loop.
void detail::PutBackAfterRenewal(int index)
{
    MarkTenantsDue();
    if (tHolding > 0) {
        tRenewedUnder = true;   // left for the outermost put-back's end on this thread (RunDue)
        QueueLook();
        return;
    }
    if (index != kAllFolders)
        RunDue(RuntimeFolderTenant::Thread::Any, index);
    // The others' too, where no lock another program holds stands in the way: the rest
    // waits for their folders' next use or the program's look.
    RunDue(RuntimeFolderTenant::Thread::Any, kAllFolders, false);
    if (!QCoreApplication::instance()) {
        RunDue(RuntimeFolderTenant::Thread::Main, kAllFolders);
        return;
    }
    QueueLook();
}

namespace {

// The look is called for at once when the runtime folder itself, or one of its folders, is
// removed or renamed away (an inotify watch on the held folder, which the kernel keeps
// while the folder is held, even once it has no name). A moment later, so that a removal
// of the whole tree is over by then.
constexpr int kLookAfterRemovalMs = 50;
int gWatchFd = -1;          // the main thread's alone, as everything below
int gWatchWd = -1;
dev_t gWatchedDev = 0;
ino_t gWatchedIno = 0;
QPointer<QTimer> gLookTimer;
QPointer<QTimer> gSoonTimer;

bool Watched(const char* name)
{
    for (const char* sub : kSubFolders)
        if (std::strcmp(name, sub) == 0)
            return true;
    return false;
}

void OnWatchEvents()
{
    alignas(inotify_event) char buf[4096];
    bool look = false;
    for (;;) {
        const ssize_t n = ::read(gWatchFd, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF))
                look = true;
            else if ((e->mask & (IN_DELETE | IN_MOVED_FROM)) && e->len > 0 && Watched(e->name))
                look = true;
            if (e->mask & IN_IGNORED) {
                if (e->wd == gWatchWd) {
                    gWatchWd = -1;
                    gWatchedDev = 0;
                    gWatchedIno = 0;
                }
            }
            at += ssize_t(sizeof(inotify_event)) + e->len;
        }
    }
    if (look && gSoonTimer && !gSoonTimer->isActive())
        gSoonTimer->start();
}

// Watches the runtime folder the program holds now (once it changed, the new one).
void WatchHeldTop()
{
    if (gWatchFd < 0 || !detail::HaveFdPaths())
        return;
    const HeldFolderPtr top = HoldRuntimeFolder();
    if (!top || (top->Device() == gWatchedDev && top->Inode() == gWatchedIno && gWatchWd >= 0))
        return;
    if (gWatchWd >= 0)
        ::inotify_rm_watch(gWatchFd, gWatchWd);
    gWatchWd = ::inotify_add_watch(gWatchFd, top->Reach({}).constData(),
                                   IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    gWatchedDev = gWatchWd >= 0 ? top->Device() : 0;
    gWatchedIno = gWatchWd >= 0 ? top->Inode() : 0;
}

} // namespace

void WatchRuntimeFolder()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    const auto start = [app] {
        if (gLookTimer)
            return;
        gLookTimer = new QTimer(app);
        gLookTimer->setInterval(1000);
        QObject::connect(gLookTimer, &QTimer::timeout, app, [] { LookNow(); });
        gLookTimer->start();
        gSoonTimer = new QTimer(app);
        gSoonTimer->setSingleShot(true);
        gSoonTimer->setInterval(kLookAfterRemovalMs);
        QObject::connect(gSoonTimer, &QTimer::timeout, app, [] { LookNow(); });
        if (gWatchFd < 0)
            gWatchFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (gWatchFd >= 0) {
            auto* n = new QSocketNotifier(gWatchFd, QSocketNotifier::Read, app);
            QObject::connect(n, &QSocketNotifier::activated, app, [] { OnWatchEvents(); });
            WatchHeldTop();
        }
    };
    if (QThread::currentThread() == app->thread())
        start();
    else
        QMetaObject::invokeMethod(app, start, Qt::QueuedConnection);
}

RuntimeFolderTenant::RuntimeFolderTenant(int order, Thread thread, const char* folder,
                                         std::function<bool(QList<RuntimeFolderTaken>*)> putBack)
    : slot_(std::make_shared<TenantSlot>())
{
    slot_->putBack = std::move(putBack);
    {
        std::lock_guard<std::mutex> g(gTenantMutex);
        id_ = gNextTenant++;
        Tenants().push_back(TenantEntry {id_, order, thread, folder ? detail::SubIndex(folder) : -1, slot_});
    }
    WatchRuntimeFolder();
}

RuntimeFolderTenant::~RuntimeFolderTenant()
{
    {
        std::lock_guard<std::mutex> g(gTenantMutex);
        auto& all = Tenants();
        all.erase(std::remove_if(all.begin(), all.end(), [this](const TenantEntry& e) { return e.id == id_; }),
                  all.end());
    }
    // A put-back of this tenant that runs now (on another thread) is waited for.
    std::lock_guard<std::recursive_mutex> run(slot_->run);
    slot_->gone = true;
    TakeDue(*slot_);
}

void RuntimeFolderTenant::Due()
{
    MarkDue(*slot_);
    QueueLook();
}

} // namespace plat
