// Message delivery between the programs of one user.
//
// Every program with a registered window listens on a Unix stream socket in
// <runtime>/sockets; its windows' records name that socket. A sender connects
// once per receiving program and keeps the connection: on it go the sender's
// requests (send and post frames) and come the receiver's replies. The kernel
// tells the receiver the sender's process (SO_PEERCRED), which is what the
// receiver checks a claimed sender window against.
//
// All of this runs on the Qt main thread: sockets are watched by
// QSocketNotifiers; a synchronous send waits in its own poll loop, in which it
// also handles the sends that arrive for this program's windows (nested, as
// deep as the programs go), so that two programs sending to each other at once
// never deadlock. Posted messages are queued and handled from the event loop,
// in the order they arrived.
#include "Messages.h"

#include "MessageFrames.h"
#include "RuntimeDir.h"
#include "System.h"
#include "Timing.h"
#include "WindowRecords.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace plat {

using namespace detail;

namespace {

// ---- limits

constexpr size_t kMaxPendingOut = 4u << 20;     // bytes queued for one receiver
constexpr size_t kMaxPostedQueue = 100000;      // messages waiting in this program

// ---- connections

struct Conn {
    int fd = -1;
    bool outgoing = false;       // we connected (our requests, their replies)
    pid_t peerPid = 0;
    QByteArray socketPath;       // outgoing: the receiver's socket
    QByteArray in;
    QByteArray out;
    std::deque<Frame> frames;    // read, not yet handled
    QPointer<QSocketNotifier> readNotifier;
    QPointer<QSocketNotifier> writeNotifier;
    QHash<HWND, int64_t> verified; // sender windows proven to belong to peerPid, and when
    bool dead = false;
};
using ConnPtr = std::shared_ptr<Conn>;

struct Target {
    pid_t pid = 0;
    QByteArray socket;
};

struct Completed {
    uint32_t status = 0;
    LRESULT result = 0;
};

struct State {
    int listenFd = -1;
    QByteArray socketPath;             // as the records give it
    HeldFolderPtr socketFolder;        // where it was bound, and its name there
    QByteArray socketFile;
    ino_t socketIno = 0;               // the socket file it was bound as
    QPointer<QSocketNotifier> listenNotifier;
    std::vector<ConnPtr> conns;
    QHash<QByteArray, ConnPtr> outBySocket;
    QHash<HWND, Target> targets;
    std::map<HWND, TopWindow::Impl*> windows;
    std::vector<TopWindow::Impl*> created;   // creation order, for Main()
    TopWindow::Impl* chosenMain = nullptr;
    std::deque<Message> posted;
    bool drainScheduled = false;
    uint64_t nextId = 1;
    std::set<uint64_t> awaiting;
    std::map<uint64_t, Completed> completed;
    std::unique_ptr<RuntimeFolderTenant> tenant;   // puts the socket and the records back

    ~State()
    {
        tenant.reset();
        if (listenFd >= 0)
            ::close(listenFd);
        if (socketFolder)
            socketFolder->Remove(socketFile);
        for (auto& c : conns)
            if (c->fd >= 0)
                ::close(c->fd);
    }
};

State& S()
{
    static State s;
    return s;
}

// This program's process id, asked of the kernel once (again in a forked child).
pid_t SelfPid()
{
    static pid_t pid = [] {
        ::pthread_atfork(nullptr, nullptr, [] { pid = ::getpid(); });
        return ::getpid();
    }();
    return pid;
}

bool OnMainThread()
{
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void CloseConn(const ConnPtr& c)
{
    if (c->dead)
        return;
    c->dead = true;
    if (c->readNotifier) {
        c->readNotifier->setEnabled(false);
        c->readNotifier->deleteLater();
    }
    if (c->writeNotifier) {
        c->writeNotifier->setEnabled(false);
        c->writeNotifier->deleteLater();
    }
    if (c->fd >= 0)
        ::close(c->fd);
    c->fd = -1;
    State& s = S();
    s.conns.erase(std::remove(s.conns.begin(), s.conns.end(), c), s.conns.end());
    if (c->outgoing) {
        const auto it = s.outBySocket.find(c->socketPath);
        if (it != s.outBySocket.end() && it.value() == c)
            s.outBySocket.erase(it);
    }
}

void Flush(const ConnPtr& c)
{
    while (!c->dead && !c->out.isEmpty()) {
        const ssize_t n = ::send(c->fd, c->out.constData(), c->out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c->out.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        CloseConn(c);
        return;
    }
    if (c->writeNotifier)
        c->writeNotifier->setEnabled(!c->dead && !c->out.isEmpty());
}

bool Queue(const ConnPtr& c, const Frame& f)
{
    if (c->dead || static_cast<size_t>(c->out.size()) > kMaxPendingOut)
        return false;
    if (!AppendFrame(c->out, f))
        return false;
    Flush(c);
    return !c->dead;
}

// Reads what is there and splits it into frames; false when the peer is gone
// (after taking the frames it sent before it went) or spoke nonsense.
bool ReadInto(const ConnPtr& c)
{
    char buf[16384];
    bool gone = false;
    for (;;) {
        if (c->dead)
            return false;
        const ssize_t n = ::recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            c->in.append(buf, n);
            if (static_cast<size_t>(n) < sizeof buf)
                break;   // all there is for now (poll says when more comes)
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        gone = true;   // end of file or error
        break;
    }
    qsizetype pos = 0;
    for (;;) {
        Frame f;
        qsizetype len = 0;
        const FrameRead read = ReadFrame(QByteArrayView(c->in).sliced(pos), &f, &len);
        if (read == FrameRead::Nonsense)
            gone = true;
        if (read != FrameRead::Whole)
            break;
        c->frames.push_back(f);
        pos += len;
    }
    c->in.remove(0, pos);
    if (gone)
        CloseConn(c);
    return !gone;
}

void ProcessFrames(const ConnPtr& c);
void Watch(const ConnPtr& c);

void OnReadable(const ConnPtr& c)
{
    ReadInto(c);
    ProcessFrames(c);
}

void Watch(const ConnPtr& c)
{
    auto* app = QCoreApplication::instance();
    if (!app || !OnMainThread())
        return;
    std::weak_ptr<Conn> weak = c;
    c->readNotifier = new QSocketNotifier(c->fd, QSocketNotifier::Read, app);
    QObject::connect(c->readNotifier.data(), &QSocketNotifier::activated, app, [weak] {
        if (ConnPtr p = weak.lock())
            OnReadable(p);
    });
    c->writeNotifier = new QSocketNotifier(c->fd, QSocketNotifier::Write, app);
    c->writeNotifier->setEnabled(false);
    QObject::connect(c->writeNotifier.data(), &QSocketNotifier::activated, app, [weak] {
        if (ConnPtr p = weak.lock())
            Flush(p);
    });
}

void AcceptAll()
{
    State& s = S();
    if (s.listenFd < 0)
        return;
    for (;;) {
        const int fd = ::accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        ucred cred {};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != Uid()) {
            ::close(fd);
            continue;
        }
        auto c = std::make_shared<Conn>();
        c->fd = fd;
        c->peerPid = cred.pid;
        s.conns.push_back(c);
        Watch(c);
    }
}

// A listening socket bound at `file` in the sockets folder itself, whatever its path
// names by now; -1 when it cannot be had.
int BindListener(const HeldFolder& folder, const QByteArray& file)
{
    const QByteArray reach = folder.Reach(file);
    const QByteArray path = folder.Path() + '/' + file;
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (reach.isEmpty() || static_cast<size_t>(reach.size()) >= sizeof addr.sun_path ||
        static_cast<size_t>(path.size()) >= sizeof addr.sun_path) {
        qWarning("platform: the runtime folder's path is too long for a socket: %s", path.constData());
        return -1;
    }
    std::memcpy(addr.sun_path, reach.constData(), reach.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    folder.Remove(file);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
        ::close(fd);
        folder.Remove(file);
        return -1;
    }
    ::fchmodat(folder.Fd(), file.constData(), 0600, 0);
    return fd;
}

void Listen(int fd)
{
    State& s = S();
    if (s.listenNotifier) {
        s.listenNotifier->setEnabled(false);
        s.listenNotifier->deleteLater();
    }
    if (s.listenFd >= 0)
        ::close(s.listenFd);
    s.listenFd = fd;
    if (auto* app = QCoreApplication::instance()) {
        s.listenNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, app);
        QObject::connect(s.listenNotifier.data(), &QSocketNotifier::activated, app, [] { AcceptAll(); });
    }
}

bool PutBackWindows(QList<RuntimeFolderTaken>* taken);

bool StartListening()
{
    State& s = S();
    if (s.listenFd >= 0)
        return true;
    const HeldFolderPtr folder = HoldRuntimeSubFolder("sockets");
    if (!folder)
        return false;
    const QByteArray file = QByteArray::number(::getpid()) + '-' + QByteArray::number(Random32(), 16);
    const int fd = BindListener(*folder, file);
    if (fd < 0)
        return false;
    Listen(fd);
    s.socketPath = folder->Path() + '/' + file;
    s.socketFolder = folder;
    s.socketFile = file;
    s.socketIno = SocketInode(*folder, file);
    if (!s.tenant)
        s.tenant = std::make_unique<RuntimeFolderTenant>(kTenantWindows, RuntimeFolderTenant::Thread::Main,
                                                         "windows", PutBackWindows);
    return true;
}

void StopListening()
{
    State& s = S();
    s.tenant.reset();
    if (s.listenNotifier) {
        s.listenNotifier->setEnabled(false);
        s.listenNotifier->deleteLater();
    }
    if (s.listenFd >= 0)
        ::close(s.listenFd);
    s.listenFd = -1;
    if (s.socketFolder)
        s.socketFolder->Remove(s.socketFile);
    s.socketPath.clear();
    s.socketFolder.reset();
    s.socketFile.clear();
    const std::vector<ConnPtr> all = s.conns;
    for (const auto& c : all)
        if (!c->outgoing)
            CloseConn(c);
}

ConnPtr Connect(const QByteArray& socketPath)
{
    State& s = S();
    if (const auto it = s.outBySocket.constFind(socketPath); it != s.outBySocket.constEnd())
        return it.value();
    // Only a socket in the held sockets folder, reached through the folder itself.
    const HeldFolderPtr folder = HoldRuntimeSubFolder("sockets");
    const QByteArray file = folder ? SocketFileIn(*folder, socketPath) : QByteArray();
    const QByteArray reach = file.isEmpty() ? QByteArray() : folder->Reach(file);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (reach.isEmpty() || static_cast<size_t>(reach.size()) >= sizeof addr.sun_path)
        return nullptr;
    std::memcpy(addr.sun_path, reach.constData(), reach.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return nullptr;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    ucred cred {};
    socklen_t len = sizeof cred;
    if (rc != 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != Uid()) {
        ::close(fd);
        return nullptr;
    }
    auto c = std::make_shared<Conn>();
    c->fd = fd;
    c->outgoing = true;
    c->peerPid = cred.pid;
    c->socketPath = socketPath;
    s.conns.push_back(c);
    s.outBySocket.insert(socketPath, c);
    Watch(c);
    return c;
}

// ---- handling

void ScheduleDrain();

}  // namespace

struct TopWindow::Impl : public QObject {
    TopWindow* owner = nullptr;
    OwnedRecord record;
    QString className;
    QString title;
    bool enabled = true;
    bool visible = true;
    bool blocked = false;
    QPointer<QWidget> widget;
    MessageHandler handler;

    WindowRecord Snapshot() const
    {
        WindowRecord r;
        r.pid = ::getpid();
        r.className = className;
        r.title = title;
        r.enabled = enabled && !blocked && (!widget || widget->isEnabled());
        r.visible = widget ? widget->isVisible() : visible;
        r.native = widget ? quint64(widget->internalWinId()) : 0;
        r.socket = S().socketPath;
        return r;
    }
    void Publish() { record.Publish(Snapshot()); }

    void BringToFront()
    {
        if (!widget)
            return;
        if (widget->isMinimized())
            widget->setWindowState((widget->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        if (widget->isVisible()) {
            widget->raise();
            widget->activateWindow();
        }
    }

    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (obj == widget) {
            switch (ev->type()) {
            case QEvent::WindowBlocked:
                blocked = true;
                Publish();
                break;
            case QEvent::WindowUnblocked:
                blocked = false;
                Publish();
                break;
            case QEvent::WindowTitleChange:
                // Found by its current caption, as the window manager would.
                if (widget->windowTitle() != title) {
                    title = widget->windowTitle();
                    Publish();
                }
                break;
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::EnabledChange:
                // The widget's flags change around these events: publish once they settle.
                QMetaObject::invokeMethod(this, [this] { Publish(); }, Qt::QueuedConnection);
                break;
            default:
                break;
            }
        }
        return false;
    }
};

namespace {

// A sockets or windows folder made anew while the program runs: every window's record
// goes back under its handle (and a record that could not be made at the window's
// creation is made), then the socket is bound there again, under its name, so that the
// records name it again. False while something could not go back yet.
bool PutBackWindows(QList<RuntimeFolderTaken>* taken)
{
    State& s = S();
    bool done = true;
    for (const auto& [handle, window] : s.windows)
        done = window->record.PutBack(window->Snapshot(), taken) && done;
    if (!done || s.listenFd < 0)
        return done;
    const HeldFolderPtr now = HoldRuntimeSubFolder("sockets");
    if (!now)
        return false;
    // Bound again where the folder is new, or where its name no longer names the socket
    // (a removal that could not take the folder may still have taken it).
    const ino_t bound = SocketInode(*now, s.socketFile);
    const bool named = bound != 0 && bound == s.socketIno;
    if (FolderMadeAnew(s.socketFolder, now) || (now == s.socketFolder && !named)) {
        const int fd = BindListener(*now, s.socketFile);
        if (fd < 0)
            return false;
        Listen(fd);
        s.socketFolder = now;
        s.socketPath = now->Path() + '/' + s.socketFile;
        s.socketIno = SocketInode(*now, s.socketFile);
    }
    return true;
}

Message MakeMessage(UINT msg, WPARAM w, LPARAM l, HWND target, HWND sender, pid_t pid, bool posted)
{
    Message m;
    m.msg = msg;
    m.wParam = w;
    m.lParam = l;
    m.target = target;
    m.senderWindow = sender;
    m.senderPid = pid;
    m.posted = posted;
    return m;
}

TopWindow::Impl* LocalWindow(HWND h)
{
    State& s = S();
    const auto it = s.windows.find(h);
    return it == s.windows.end() ? nullptr : it->second;
}

LRESULT CallHandler(TopWindow::Impl* w, const Message& m)
{
    if (!w || !w->handler)
        return 0;
    const MessageHandler handler = w->handler;   // the handler may replace itself
    try {
        return handler(m);
    } catch (const std::exception& e) {
        qWarning("platform: message handler for %u failed: %s", m.msg, e.what());
    } catch (...) {
        qWarning("platform: message handler for %u failed", m.msg);
    }
    return 0;
}

// The claimed sender window when it belongs to the connection's process, else 0.
// A proof is kept for the connection and renewed after a second.
HWND VerifiedSender(const ConnPtr& c, HWND claimed)
{
    if (claimed == 0)
        return 0;
    const int64_t now = static_cast<int64_t>(GetTickCount64());
    const auto it = c->verified.constFind(claimed);
    if (it != c->verified.constEnd() && now - it.value() < 1000)
        return claimed;
    const auto rec = ReadWindowRecord(claimed);
    if (!rec || rec->pid != c->peerPid) {
        c->verified.remove(claimed);
        return 0;
    }
    c->verified.insert(claimed, now);
    return claimed;
}

void HandleRequest(const ConnPtr& c, const Frame& f)
{
    State& s = S();
    TopWindow::Impl* w = LocalWindow(f.target);
    if (f.kind == KindSend) {
        Frame reply;
        reply.kind = KindReply;
        reply.id = f.id;
        reply.msg = f.msg;
        reply.target = f.target;
        if (!w) {
            reply.status = ReplyNoWindow;
        } else if (f.Known()) {
            reply.l = CallHandler(w, MakeMessage(f.local, f.w, f.l, f.target, VerifiedSender(c, f.sender),
                                                 c->peerPid, false));
        }
        Queue(c, reply);
    } else if (f.kind == KindActivate) {
        if (w)
            w->BringToFront();
    } else if (f.kind == KindPost) {
        if (!w || s.posted.size() >= kMaxPostedQueue || !f.Known())
            return;
        s.posted.push_back(MakeMessage(f.local, f.w, f.l, f.target, VerifiedSender(c, f.sender), c->peerPid, true));
        ScheduleDrain();
    }
}

void ProcessFrames(const ConnPtr& c)
{
    State& s = S();
    while (!c->frames.empty()) {
        const Frame f = c->frames.front();
        c->frames.pop_front();
        if (c->outgoing) {
            if (f.kind == KindReply && s.awaiting.count(f.id))
                s.completed[f.id] = Completed {f.status, f.l};
            // Any other frame on our own connection is a late or stray reply: dropped.
        } else if (f.kind == KindSend || f.kind == KindPost || f.kind == KindActivate) {
            HandleRequest(c, f);
        }
    }
}

void DrainOne()
{
    State& s = S();
    s.drainScheduled = false;
    if (s.posted.empty())
        return;
    const Message m = s.posted.front();
    s.posted.pop_front();
    if (!s.posted.empty())
        ScheduleDrain();
    CallHandler(LocalWindow(m.target), m);
}

void ScheduleDrain()
{
    State& s = S();
    auto* app = QCoreApplication::instance();
    if (s.drainScheduled || !app)
        return;
    s.drainScheduled = true;
    QMetaObject::invokeMethod(app, [] { DrainOne(); }, Qt::QueuedConnection);
}

// Waits for the reply to request `id` on `c`, handling the sends that arrive
// meanwhile. Returns the reply, or nothing when the receiver went away or the
// time ran out.
std::optional<Completed> AwaitReply(const ConnPtr& c, uint64_t id, int timeoutMs)
{
    State& s = S();
    const Deadline deadline(timeoutMs);
    std::vector<pollfd> fds;
    std::vector<ConnPtr> polled;
    for (;;) {
        if (const auto it = s.completed.find(id); it != s.completed.end()) {
            const Completed done = it->second;
            s.completed.erase(it);
            return done;
        }
        if (c->dead)
            return std::nullopt;
        const int wait = deadline.RemainingMs();
        if (wait == 0)
            return std::nullopt;
        fds.clear();
        polled.clear();
        if (s.listenFd >= 0)
            fds.push_back({s.listenFd, POLLIN, 0});
        for (const auto& k : s.conns) {
            if (k->dead)
                continue;
            fds.push_back({k->fd, static_cast<short>(POLLIN | (k->out.isEmpty() ? 0 : POLLOUT)), 0});
            polled.push_back(k);
        }
        const int n = ::poll(fds.data(), fds.size(), wait);
        if (n < 0 && errno != EINTR)
            return std::nullopt;
        if (n <= 0)
            continue;
        size_t i = 0;
        if (s.listenFd >= 0 && fds[0].fd == s.listenFd) {
            if (fds[0].revents & POLLIN)
                AcceptAll();
            i = 1;
        }
        std::vector<ConnPtr> ready;
        for (size_t k = 0; i < fds.size(); ++i, ++k) {
            const ConnPtr& conn = polled[k];
            if (fds[i].revents & POLLOUT)
                Flush(conn);
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                ReadInto(conn);
                ready.push_back(conn);
            }
        }
        // Replies first; then every request read here is handled before this
        // wait ends (nothing may stay behind in a queue whose socket is drained).
        for (const auto& conn : ready)
            if (conn->outgoing)
                ProcessFrames(conn);
        for (const auto& conn : ready)
            if (!conn->outgoing)
                ProcessFrames(conn);
    }
}

enum class SendOutcome { Done, NoWindow, Broken, TimedOut };

HWND SenderFor(HWND from)
{
    if (from == 0) {
        TopWindow* main = TopWindow::Main();
        return main ? main->Handle() : 0;
    }
    return LocalWindow(from) ? from : 0;   // only windows of this program
}

SendOutcome SendOnce(const Target& t, HWND to, UINT msg, WPARAM w, LPARAM l, int timeoutMs, HWND from,
                     LRESULT* result)
{
    State& s = S();
    ConnPtr c = Connect(t.socket);
    if (!c)
        return SendOutcome::Broken;
    Frame f;
    f.kind = KindSend;
    f.id = s.nextId++;
    f.msg = msg;
    f.target = to;
    f.sender = from;
    f.w = w;
    f.l = l;
    s.awaiting.insert(f.id);
    std::optional<Completed> done;
    if (Queue(c, f))
        done = AwaitReply(c, f.id, timeoutMs);
    s.awaiting.erase(f.id);
    s.completed.erase(f.id);
    if (!done)
        return c->dead ? SendOutcome::Broken : SendOutcome::TimedOut;
    if (done->status == ReplyNoWindow)
        return SendOutcome::NoWindow;
    *result = done->result;
    return SendOutcome::Done;
}

std::optional<Target> LookUpTarget(HWND to, bool fresh)
{
    State& s = S();
    if (!fresh)
        if (const auto it = s.targets.constFind(to); it != s.targets.constEnd())
            return it.value();
    const auto rec = ReadWindowRecord(to);
    if (!rec) {
        s.targets.remove(to);
        return std::nullopt;
    }
    const Target t {rec->pid, rec->socket};
    s.targets.insert(to, t);
    return t;
}

bool SendOnMainThread(HWND to, UINT msg, WPARAM w, LPARAM l, int timeoutMs, LRESULT* result, HWND from)
{
    *result = 0;
    if (to == 0)
        return false;
    const HWND sender = SenderFor(from);
    if (TopWindow::Impl* local = LocalWindow(to)) {
        *result = CallHandler(local, MakeMessage(msg, w, l, to, sender, SelfPid(), false));
        return true;
    }
    // A registered number that this program gave no name has none that could go out.
    if (!CanGoOut(msg))
        return false;
    State& s = S();
    // A handle taken from the cache may be out of date (its program ended and
    // another took the handle): then one more try with the record read afresh.
    const bool cached = s.targets.contains(to);
    for (bool fresh : {false, true}) {
        if (fresh && !cached)
            break;
        const auto t = LookUpTarget(to, fresh);
        if (!t || t->pid == SelfPid())
            return false;
        const SendOutcome out = SendOnce(*t, to, msg, w, l, timeoutMs, sender, result);
        if (out == SendOutcome::Done)
            return true;
        *result = 0;
        s.targets.remove(to);
        if (out == SendOutcome::TimedOut)
            return false;
    }
    return false;
}

bool PostOnMainThread(HWND to, UINT msg, WPARAM w, LPARAM l, HWND from, uint32_t kind = KindPost)
{
    if (to == 0)
        return false;
    State& s = S();
    const HWND sender = SenderFor(from);
    if (TopWindow::Impl* local = LocalWindow(to); local && kind == KindActivate) {
        local->BringToFront();
        return true;
    }
    if (LocalWindow(to)) {
        if (s.posted.size() >= kMaxPostedQueue)
            return false;
        s.posted.push_back(MakeMessage(msg, w, l, to, sender, SelfPid(), true));
        ScheduleDrain();
        return true;
    }
    if (!CanGoOut(msg))
        return false;
    for (bool fresh : {false, true}) {
        const auto t = LookUpTarget(to, fresh);
        if (!t || t->pid == SelfPid())
            return false;
        ConnPtr c = Connect(t->socket);
        Frame f;
        f.kind = kind;
        f.msg = msg;
        f.target = to;
        f.sender = sender;
        f.w = w;
        f.l = l;
        if (c && Queue(c, f))
            return true;
        s.targets.remove(to);
    }
    return false;
}

} // namespace

// ---- TopWindow

TopWindow::TopWindow(const QString& className, const QString& title, QWidget* widget) : d(new Impl)
{
    d->owner = this;
    d->className = className;
    d->title = title;
    d->widget = widget;
    if (!OnMainThread() || !StartListening())
        return;
    if (!d->record.Create(d->Snapshot()))
        return;
    State& s = S();
    s.windows[d->record.Handle()] = d.get();
    s.created.push_back(d.get());
    if (d->record.Pending() && s.tenant)
        s.tenant->Due();   // its record once the folder's lock is had
    if (widget) {
        widget->installEventFilter(d.get());
        d->Publish();   // the widget's current visibility
    }
}

TopWindow::~TopWindow()
{
    State& s = S();
    const HWND h = d->record.Handle();
    d->record.Remove();
    if (h) {
        s.windows.erase(h);
        // Messages still queued for the window are dropped with it.
        s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(),
                                      [h](const Message& m) { return m.target == h; }),
                       s.posted.end());
    }
    s.created.erase(std::remove(s.created.begin(), s.created.end(), d.get()), s.created.end());
    if (s.chosenMain == d.get())
        s.chosenMain = nullptr;
    if (d->widget)
        d->widget->removeEventFilter(d.get());
    if (s.windows.empty()) {
        // Not at once: a handler may be ending its window while its sender still
        // waits for the answer.
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { if (S().windows.empty()) StopListening(); }, Qt::QueuedConnection);
        else
            StopListening();
    }
}

HWND TopWindow::Handle() const { return d->record.Handle(); }
bool TopWindow::IsValid() const { return d->record.Handle() != 0; }
QString TopWindow::ClassName() const { return d->className; }
QString TopWindow::Title() const { return d->title; }

void TopWindow::SetTitle(const QString& title)
{
    if (d->title == title)
        return;
    d->title = title;
    d->Publish();
}

void TopWindow::SetEnabled(bool enabled)
{
    d->enabled = enabled;
    d->Publish();
}

void TopWindow::SetVisible(bool visible)
{
    d->visible = visible;
    d->Publish();
}

void TopWindow::SetHandler(MessageHandler handler) { d->handler = std::move(handler); }

TopWindow* TopWindow::Main()
{
    const State& s = S();
    if (s.chosenMain)
        return s.chosenMain->owner;
    for (const Impl* w : s.created)
        if (w->widget)
            return w->owner;
    return s.created.empty() ? nullptr : s.created.front()->owner;
}

void TopWindow::MakeMain()
{
    if (IsValid())
        S().chosenMain = d.get();
}

// ---- queries

HWND FindWindow(const QString& className, const QString& title)
{
    for (const WindowRecord& r : ReadAllWindowRecords()) {
        if (!className.isEmpty() && r.className.compare(className, Qt::CaseInsensitive) != 0)
            continue;
        if (!title.isEmpty() && r.title.compare(title, Qt::CaseInsensitive) != 0)
            continue;
        return r.handle;
    }
    return 0;
}

QList<HWND> EnumWindows()
{
    QList<HWND> out;
    for (const WindowRecord& r : ReadAllWindowRecords())
        out.append(r.handle);
    return out;
}

bool IsWindow(HWND h)
{
    // A window of this program is one while it lives, whatever its record.
    if (h != 0 && OnMainThread() && LocalWindow(h))
        return true;
    return ReadWindowRecord(h).has_value();
}

bool IsWindowEnabled(HWND h)
{
    const auto r = ReadWindowRecord(h);
    return r && r->enabled;
}

quint64 NativeWindowId(HWND h)
{
    const auto r = ReadWindowRecord(h);
    return r ? r->native : 0;
}

std::unique_ptr<QWindow> ForeignWindow(HWND h)
{
    const quint64 id = NativeWindowId(h);
    return std::unique_ptr<QWindow>(id ? QWindow::fromWinId(WId(id)) : nullptr);
}

bool MarkAsWindowOf(QWidget* window, HWND owner)
{
    QWindow* foreign = window ? ForeignWindow(owner).release() : nullptr;
    if (!foreign)
        return false;
    QObject::connect(window, &QObject::destroyed, foreign, [foreign] { delete foreign; });
    window->winId();
    window->windowHandle()->setTransientParent(foreign);
    return true;
}

bool IsWindowVisible(HWND h)
{
    const auto r = ReadWindowRecord(h);
    return r && r->visible;
}

pid_t WindowProcessId(HWND h)
{
    const auto r = ReadWindowRecord(h);
    return r ? r->pid : 0;
}

QString WindowClassName(HWND h)
{
    const auto r = ReadWindowRecord(h);
    return r ? r->className : QString();
}

QString WindowTitle(HWND h)
{
    const auto r = ReadWindowRecord(h);
    return r ? r->title : QString();
}

// ---- delivery

bool SendMessageTimeout(HWND to, UINT msg, WPARAM w, LPARAM l, int timeoutMs, LRESULT* result, HWND from)
{
    LRESULT local = 0;
    LRESULT* out = result ? result : &local;
    *out = 0;
    if (!OnMainThread()) {
        bool ok = false;
        LRESULT r = 0;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] { ok = SendOnMainThread(to, msg, w, l, timeoutMs, &r, from); }, Qt::BlockingQueuedConnection);
        *out = r;
        return ok;
    }
    return SendOnMainThread(to, msg, w, l, timeoutMs, out, from);
}

LRESULT SendMessage(HWND to, UINT msg, WPARAM w, LPARAM l, int timeoutMs, HWND from)
{
    LRESULT r = 0;
    SendMessageTimeout(to, msg, w, l, timeoutMs, &r, from);
    return r;
}

bool PostMessage(HWND to, UINT msg, WPARAM w, LPARAM l, HWND from)
{
    if (!OnMainThread()) {
        // A registered number without a name goes to this program's own windows only.
        if (!CanGoOut(msg) && WindowProcessId(to) != SelfPid())
            return false;
        // Handed to the main thread, which posts it in the order of the calls.
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  [=] { PostOnMainThread(to, msg, w, l, from); }, Qt::QueuedConnection);
        return to != 0;
    }
    return PostOnMainThread(to, msg, w, l, from);
}

bool SetForegroundWindow(HWND h)
{
    if (!OnMainThread()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  [=] { PostOnMainThread(h, 0, 0, 0, 0, KindActivate); }, Qt::QueuedConnection);
        return h != 0;
    }
    return PostOnMainThread(h, 0, 0, 0, 0, KindActivate);
}

void BroadcastMessage(UINT msg, WPARAM w, LPARAM l, HWND from)
{
    for (HWND h : EnumWindows())
        PostMessage(h, msg, w, l, from);
}

int BroadcastSend(UINT msg, WPARAM w, LPARAM l, int timeoutMsEach, HWND from)
{
    int reached = 0;
    for (HWND h : EnumWindows()) {
        LRESULT r = 0;
        if (SendMessageTimeout(h, msg, w, l, timeoutMsEach, &r, from))
            ++reached;
    }
    return reached;
}

} // namespace plat
