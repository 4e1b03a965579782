#include "UsbShare.h"

#include "Cp1250.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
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

QString ClaimDir()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir(base).exists())
        base = QDir::tempPath() + "/zel-" + QString::number(::getuid());
    const QString dir = base + "/zel-usb-claims";
    QDir().mkpath(dir);
    return dir;
}

QByteArray ClaimPath(uint32_t id)
{
    return QFile::encodeName(ClaimDir() + "/" + QString::number(id));
}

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

// True when the file's lock is held by some open file description.
bool LockHeld(const QByteArray& path)
{
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock l = WholeFile(F_WRLCK);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

} // namespace

std::unique_ptr<UsbDeviceClaim> UsbDeviceClaim::Take(uint32_t locationId)
{
    int fd = ::open(ClaimPath(locationId).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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

bool UsbDeviceClaim::IsHeld(uint32_t locationId) { return LockHeld(ClaimPath(locationId)); }

uint32_t UsbDeviceClaim::CountHeld()
{
    const QString dir = ClaimDir();
    uint32_t n = 0;
    for (const QString& f : QDir(dir).entryList(QDir::Files))
        if (LockHeld(QFile::encodeName(dir + "/" + f))) ++n;
    return n;
}

} // namespace meterlink
