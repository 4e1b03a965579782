#include "TavBusFun.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace meterlink {

// ---------------------------------------------------------------- the buffer

TFrameBuffer::TFrameBuffer(TFrameBuffer&& o) noexcept { *this = std::move(o); }

TFrameBuffer& TFrameBuffer::operator=(TFrameBuffer&& o) noexcept
{
    if (this == &o)
        return *this;
    hasBlock_ = o.hasBlock_;
    data_ = std::move(o.data_);
    start_ = o.start_;
    origin_ = o.origin_;
    locks_ = o.locks_;
    cacheValid_ = false;
    endIndex_.clear();
    starts_.clear();
    o.Release();
    return *this;
}

bool TFrameBuffer::SetCount(uint32_t count)
{
    try {
        data_.resize(start_ + count);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    hasBlock_ = true;
    return true;
}

void TFrameBuffer::DropFront(uint32_t n)
{
    n = std::min<uint32_t>(n, Count());
    start_ += n;
    // Compact now and then, so dropping stays cheap and memory is not held forever.
    if (start_ >= 4096 && start_ * 2 >= data_.size()) {
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(start_));
        origin_ += start_;
        start_ = 0;
    }
}

void TFrameBuffer::Release()
{
    hasBlock_ = false;
    data_.clear();
    data_.shrink_to_fit();
    origin_ += start_;
    start_ = 0;
    locks_ = 0;
    cacheValid_ = false;
    endIndex_.clear();
    starts_.clear();
}

TFrameBuffer AllocFrameBuffer(uint32_t count)
{
    TFrameBuffer b;
    if (!b.SetCount(count))
        b.Release();
    return b;
}

bool ResizeFrameBuffer(TFrameBuffer& buffer, uint32_t count)
{
    if (count == 0) {
        if (buffer.IsLocked())
            return false;
        FreeFrameBuffer(buffer);
        return !buffer.HasBlock();
    }
    if (buffer.IsLocked())
        return false;
    buffer.Invalidate();
    return buffer.SetCount(count);
}

void FreeFrameBuffer(TFrameBuffer& buffer)
{
    // A locked block stays: whoever locked it still reads it.
    if (buffer.HasBlock() && !buffer.IsLocked())
        buffer.Release();
}

bool TryFreeFrameBuffer(TFrameBuffer& buffer)
{
    if (!buffer.HasBlock())
        return true;
    if (buffer.IsLocked())
        return false;
    buffer.Release();
    return true;
}

uint8_t* LockFrameBuffer(TFrameBuffer& buffer)
{
    if (!buffer.HasBlock())
        return nullptr;
    ++buffer.locks_;
    buffer.Invalidate(); // the locker may change the bytes
    return buffer.Bytes();
}

void UnlockFrameBuffer(TFrameBuffer& buffer)
{
    if (buffer.locks_ > 0)
        --buffer.locks_;
}

uint32_t BufferDataLength(const TFrameBuffer& buffer)
{
    return buffer.HasBlock() ? buffer.Count() : 0;
}

void TakeFrame(TFrameBuffer& buffer, uint8_t* destination, int count)
{
    if (count <= 0 || !destination || !buffer.HasBlock() || buffer.IsLocked()
        || static_cast<uint32_t>(count) > buffer.Count())
        return;
    std::memcpy(destination, buffer.Bytes(), static_cast<size_t>(count));
    buffer.DropFront(static_cast<uint32_t>(count));
    // The next scan starts at the new front, as a scan from the front does; what the
    // finder indexed behind it stays true.
    buffer.cacheResume_ = buffer.Origin();
    if (buffer.Count() == 0)
        buffer.Release();
}

// ---------------------------------------------------------------- finders

namespace {

enum ScanKind { kKindA = 1, kKindB = 2, kKindARtm = 3 };

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
         | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Appends the new bytes behind those held (over the old NUL) and puts a NUL behind
// them. false: nothing to scan, or the bytes could not be taken.
bool Append(TFrameBuffer& b, const uint8_t* bytes, int n)
{
    if (n < 0)
        return false;
    const bool none = bytes == nullptr || n == 0;
    if (none && (!b.HasBlock() || b.Count() <= 1))
        return false;
    if (none)
        n = 0;
    if (b.HasBlock() && b.IsLocked())
        return false;
    const uint32_t held = b.HasBlock() && b.Count() > 0 ? b.Count() - 1 : 0;
    if (static_cast<uint64_t>(held) + static_cast<uint64_t>(n) + 1 > 0xFFFFFFF0u)
        return false;
    if (!b.HasBlock())
        b.Invalidate();
    if (!b.SetCount(held + static_cast<uint32_t>(n) + 1))
        return false;
    if (n > 0)
        std::memcpy(b.Bytes() + held, bytes, static_cast<size_t>(n));
    b.Bytes()[held + static_cast<uint32_t>(n)] = 0;
    return true;
}

// Where a scan starts: the candidate at which the last scan of this kind stopped.
// Every start byte before it was rejected on bytes that were all held already, and
// none of them stands at the front (a rejected candidate at the front loses its start
// byte at once), so scanning again from the front would reach it with the same result.
uint32_t ResumePoint(TFrameBuffer& b, int kind)
{
    const uint64_t origin = b.Origin();
    const uint32_t held = b.Count() - 1;
    if (b.cacheValid_ && b.cacheKind_ == kind && b.cacheResume_ >= origin
        && b.cacheResume_ - origin <= held)
        return static_cast<uint32_t>(b.cacheResume_ - origin);
    b.cacheValid_ = true;
    b.cacheKind_ = kind;
    b.headerCheckedAt_ = UINT64_MAX;
    b.endIndex_.clear();
    b.starts_.clear();
    b.indexedTo_ = origin;
    return 0;
}

void Stop(TFrameBuffer& b, uint32_t at) { b.cacheResume_ = b.Origin() + at; }

// The scan waits at candidate c for more bytes. Whatever lies before c can belong to
// no frame any more; it stays (as a scan from the front keeps it) unless the buffer
// holds more than the longest frame the finder accepts, so line noise cannot fill
// memory. Everything from c on is shorter than c's frame.
void Wait(TFrameBuffer& b, uint32_t c, uint32_t held, uint32_t longest)
{
    if (c > 0 && held > longest) {
        b.DropFront(c);
        c = 0;
    }
    Stop(b, c);
}

// The later start byte (after candidate c) whose frame, by its own length, ends
// exactly with the last held byte and whose last byte is 0x16; -1 when none. Start
// bytes are indexed once their length bytes are held, chained by the end of their
// frame; the candidate only moves on, so a start at or before it is stale for good
// and leaves its chain when met. Each start byte is looked at a bounded number of
// times however often the scan comes back here.
int64_t ResyncWinner(TFrameBuffer& b, uint32_t c, uint32_t held)
{
    const uint8_t* d = b.Bytes();
    if (held == 0 || d[held - 1] != kFrameAEnd)
        return -1;
    const uint64_t origin = b.Origin();
    const uint64_t cand = origin + c;
    const uint64_t to = origin + held;
    // Keep the index within what the bytes held can need: index again from the candidate.
    if (b.starts_.size() > 4096 && b.starts_.size() > 2 * static_cast<size_t>(held)) {
        b.endIndex_.clear();
        b.starts_.clear();
        b.indexedTo_ = cand + 1;
    }
    const uint64_t from = std::max(b.indexedTo_, cand + 1);
    for (uint64_t q = from; q + 2 < to; ++q) {
        const void* hit = std::memchr(d + (q - origin), kFrameAStart, static_cast<size_t>(to - 2 - q));
        if (!hit)
            break;
        q = origin + static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - d);
        const uint64_t end = q + Le16(d + (q - origin) + 1);
        const auto node = static_cast<uint32_t>(b.starts_.size());
        b.starts_.push_back({q, TFrameBuffer::kNoNode});
        const auto [it, fresh] = b.endIndex_.try_emplace(end, TFrameBuffer::EndChain{node, node});
        if (!fresh) {
            b.starts_[it->second.tail].next = node;
            it->second.tail = node;
        }
    }
    b.indexedTo_ = std::max(from, to >= 2 ? to - 2 : 0);

    const auto it = b.endIndex_.find(to);
    if (it == b.endIndex_.end())
        return -1;
    uint32_t node = it->second.head;
    while (node != TFrameBuffer::kNoNode && b.starts_[node].pos <= cand)
        node = b.starts_[node].next;
    if (node == TFrameBuffer::kNoNode) {
        b.endIndex_.erase(it);
        return -1;
    }
    it->second.head = node;
    return static_cast<int64_t>(b.starts_[node].pos - origin);
}

// Rejects the candidate at c: at the front its start byte is dropped, else the scan
// moves past it.
inline void Reject(TFrameBuffer& b, uint32_t c, uint32_t& cursor)
{
    if (c == 0)
        b.DropFront(1);
    else
        cursor = c + 1;
}

int ScanA(TFrameBuffer& b, int kind, const std::function<int(uint8_t)>* maxFrameSize)
{
    uint32_t cursor = ResumePoint(b, kind);
    for (;;) {
        const uint32_t held = b.Count() - 1;
        const uint8_t* d = b.Bytes();
        const void* hit = cursor < held ? std::memchr(d + cursor, kFrameAStart, held - cursor) : nullptr;
        if (!hit) {
            b.DropFront(held);
            Stop(b, 0);
            return 0;
        }
        const uint32_t c = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - d);
        const uint32_t have = held - c;
        if (have < 3) {
            Wait(b, c, held, kFrameAMaxLength);
            return 0;
        }
        const uint32_t L = Le16(d + c + 1);
        if (L < kFrameAMinLength) {
            Reject(b, c, cursor);
            continue;
        }
        if (maxFrameSize) {
            if (have < 5) {
                Wait(b, c, held, kFrameAMaxLength);
                return 0;
            }
            if (static_cast<int64_t>(L) > (*maxFrameSize)(d[c + 4])) {
                Reject(b, c, cursor);
                continue;
            }
        }
        if (have < L) {
            if (!maxFrameSize) {
                const int64_t w = ResyncWinner(b, c, held);
                if (w >= 0) {
                    b.DropFront(static_cast<uint32_t>(w));
                    cursor = 0;
                    continue;
                }
            }
            Wait(b, c, held, kFrameAMaxLength);
            return 0;
        }
        if (d[c + L - 1] == kFrameAEnd) {
            b.DropFront(c);
            Stop(b, 0);
            return static_cast<int>(L);
        }
        Reject(b, c, cursor);
    }
}

bool DataLengthAccepted(uint32_t D, bool withCrc)
{
    if (D == 0)
        return true;
    if (D == 1)
        return false;
    if (D == 2)
        return withCrc;
    if (D <= 4)
        return !withCrc;
    return true;
}

int ScanB(TFrameBuffer& b)
{
    uint32_t cursor = ResumePoint(b, kKindB);
    for (;;) {
        const uint32_t held = b.Count() - 1;
        const uint8_t* d = b.Bytes();
        const void* hit = cursor < held ? std::memchr(d + cursor, kFrameBStart, held - cursor) : nullptr;
        if (!hit) {
            b.DropFront(held);
            Stop(b, 0);
            return 0;
        }
        const uint32_t c = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - d);
        const uint32_t have = held - c;
        const uint8_t* f = d + c;
        if (have < static_cast<uint32_t>(kFrameBMinHeader)) {
            Wait(b, c, held, kFrameBMaxLength);
            return 0;
        }
        const uint32_t H = f[1];
        if (H < static_cast<uint32_t>(kFrameBMinHeader)) {
            Reject(b, c, cursor);
            continue;
        }
        if (have < H + 2) {
            Wait(b, c, held, kFrameBMaxLength);
            return 0;
        }
        // Too long a frame is refused at the same moment as a wrong header CRC, so it
        // is tested first; a candidate that waits for its data keeps its checked header.
        const uint32_t D = Le16(f + 10);
        const uint32_t T = H + D + 3;
        if (T > static_cast<uint32_t>(kFrameBMaxLength)) {
            Reject(b, c, cursor);
            continue;
        }
        const uint64_t at = b.Origin() + c;
        if (b.headerCheckedAt_ != at) {
            if (Crc16Modbus(f + 2, static_cast<int>(H - 2)) != Le16(f + H)) {
                Reject(b, c, cursor);
                continue;
            }
            b.headerCheckedAt_ = at;
        }
        if (have < T) {
            Wait(b, c, held, kFrameBMaxLength);
            return 0;
        }
        if (f[T - 1] != kFrameBEnd) {
            Reject(b, c, cursor);
            continue;
        }
        const uint32_t flags = Le32(f + 2);
        const bool withCrc = flags & 1u;
        if (!DataLengthAccepted(D, withCrc)) {
            Reject(b, c, cursor);
            continue;
        }
        if (withCrc && D > 0) {
            const uint8_t* data = f + H + 2;
            QVariant stored = QVariant::fromValue<quint16>(Le16(data + D - 2));
            if (flags & 2u) {
                QVariant swapped;
                SwapVariantBytes(stored, swapped);
                stored = swapped;
            }
            if (stored.value<quint16>() != Crc16Modbus(data, static_cast<int>(D - 2))) {
                Reject(b, c, cursor);
                continue;
            }
        }
        b.DropFront(c);
        Stop(b, 0);
        return static_cast<int>(T);
    }
}

} // namespace

int FindFrameA(TFrameBuffer& buffer, const uint8_t* bytes, int n)
{
    if (!Append(buffer, bytes, n))
        return 0;
    return ScanA(buffer, kKindA, nullptr);
}

int FindFrameARtm(TFrameBuffer& buffer, const uint8_t* bytes, int n,
                  const std::function<int(uint8_t)>& maxFrameSize)
{
    if (!Append(buffer, bytes, n))
        return 0;
    static const std::function<int(uint8_t)> kDefault = [](uint8_t) { return 2048; };
    return ScanA(buffer, kKindARtm, maxFrameSize ? &maxFrameSize : &kDefault);
}

int FindFrameB(TFrameBuffer& buffer, const uint8_t* bytes, int n)
{
    if (!Append(buffer, bytes, n))
        return 0;
    return ScanB(buffer);
}

QByteArray MakeFrameA(uint8_t command, uint8_t deviceType, const uint8_t* data, int n)
{
    const int count = data && n > 0 ? n : 0;
    const int total = count + kFrameAMinLength;
    if (total > kFrameAMaxLength)
        return {};
    QByteArray f;
    f.reserve(total);
    f.append(char(kFrameAStart));
    f.append(char(total & 0xFF));
    f.append(char(total >> 8));
    f.append(char(command));
    f.append(char(deviceType));
    if (count > 0)
        f.append(reinterpret_cast<const char*>(data), count);
    f.append(char(kFrameAEnd));
    return f;
}

QByteArray MakeFrameA(uint8_t command, uint8_t deviceType, const QByteArray& data)
{
    return MakeFrameA(command, deviceType, reinterpret_cast<const uint8_t*>(data.constData()), int(data.size()));
}

bool IsWholeFrameA(const uint8_t* bytes, int n)
{
    if (!bytes || n <= 0)
        return false;
    TFrameBuffer tmp;
    return FindFrameA(tmp, bytes, n) == n;
}

bool IsWholeFrameB(const uint8_t* bytes, int n)
{
    if (!bytes || n <= 0)
        return false;
    TFrameBuffer tmp;
    return FindFrameB(tmp, bytes, n) == n;
}

// ---------------------------------------------------------------- fields

uint8_t FrameDeviceType(const uint8_t* frameA) { return frameA[4]; }
uint32_t FrameBFlags(const uint8_t* frameB) { return Le32(frameB + 2); }
int FrameBDataOffset(const uint8_t* frameB) { return frameB[1] + 2; }

// ---------------------------------------------------------------- CRC

namespace {
struct CrcTables {
    std::array<uint8_t, 256> hi{};
    std::array<uint8_t, 256> lo{};
};
constexpr CrcTables MakeCrcTables()
{
    CrcTables t;
    for (int i = 0; i < 256; ++i) {
        uint16_t r = static_cast<uint16_t>(i);
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? static_cast<uint16_t>((r >> 1) ^ 0xA001) : static_cast<uint16_t>(r >> 1);
        t.hi[static_cast<size_t>(i)] = static_cast<uint8_t>(r >> 8);
        t.lo[static_cast<size_t>(i)] = static_cast<uint8_t>(r & 0xFF);
    }
    return t;
}
constexpr CrcTables kCrc = MakeCrcTables();
} // namespace

uint16_t Crc16Modbus(const uint8_t* bytes, int n)
{
    uint8_t hi = 0xFF;
    uint8_t lo = 0xFF;
    if (!bytes)
        return 0xFFFF;
    for (int i = 0; i < n; ++i) {
        const uint8_t idx = static_cast<uint8_t>(lo ^ bytes[i]);
        lo = static_cast<uint8_t>(hi ^ kCrc.lo[idx]);
        hi = kCrc.hi[idx];
    }
    return static_cast<uint16_t>((hi << 8) | lo);
}

// ---------------------------------------------------------------- byte swap

void Swap32ToVariant(const QVariant& src, QVariant& dst)
{
    const uint32_t v = src.metaType().id() == QMetaType::Int ? static_cast<uint32_t>(src.toInt()) : src.toUInt();
    const uint32_t s = ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
    if (src.metaType().id() == QMetaType::Int)
        dst = QVariant(static_cast<int32_t>(s));
    else
        dst = QVariant(static_cast<uint32_t>(s));
}

void SwapVariantBytes(const QVariant& src, QVariant& dst)
{
    switch (src.metaType().id()) {
    case QMetaType::Short: {
        const uint16_t v = static_cast<uint16_t>(src.value<short>());
        dst = QVariant::fromValue<short>(static_cast<short>(static_cast<uint16_t>((v >> 8) | (v << 8))));
        return;
    }
    case QMetaType::UShort: {
        const uint16_t v = src.value<ushort>();
        dst = QVariant::fromValue<ushort>(static_cast<ushort>((v >> 8) | (v << 8)));
        return;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
        Swap32ToVariant(src, dst);
        return;
    case QMetaType::LongLong: {
        uint64_t v = static_cast<uint64_t>(src.toLongLong());
        uint64_t s = 0;
        for (int i = 0; i < 8; ++i) {
            s = (s << 8) | (v & 0xFF);
            v >>= 8;
        }
        dst = QVariant(static_cast<qlonglong>(s));
        return;
    }
    default:
        dst = src;
        return;
    }
}

} // namespace meterlink
