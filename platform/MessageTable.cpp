// Registered message numbers: one table per user, <runtime>/messages, one line
// per name ("C000 TAVORIX_ZEL_SHARE_ChildCall"), the number in four upper-case
// hexadecimal digits, and one line "0000 <tag>" with the table's own number. Names
// compare without regard to case. New names are appended under an exclusive flock on
// the table, so every program of the user gets the same number for the same name.
//
// A program keeps the numbers it was given for its whole run. When the runtime folder is
// made anew while it runs, its names go back into the new table; a name that another
// program registered there first under another number, or whose number another name took
// there, is given the new table's number between programs, while this program goes on
// seeing its own (MessageNumbers.h).
#include "Messages.h"

#include "MessageNumbers.h"
#include "RuntimeDir.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace plat {

namespace {

constexpr UINT kFirst = 0xC000;
constexpr UINT kLast = 0xFFFF;
const QByteArray kTable = QByteArrayLiteral("messages");
constexpr size_t kMaxTableBytes = 16 << 20;
constexpr size_t kUniversesKept = 4;

struct Entry {
    UINT number;
    QString name;
};

// A table as read: its names and its tag (0: none yet).
struct Table {
    QList<Entry> entries;
    uint32_t tag = 0;
};

// A table as every program reads it: the first line of a name counts, and a line whose
// number an earlier line gave another name does not (a table spoiled by hand or by a fault
// never has one number stand for two names).
Table ParseTable(const QByteArray& bytes)
{
    Table t;
    QSet<UINT> numbers;
    QSet<QString> names;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.size() < 6 || line[4] != ' ')
            continue;
        bool ok = false;
        const UINT n = line.left(4).toUInt(&ok, 16);
        if (!ok)
            continue;
        if (n == 0 && t.tag == 0) {
            const uint32_t tag = line.mid(5).trimmed().toUInt(&ok, 16);
            if (ok)
                t.tag = tag;
        } else if (n >= kFirst && n <= kLast) {
            const QString name = QString::fromUtf8(line.mid(5));
            const QString folded = name.toCaseFolded();
            if (!numbers.contains(n) && !names.contains(folded)) {
                numbers.insert(n);
                names.insert(folded);
                t.entries.append({n, name});
            }
        }
    }
    return t;
}

QByteArray Line(UINT number, const QString& name)
{
    return QByteArray::number(number, 16).toUpper().rightJustified(4, '0') + ' ' + name.toUtf8() + '\n';
}

QByteArray TagLine(uint32_t tag) { return "0000 " + QByteArray::number(tag, 16).toUpper().rightJustified(8, '0') + '\n'; }

// What the names of this program are numbered in one table.
struct Universe {
    uint32_t tag = 0;
    QHash<UINT, UINT> toWire;    // this program's number -> the table's
    QHash<UINT, UINT> toLocal;   // the table's number -> this program's
    bool Plain() const
    {
        for (auto it = toWire.cbegin(); it != toWire.cend(); ++it)
            if (it.key() != it.value())
                return false;
        return true;
    }
};

// The names of this program in one runtime folder, and the tables it used there (the
// one it uses now first; the earlier ones for the messages sent before their senders
// found the table made anew).
struct Program {
    QList<Entry> names;           // this program's numbers, in the order registered
    QHash<QString, UINT> byName;  // folded name -> this program's number
    QSet<UINT> numbers;
    std::deque<Universe> universes;
};

std::mutex gMutex;
QHash<QByteArray, Program>& Programs()   // by XDG_RUNTIME_DIR, as the folders are
{
    static auto* p = new QHash<QByteArray, Program>;   // never destroyed: messages go late
    return *p;
}
std::atomic<bool> gPlain {true};   // no table gives a name of this program another number

QByteArray Key()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    return xdg ? QByteArray(xdg) : QByteArray();
}

void UpdatePlain()
{
    bool plain = true;
    for (const Program& p : Programs())
        for (const Universe& u : p.universes)
            plain = plain && u.Plain();
    gPlain = plain;
}

UINT NextNumber(const Program& p, const QSet<UINT>& used)
{
    UINT next = kFirst;
    for (UINT n : used)
        next = std::max(next, n + 1);
    for (UINT n : p.numbers)
        next = std::max(next, n + 1);
    for (const Universe& u : p.universes)
        for (UINT n : u.toLocal.keys())
            next = std::max(next, n + 1);
    return next;
}

// Joins the table (open, locked, read into `t`): it gets a tag when it has none, and the
// names of this program that it lacks, under the numbers they have between programs now
// where those are free there, else under new ones. The caller holds gMutex.
void Join(Program& p, int fd, Table& t)
{
    QByteArray lines;
    if (t.tag == 0) {
        while (t.tag == 0)
            t.tag = detail::Random32();
        lines += TagLine(t.tag);
    }
    QHash<QString, UINT> table;
    QSet<UINT> used;
    for (const Entry& e : t.entries) {
        table.insert(e.name.toCaseFolded(), e.number);
        used.insert(e.number);
    }
    UINT next = NextNumber(p, used);
    Universe u;
    u.tag = t.tag;
    const Universe* before = p.universes.empty() ? nullptr : &p.universes.front();
    for (const Entry& m : p.names) {
        const QString folded = m.name.toCaseFolded();
        UINT w = table.value(folded, 0);
        if (w == 0) {
            const UINT want = before ? before->toWire.value(m.number, m.number) : m.number;
            w = !used.contains(want) ? want : next <= kLast ? next++ : 0;
            if (w == 0)
                continue;   // a full table: the name has no number there
            used.insert(w);
            table.insert(folded, w);
            t.entries.append({w, m.name});
            lines += Line(w, m.name);
        }
        u.toWire.insert(m.number, w);
        u.toLocal.insert(w, m.number);
    }
    if (!lines.isEmpty())
        detail::WriteAll(fd, lines.constData(), size_t(lines.size()));
    for (auto it = p.universes.begin(); it != p.universes.end(); ++it)
        if (it->tag == u.tag) {
            p.universes.erase(it);
            break;
        }
    p.universes.push_front(u);
    while (p.universes.size() > kUniversesKept)
        p.universes.pop_back();
    UpdatePlain();
}

// A table with a second name (a link the user made to it, say as a copy) is no file of
// ours: a file of ours with its entries takes its place, and the other name keeps its
// bytes. A program of ours that opened it before it got its second name ends its line
// first.
void KeepLinkedTable(const HeldFolder& dir)
{
    struct stat st {};
    if (!dir.Look(kTable, &st) || !S_ISREG(st.st_mode) || st.st_uid != detail::Uid() || st.st_nlink < 2)
        return;
    const int fd = ::openat(dir.Fd(), kTable.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat now {};
    if (::fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino || !S_ISREG(now.st_mode) ||
        now.st_uid != detail::Uid()) {
        ::close(fd);
        return;
    }
    for (int i = 0; i < 40 && ::flock(fd, LOCK_SH | LOCK_NB) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Table t = ParseTable(detail::ReadAll(fd, kMaxTableBytes));
    ::close(fd);
    QByteArray content = t.tag ? TagLine(t.tag) : QByteArray();
    for (const Entry& e : t.entries)
        content += Line(e.number, e.name);
    dir.RemovePlanted(kTable, true, content);
}

// The table of `dir`, open and locked (-1 when it cannot be had), read into `t`.
int OpenTable(const HeldFolderPtr& dir, Table* t)
{
    KeepLinkedTable(*dir);
    // Only a table of the user's own: anything else in its place goes.
    const int fd = dir->OpenOwnFile(kTable, O_RDWR | O_APPEND, LOCK_EX);
    if (fd < 0)
        return -1;
    const QByteArray bytes = detail::ReadAll(fd, kMaxTableBytes);
    *t = ParseTable(bytes);
    // A line cut short by a crash must not swallow the next one.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        detail::WriteAll(fd, "\n", 1);
    return fd;
}

void CloseTable(int fd)
{
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

} // namespace

bool detail::JoinMessageTable()
{
    const QByteArray key = Key();
    {
        std::lock_guard<std::mutex> g(gMutex);
        const auto it = Programs().constFind(key);
        if (it == Programs().constEnd() || it->names.isEmpty())
            return true;
    }
    const HeldFolderPtr dir = HoldRuntimeFolder();
    if (!dir)
        return false;
    Table t;
    const int fd = OpenTable(dir, &t);
    if (fd < 0)
        return false;
    {
        std::lock_guard<std::mutex> g(gMutex);
        Program& p = Programs()[key];
        if (t.tag == 0 || p.universes.empty() || p.universes.front().tag != t.tag)
            Join(p, fd, t);
    }
    CloseTable(fd);
    return true;
}

namespace {

bool PutBackTable(QList<RuntimeFolderTaken>*) { return detail::JoinMessageTable(); }

// A number of this program that is free (for a name whose table number it uses for
// another name).
UINT FreeNumber(const Program& p)
{
    for (UINT n = kLast; n >= kFirst; --n)
        if (!p.numbers.contains(n))
            return n;
    return 0;
}

} // namespace

UINT RegisterWindowMessage(const QString& name)
{
    if (name.isEmpty() || name.size() > 255)
        return 0;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return 0;
    const HeldFolderPtr dir = HoldRuntimeFolder();
    if (!dir)
        return 0;
    const QByteArray key = Key();
    const QString folded = name.toCaseFolded();
    {
        std::lock_guard<std::mutex> g(gMutex);
        const auto it = Programs().constFind(key);
        if (it != Programs().constEnd())
            if (const UINT n = it->byName.value(folded, 0))
                return n;
    }
    // The table is joined again whenever the folder is found made anew (the names of this
    // program go back into it first).
    [[maybe_unused]] static RuntimeFolderTenant* const tenant =
        new RuntimeFolderTenant(kTenantMessageTable, RuntimeFolderTenant::Thread::Any, nullptr, PutBackTable);
    Table t;
    const int fd = OpenTable(dir, &t);
    if (fd < 0)
        return 0;
    std::lock_guard<std::mutex> g(gMutex);
    Program& p = Programs()[key];
    if (t.tag == 0 || p.universes.empty() || p.universes.front().tag != t.tag)
        Join(p, fd, t);
    if (const UINT n = p.byName.value(folded, 0)) {   // another thread was quicker
        CloseTable(fd);
        return n;
    }
    UINT wire = 0;
    QSet<UINT> used;
    for (const Entry& e : t.entries) {
        used.insert(e.number);
        if (wire == 0 && e.name.compare(name, Qt::CaseInsensitive) == 0)
            wire = e.number;
    }
    if (wire == 0) {
        // Never a number this program uses, or used between programs, for another name.
        const UINT next = NextNumber(p, used);
        const QByteArray line = Line(next, name);
        if (next <= kLast && detail::WriteAll(fd, line.constData(), size_t(line.size())))
            wire = next;
    }
    CloseTable(fd);
    if (wire == 0)
        return 0;
    const UINT number = p.numbers.contains(wire) ? FreeNumber(p) : wire;
    if (number == 0)
        return 0;
    p.names.append({number, name});
    p.byName.insert(folded, number);
    p.numbers.insert(number);
    Universe& u = p.universes.front();
    u.toWire.insert(number, wire);
    u.toLocal.insert(wire, number);
    UpdatePlain();
    return number;
}

QString RegisteredMessageName(UINT msg)
{
    if (msg < kFirst || msg > kLast)
        return {};
    {
        std::lock_guard<std::mutex> g(gMutex);
        const auto it = Programs().constFind(Key());
        if (it != Programs().constEnd())
            for (const Entry& e : it->names)
                if (e.number == msg)
                    return e.name;
    }
    const HeldFolderPtr dir = HoldRuntimeFolder();
    if (!dir)
        return {};
    const int fd = dir->OpenFile(kTable, O_RDONLY);
    if (fd < 0)
        return {};
    if (!LockWithin(fd, LOCK_SH, *dir, kTable)) {
        ::close(fd);
        return {};
    }
    const Table table = ParseTable(detail::ReadAll(fd, kMaxTableBytes));
    ::close(fd);
    for (const Entry& e : table.entries)
        if (e.number == msg)
            return e.name;
    return {};
}

namespace detail {

UINT OutgoingNumber(UINT local, uint32_t* tag)
{
    *tag = 0;
    if (local < kFirst || local > kLast)
        return local;
    std::lock_guard<std::mutex> g(gMutex);
    const auto it = Programs().constFind(Key());
    if (it == Programs().constEnd() || it->universes.empty())
        return local;
    const Universe& u = it->universes.front();
    *tag = u.tag;
    if (const auto w = u.toWire.constFind(local); w != u.toWire.constEnd())
        return w.value();
    // A name of this program that its table gives no number (a full table) cannot go out.
    return it->numbers.contains(local) ? 0 : local;
}

namespace {

// The answer for a number that came in with `tag`, when this program knows that table;
// nullopt when it does not.
std::optional<UINT> Known(UINT number, uint32_t tag)
{
    std::lock_guard<std::mutex> g(gMutex);
    const auto it = Programs().constFind(Key());
    if (it == Programs().constEnd() || it->universes.empty())
        return number;   // this program has no names: nothing to take it for
    const auto u = std::find_if(it->universes.begin(), it->universes.end(),
                                [tag](const Universe& v) { return v.tag == tag; });
    if (u == it->universes.end())
        return std::nullopt;
    if (const UINT local = u->toLocal.value(number, 0))
        return local;
    // A name this program did not register: it may have it under no number of its own.
    return it->numbers.contains(number) ? 0 : number;
}

} // namespace

UINT IncomingNumber(UINT number, uint32_t tag)
{
    if (number < kFirst || number > kLast)
        return number;
    const auto notMine = [number]() -> UINT {
        std::lock_guard<std::mutex> g(gMutex);
        const auto it = Programs().constFind(Key());
        return it != Programs().constEnd() && it->numbers.contains(number) ? 0 : number;
    };
    if (tag == 0)   // the sender has no table: the number stands for no name of its
        return gPlain ? number : notMine();
    if (gPlain) {
        std::lock_guard<std::mutex> g(gMutex);
        const auto it = Programs().constFind(Key());
        if (it == Programs().constEnd() || it->universes.empty() || it->universes.front().tag == tag)
            return number;
    }
    if (const auto known = Known(number, tag))
        return *known;
    // A table this program has not joined: the folder made anew (or its table put in place
    // of one with a second name) and not found yet. Once joined, it is known. A tag that
    // stays unknown is looked for once a second at most.
    static std::mutex looked;
    static QHash<uint32_t, std::chrono::steady_clock::time_point> lookedFor;
    bool look = false;
    {
        std::lock_guard<std::mutex> g(looked);
        const auto now = std::chrono::steady_clock::now();
        const auto it = lookedFor.constFind(tag);
        look = it == lookedFor.constEnd() || now - it.value() >= std::chrono::seconds(1);
        if (look) {
            if (lookedFor.size() > 64)
                lookedFor.clear();
            lookedFor.insert(tag, now);
        }
    }
    if (look) {
        JoinMessageTable();
        if (const auto known = Known(number, tag))
            return *known;
    }
    // The sender's table is none this program can see: the number may stand for another
    // name here.
    return notMine();
}

} // namespace detail

} // namespace plat
