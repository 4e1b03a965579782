// Registered message numbers: one table per user, <runtime>/messages, one line
// per name ("C000 TAVORIX_ZEL_SHARE_ChildCall"), the number in four upper-case
// hexadecimal digits. Names compare without regard to case. New names are
// appended under an exclusive flock on the table, so every program of the user
// gets the same number for the same name.
#include "Messages.h"

#include "RuntimeDir.h"

#include <QHash>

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

std::mutex gCacheMutex;
QHash<QString, UINT>& Cache()   // key: runtime folder + '\n' + folded name
{
    static QHash<QString, UINT> c;
    return c;
}

struct Entry {
    UINT number;
    QString name;
};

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
    // Only a table of the user's own: anything else in its place goes.
    const int fd = dir->OpenOwnFile(kTable, O_RDWR | O_APPEND, LOCK_EX);
    if (fd < 0)
        return 0;
    const QByteArray bytes = detail::ReadAll(fd, 16 << 20);
    const QList<Entry> table = ParseTable(bytes);
    UINT number = 0;
    UINT next = kFirst;
    for (const Entry& e : table) {
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) {
            number = e.number;
            break;
        }
        if (e.number >= next)
            next = e.number + 1;
    }
    if (number == 0 && next <= kLast) {
        // A line cut short by a crash must not swallow the new one.
        const QByteArray lead = (!bytes.isEmpty() && !bytes.endsWith('\n')) ? "\n" : "";
        const QByteArray line = lead +
            QByteArray::number(next, 16).toUpper().rightJustified(4, '0') + ' ' + name.toUtf8() + '\n';
        if (detail::WriteAll(fd, line.constData(), line.size()))
            number = next;
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    if (number != 0) {
        std::lock_guard<std::mutex> g(gCacheMutex);
        Cache().insert(key, number);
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
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {}
    const QList<Entry> table = ParseTable(detail::ReadAll(fd, 16 << 20));
    ::close(fd);
    for (const Entry& e : table)
        if (e.number == msg)
            return e.name;
    return {};
}

} // namespace plat
