// Registered message names: each program numbers the names it registers itself, from
// 0xC000 up in the order it registers them, without regard to case (the same name in
// another case is the same number). Nothing of it lives in the runtime folder: between
// programs a message travels with its name (MessageNumbers.h), so no program's numbers
// depend on another's, nor on a file.
#include "Messages.h"

#include "MessageNumbers.h"

#include <QHash>

#include <array>
#include <atomic>
#include <mutex>

namespace plat {

using namespace detail;

namespace {

constexpr size_t kNumbers = kLastRegisteredMessage - kFirstRegisteredMessage + 1;   // 16,384

struct Name {
    QString name;     // as first registered
    QByteArray utf8;  // as it goes out
};

// The names by number. An entry is set once, under gMutex, and then never changes nor
// goes (messages go late in a program's end), so it is read without the lock.
std::array<std::atomic<const Name*>, kNumbers> gNames {};
// How many numbers are given; it changes with every new name.
std::atomic<size_t> gCount {0};
std::mutex gMutex;

QHash<QString, UINT>& ByFoldedName()   // under gMutex
{
    static auto* names = new QHash<QString, UINT>;
    return *names;
}

UINT NumberOfFolded(const QString& folded)
{
    std::lock_guard<std::mutex> g(gMutex);
    return ByFoldedName().value(folded, 0);
}

const Name* NameOf(UINT msg)
{
    return IsRegisteredMessage(msg) ? gNames[msg - kFirstRegisteredMessage].load(std::memory_order_acquire) : nullptr;
}

} // namespace

UINT RegisterWindowMessage(const QString& name)
{
    if (name.isEmpty() || name.size() > 255)
        return 0;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return 0;
    const QString folded = name.toCaseFolded();
    std::lock_guard<std::mutex> g(gMutex);
    QHash<QString, UINT>& byName = ByFoldedName();
    if (const UINT n = byName.value(folded, 0))
        return n;
    const size_t count = gCount.load(std::memory_order_relaxed);
    if (count == kNumbers)
        return 0;   // every number is given
    gNames[count].store(new Name {name, name.toUtf8()}, std::memory_order_release);
    const UINT number = kFirstRegisteredMessage + UINT(count);
    byName.insert(folded, number);
    gCount.store(count + 1, std::memory_order_release);
    return number;
}

QString RegisteredMessageName(UINT msg)
{
    const Name* n = NameOf(msg);
    return n ? n->name : QString();
}

namespace detail {

QByteArrayView MessageNameBytes(UINT msg)
{
    const Name* n = NameOf(msg);
    return n ? QByteArrayView(n->utf8) : QByteArrayView();
}

UINT MessageNumberOfName(QByteArrayView utf8)
{
    if (utf8.isEmpty() || utf8.size() > kMaxMessageNameBytes)
        return 0;
    // A name comes with every message: the last ones seen, by their exact bytes, are
    // answered without folding them. What is kept holds only while no new name is
    // registered (one may be the name of a message that was none of this program's).
    struct Seen {
        QByteArray bytes;
        UINT number = 0;
        size_t count = 0;   // of the names registered when it was looked up
    };
    constexpr size_t kSeen = 64;
    thread_local std::array<Seen, kSeen> seen;
    const size_t count = gCount.load(std::memory_order_acquire);
    Seen& s = seen[qHash(utf8) % kSeen];
    if (s.count == count && !s.bytes.isNull() && QByteArrayView(s.bytes) == utf8)
        return s.number;
    // Bytes that are no UTF-8 are no name a program of the user registered.
    const UINT number = utf8.isValidUtf8() ? NumberOfFolded(QString::fromUtf8(utf8).toCaseFolded()) : 0;
    s = Seen {utf8.toByteArray(), number, count};
    return number;
}

} // namespace detail

} // namespace plat
