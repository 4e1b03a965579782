#include "UsbShare.h"

#include "Cp1250.h"
#include "RuntimeFolder.h"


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

// The claims live in the runtime folder, private to the user, held open: nobody else can
// put a file in their place or hold one locked, and a folder swapped on its path is
// never followed.
plat::HeldFolderPtr ClaimDir() { return plat::HoldRuntimeSubFolder(plat::kUsbClaimsSubFolder); }

QByteArray ClaimName(uint32_t id) { return QByteArray::number(id); }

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

// Something in a claim's place that no component made (a link, another user's file, a
// pipe) goes, and a claim file of ours takes its place: the folder is ours. Under the
// folder's lock, so that two components doing this at once never take away each
// other's new claim file.
int ReplaceForeignClaimFile(const plat::HeldFolderPtr& dir, const QByteArray& name)
{
    const plat::FolderLock lock(dir);
    if (!lock.Locked()) return -1;
    int fd = dir->OpenFile(name, O_RDWR | O_CREAT);
    if (fd < 0 && dir->Planted(name)) {
        dir->RemovePlanted(name);
        fd = dir->OpenFile(name, O_RDWR | O_CREAT | O_EXCL);
    }
    return fd;
}

// True when the file's lock is held by some open file description.
bool LockHeld(const plat::HeldFolder& dir, const QByteArray& name)
{
    const int fd = dir.OpenFile(name, O_RDONLY);
    if (fd < 0) return false;
    struct flock l = WholeFile(F_WRLCK);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// A claim file of ours in the folder, locked as a claim; -1 when the device is held by
// another component or no file can be had.
int TakeClaimFile(const plat::HeldFolderPtr& dir, const QByteArray& name)
{
    int fd = dir->OpenFile(name, O_RDWR | O_CREAT);
    if (fd < 0) fd = ReplaceForeignClaimFile(dir, name);
    if (fd < 0) return -1;
    struct flock l = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::unique_ptr<UsbDeviceClaim> UsbDeviceClaim::Take(uint32_t locationId, std::function<void()> taken)
{
    plat::HeldFolderPtr dir = ClaimDir();
    if (!dir) return nullptr;
    const int fd = TakeClaimFile(dir, ClaimName(locationId));
    if (fd < 0) return nullptr;
    std::unique_ptr<UsbDeviceClaim> c(new UsbDeviceClaim);
    c->id_ = locationId;
    c->taken_ = std::move(taken);
    c->dir_ = std::move(dir);
    c->fd_ = fd;
    UsbDeviceClaim* self = c.get();
    c->tenant_ = std::make_unique<plat::RuntimeFolderTenant>(
        plat::kTenantClaims, plat::RuntimeFolderTenant::Thread::Any, plat::kUsbClaimsSubFolder,
        [self](QList<plat::RuntimeFolderTaken>* t) {
            self->PutBack(t);
            return true;
        });
    return c;
}

void UsbDeviceClaim::PutBack(QList<plat::RuntimeFolderTaken>* taken)
{
    const plat::HeldFolderPtr now = ClaimDir();
    {
        std::lock_guard<std::mutex> g(guard_);
        if (fd_ < 0 || !plat::FolderMadeAnew(dir_, now)) return;
        const int fd = TakeClaimFile(now, ClaimName(id_));
        ::close(fd_);   // the lock on the file that lost its name goes with it
        fd_ = fd;
        dir_ = now;
        if (fd_ >= 0) return;
    }
    // Another component holds it there now: never both.
    taken->append({plat::RuntimeFolderTaken::Kind::UsbClaim, QString::number(id_)});
    if (taken_) taken_();
}

UsbDeviceClaim::~UsbDeviceClaim()
{
    tenant_.reset();   // first: no put-back runs on this claim from here on
    if (fd_ >= 0) ::close(fd_);   // closing drops the lock
}

bool UsbDeviceClaim::Held() const
{
    std::lock_guard<std::mutex> g(guard_);
    return fd_ >= 0;
}

bool UsbDeviceClaim::IsHeld(uint32_t locationId)
{
    const plat::HeldFolderPtr dir = ClaimDir();
    return dir && LockHeld(*dir, ClaimName(locationId));
}

uint32_t UsbDeviceClaim::CountHeld()
{
    const plat::HeldFolderPtr dir = ClaimDir();
    if (!dir) return 0;
    uint32_t n = 0;
    for (const QByteArray& name : dir->Names()) {
        bool number = false;
        name.toUInt(&number);
        if (number && LockHeld(*dir, name)) ++n;
    }
    return n;
}

} // namespace meterlink
