// Registered message numbers: one table per user, <runtime>/messages, one line
// per name ("C000 TAVORIX_ZEL_SHARE_ChildCall"), the number in four upper-case
// hexadecimal digits. Names compare without regard to case. New names are
// appended under an exclusive flock on the table, so every program of the user
// gets the same number for the same name.
#include "Messages.h"

#include "RuntimeDir.h"

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr UINT kFirst = 0xC000;
constexpr UINT kLast = 0xFFFF;
const QByteArray kTable = QByteArrayLiteral("messages");

struct Entry {
    UINT number;
    QString name;
};

// The names this program registered, by runtime folder: the numbers it uses for them
// must stay theirs in the table, also in a table made anew.
std::mutex gCacheMutex;
QHash<QString, UINT>& Cache()   // key: runtime folder + '\n' + folded name
{
    static QHash<QString, UINT> c;
    return c;
}
QHash<QByteArray, QList<Entry>>& Registered()   // by runtime folder
{
    static QHash<QByteArray, QList<Entry>> r;
    return r;
}

QList<Entry> ParseTable(const QByteArray& bytes)
{
    QList<Entry> out;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.size() < 6 || line[4] != ' ')
            continue;
        bool ok = false;
        const UINT n = line.left(4).toUInt(&ok, 16);
        if (ok && n >= kFirst && n <= kLast)
            out.append({n, QString::fromUtf8(line.mid(5))});
    }
    return out;
}

// Puts the names this program registered in `dir` back into the table (open, locked)
// where the table lacks them: a table made anew while the program ran. A name another
// program registered there meanwhile under another number, or a number it gave another
// name, is told of.
void PutBackNames(int fd, const QByteArray& dir, const QList<Entry>& table, QList<RuntimeFolderTaken>* taken)
{
    QList<Entry> mine;
    {
        std::lock_guard<std::mutex> g(gCacheMutex);
        mine = Registered().value(dir);
    }
    QByteArray lines;
    for (const Entry& m : mine) {
        bool present = false, clash = false;
        for (const Entry& e : table) {
            const bool sameName = e.name.compare(m.name, Qt::CaseInsensitive) == 0;
            present = present || (sameName && e.number == m.number);
            clash = clash || (sameName != (e.number == m.number));
        }
        if (present)
            continue;
        if (clash) {
            if (taken)
                taken->append({RuntimeFolderTaken::Kind::Message, m.name});
            continue;
        }
        lines += QByteArray::number(m.number, 16).toUpper().rightJustified(4, '0') + ' ' + m.name.toUtf8() + '\n';
    }
    if (!lines.isEmpty())
        detail::WriteAll(fd, lines.constData(), lines.size());
}

// The table of `dir`, open and locked (-1 when it cannot be had), with its entries.
int OpenTable(const HeldFolderPtr& dir, QList<Entry>* table)
{
    // Only a table of the user's own: anything else in its place goes.
    const int fd = dir->OpenOwnFile(kTable, O_RDWR | O_APPEND, LOCK_EX);
    if (fd < 0)
        return -1;
    const QByteArray bytes = detail::ReadAll(fd, 16 << 20);
    *table = ParseTable(bytes);
    // A line cut short by a crash must not swallow the next one.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        detail::WriteAll(fd, "\n", 1);
    return fd;
}

void PutBackTable(QList<RuntimeFolderTaken>* taken)
{
    const HeldFolderPtr dir = HoldRuntimeFolder();
    if (!dir)
        return;
    {
        std::lock_guard<std::mutex> g(gCacheMutex);
        if (!Registered().contains(dir->Path()))
            return;
    }
    QList<Entry> table;
    const int fd = OpenTable(dir, &table);
    if (fd < 0)
        return;
    PutBackNames(fd, dir->Path(), table, taken);
    ::flock(fd, LOCK_UN);
    ::close(fd);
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
    const QString key = QString::fromLocal8Bit(dir->Path()) + QLatin1Char('\n') + name.toCaseFolded();
    {
        std::lock_guard<std::mutex> g(gCacheMutex);
        const auto it = Cache().constFind(key);
        if (it != Cache().constEnd())
            return it.value();
    }
    // The table is looked at whenever the folder is found made anew (the names of this
    // program go back into it first).
    [[maybe_unused]] static RuntimeFolderTenant* const tenant =
        new RuntimeFolderTenant(kTenantMessageTable, RuntimeFolderTenant::Thread::Any, PutBackTable);
    QList<Entry> table;
    const int fd = OpenTable(dir, &table);
    if (fd < 0)
        return 0;
    UINT number = 0;
    UINT next = kFirst;
    {
        // Never a number this program uses for another name, should the table lack it.
        std::lock_guard<std::mutex> g(gCacheMutex);
        for (const Entry& e : Registered().value(dir->Path()))
            next = std::max(next, e.number + 1);
    }
    for (const Entry& e : table) {
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) {
            number = e.number;
            break;
        }
        if (e.number >= next)
            next = e.number + 1;
    }
    if (number == 0 && next <= kLast) {
        const QByteArray line =
            QByteArray::number(next, 16).toUpper().rightJustified(4, '0') + ' ' + name.toUtf8() + '\n';
        if (detail::WriteAll(fd, line.constData(), line.size()))
            number = next;
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    if (number != 0) {
        std::lock_guard<std::mutex> g(gCacheMutex);
        if (!Cache().contains(key)) {
            Cache().insert(key, number);
            Registered()[dir->Path()].append({number, name});
        }
    }
    return number;
}

QString RegisteredMessageName(UINT msg)
{
    if (msg < kFirst || msg > kLast)
        return {};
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
    const QList<Entry> table = ParseTable(detail::ReadAll(fd, 16 << 20));
    ::close(fd);
    for (const Entry& e : table)
        if (e.number == msg)
            return e.name;
    return {};
}

} // namespace plat
