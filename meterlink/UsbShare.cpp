#include "UsbShare.h"

#include "Cp1250.h"
#include "RuntimeFolder.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace meterlink {

namespace {

QByteArray Hex8(uint32_t v) { return QByteArray::number(v, 16).toUpper().rightJustified(8, '0'); }

// One part of the block: id, type and name; nullopt when it does not read.
std::optional<UsbDeviceSide> ReadSide(const QByteArray& part)
{
    if (part.size() < 16) return std::nullopt;
    auto id = ReadHex8(part.left(8));
    if (!id) return std::nullopt;
    auto type = ReadHex8(part.mid(8, 8));
    if (!type || *type > 9) return std::nullopt;
    return UsbDeviceSide{*id, *type, plat::FromCp1250(part.mid(16))};
}

} // namespace

std::optional<uint32_t> ReadHex8(const QByteArray& text)
{
    if (text.size() != 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return std::nullopt;
        v = v << 4 | uint32_t(d);
    }
    return v;
}

QByteArray MakeExpOnOffPort(const QString& devNameExpected, const UsbDeviceSide& before,
                            const UsbDeviceSide& now)
{
    QByteArray b = plat::ToCp1250(devNameExpected);
    b.append('\0');
    b += Hex8(before.locationId) + Hex8(before.type) + plat::ToCp1250(before.name);
    b.append('\0');
    b += Hex8(now.locationId) + Hex8(now.type) + plat::ToCp1250(now.name);
    b.append('\0');
    return b;
}

ExpOnOffPort ParseExpOnOffPort(const uint8_t* block, size_t size)
{
    ExpOnOffPort r;
    if (!block || size == 0) return r;
    const QByteArray all(reinterpret_cast<const char*>(block), qsizetype(size));
    qsizetype end1 = all.indexOf('\0');
    if (end1 < 0) {
        r.expected = plat::FromCp1250(all);
        return r;
    }
    r.expected = plat::FromCp1250(all.left(end1));
    qsizetype start2 = end1 + 1;
    qsizetype end2 = all.indexOf('\0', start2);
    if (end2 < 0) return r;   // the old part runs past the block
    r.before = ReadSide(all.mid(start2, end2 - start2));
    qsizetype start3 = end2 + 1;
    qsizetype end3 = all.indexOf('\0', start3);
    if (end3 < 0) return r;
    r.now = ReadSide(all.mid(start3, end3 - start3));
    return r;
}

std::vector<CheckPortEntry> ParseCheckPortList(const QByteArray& bytes)
{
    std::vector<CheckPortEntry> out;
    for (const QByteArray& piece : bytes.split('\0')) {
        if (piece.isEmpty() || piece.size() < 16) continue;
        auto id = ReadHex8(piece.left(8));
        auto type = ReadHex8(piece.mid(8, 8));
        if (!id || !type) continue;
        out.push_back({*id, *type, plat::FromCp1250(piece.mid(16))});
    }
    return out;
}

uint32_t UsbRetryDelay(uint32_t retry, uint32_t presetMs, uint32_t buildMs, uint32_t sinceFirstMs)
{
    if (retry < 20) {
        uint32_t d = presetMs ? presetMs : std::min<uint64_t>(uint64_t(buildMs) * 2, 3000);
        return std::max<uint32_t>(d, 1000);
    }
    if (sinceFirstMs <= 30000) return 3000;
    if (sinceFirstMs <= 60000) return 10000;
    return 30000;
}

namespace {

// The claims live in the runtime folder, private to the user: nobody else can put a
// file in their place or hold one locked.
QByteArray ClaimDir() { return plat::RuntimeSubFolder(plat::kUsbClaimsSubFolder); }

QByteArray ClaimPath(const QByteArray& dir, uint32_t id) { return dir + '/' + QByteArray::number(id); }

// Locks of open file descriptions: tested without being taken (so a test never
// stands in the way of a claim), released when the description is closed.
struct flock WholeFile(short type)
{
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 0;
    return l;
}

// Opens a claim file, never through a link and never one that is not a regular file
// of the user (nothing else there was made by a component); -1 when there is none such.
int OpenClaimFile(const QByteArray& path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()) return fd;
    ::close(fd);
    return -1;
}

// Something in a claim's place that no component made (a link, another user's file, a
// pipe) goes, and a claim file of ours takes its place: the folder is ours. Under the
// folder's lock, so that two components doing this at once never take away each
// other's new claim file.
int ReplaceForeignClaimFile(const QByteArray& dir, const QByteArray& path)
{
    const int lock = ::open((dir + "/.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) return -1;
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {}
    int fd = OpenClaimFile(path, O_RDWR | O_CREAT);
    struct stat st {};
    if (fd < 0 && ::lstat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode) &&
        (!S_ISREG(st.st_mode) || st.st_uid != ::getuid()) && ::unlink(path.constData()) == 0)
        fd = OpenClaimFile(path, O_RDWR | O_CREAT | O_EXCL);
    ::close(lock);
    return fd;
}

// True when the file's lock is held by some open file description.
bool LockHeld(const QByteArray& path)
{
    int fd = OpenClaimFile(path, O_RDONLY);
    if (fd < 0) return false;
    struct flock l = WholeFile(F_WRLCK);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

} // namespace

std::unique_ptr<UsbDeviceClaim> UsbDeviceClaim::Take(uint32_t locationId)
{
    const QByteArray dir = ClaimDir();
    if (dir.isEmpty()) return nullptr;
    const QByteArray path = ClaimPath(dir, locationId);
    int fd = OpenClaimFile(path, O_RDWR | O_CREAT);
    if (fd < 0) fd = ReplaceForeignClaimFile(dir, path);
    if (fd < 0) return nullptr;
    struct flock l = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<UsbDeviceClaim> c(new UsbDeviceClaim);
    c->fd_ = fd;
    return c;
}

UsbDeviceClaim::~UsbDeviceClaim()
{
    if (fd_ >= 0) ::close(fd_);   // closing drops the lock
}

bool UsbDeviceClaim::IsHeld(uint32_t locationId)
{
    const QByteArray dir = ClaimDir();
    return !dir.isEmpty() && LockHeld(ClaimPath(dir, locationId));
}

uint32_t UsbDeviceClaim::CountHeld()
{
    const QByteArray dir = ClaimDir();
    if (dir.isEmpty()) return 0;
    uint32_t n = 0;
    for (const QString& f : QDir(QFile::decodeName(dir)).entryList(QDir::Files | QDir::System))
        if (LockHeld(dir + '/' + QFile::encodeName(f))) ++n;
    return n;
}

} // namespace meterlink
