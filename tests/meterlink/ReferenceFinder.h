/*
 * Collects received bytes in one vector and looks for the first complete frame in them. Append
 * adds the delivery and restores a closing zero byte, so that the received bytes are one fewer
 * than the vector's size; ScanA and FindFrameB then search and answer with a frame's length, or 0
 * for none yet. A frame found is moved to the front but stays there: the caller has to copy it out
 * with TakeFrame before asking again, or gets the same one once more.
 */
#pragma once
// Plain, literal finders over a byte vector: every call appends, then scans from the
// front, dropping at the front by moving the rest down (kind A with resynchronisation,
// the RTM6x kind A with a block size limit and without, kind B). The finders of
// TavBusFun must find the same frames; the benchmark measures the kind-A one.
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace reference {

// No block is a state of its own, without even the closing zero; a block with nothing received
// holds just that zero.
struct Buffer {
    bool hasBlock = false;
    std::vector<uint8_t> d; // the count bytes
};

// Appends as every finder does; false when there is nothing to scan.
inline bool Append(Buffer& b, const uint8_t* bytes, int n)
{
    if (n < 0)
        return false;
    const bool none = !bytes || n == 0;
    // A call without bytes asks for another scan, which makes sense only if something besides the
    // closing zero is held.
    if (none && (!b.hasBlock || b.d.size() <= 1))
        return false;
    if (none)
        n = 0;
    // New bytes overwrite the old closing zero: with 3 held, d.size() is 4, two more go to index 3
    // and 4, and the zero to 5.
    const size_t held = b.hasBlock && !b.d.empty() ? b.d.size() - 1 : 0;
    b.hasBlock = true;
    b.d.resize(held + static_cast<size_t>(n) + 1);
    if (n > 0)
        std::memcpy(b.d.data() + held, bytes, static_cast<size_t>(n));
    b.d[held + static_cast<size_t>(n)] = 0;
    return true;
}

// Kind A; with a limit, the RTM6x variant (no resynchronisation, block size checked).
inline int ScanA(Buffer& b, const std::function<int(uint8_t)>* limit)
{
    auto drop = [&](size_t k) { b.d.erase(b.d.begin(), b.d.begin() + static_cast<std::ptrdiff_t>(k)); };
    auto le16 = [&](size_t i) { return static_cast<size_t>(b.d[i] | (b.d[i + 1] << 8)); };
    // Starts at 0 on each call, so candidates rejected behind garbage are looked at again next
    // time.
    size_t cursor = 0;
    for (;;) {
        const size_t held = b.d.size() - 1;
        size_t c = cursor;
        while (c < held && b.d[c] != 0x68)
            ++c;
        if (c >= held) {
            drop(held);
            return 0;
        }
        if (held - c < 3)
            return 0;
        const size_t L = le16(c + 1);
        // A rejected start byte at the front is dropped; one behind garbage is stepped over, and
        // the bytes before it are kept.
        auto reject = [&] {
            if (c == 0)
                drop(1);
            else
                cursor = c + 1;
        };
        if (L < 6) {
            reject();
            continue;
        }
        if (limit) {
            if (held - c < 5)
                return 0;
            if (static_cast<long>(L) > (*limit)(b.d[c + 4])) {
                reject();
                continue;
            }
        }
        if (held - c < L) {
            if (limit)
                return 0;
            bool won = false;
            // The claimed length may be noise, so a later start byte wins if its frame ends
            // exactly with the last byte held. With 11 bytes held, a start at 4 claiming 7 wins,
            // since 4 + 7 = 11.
            for (size_t p = c + 1; p < held; ++p) {
                if (b.d[p] != 0x68 || p + 2 >= held)
                    continue;
                if (p + le16(p + 1) == held && b.d[held - 1] == 0x16) {
                    drop(p);
                    cursor = 0;
                    won = true;
                    break;
                }
            }
            if (won)
                continue;
            return 0;
        }
        if (b.d[c + L - 1] == 0x16) {
            drop(c);
            return static_cast<int>(L);
        }
        reject();
    }
}

inline int FindFrameA(Buffer& b, const uint8_t* bytes, int n)
{
    return Append(b, bytes, n) ? ScanA(b, nullptr) : 0;
}

inline int FindFrameARtm(Buffer& b, const uint8_t* bytes, int n, const std::function<int(uint8_t)>& limit)
{
    return Append(b, bytes, n) ? ScanA(b, &limit) : 0;
}

inline uint16_t Crc16(const uint8_t* p, size_t n)
{
    uint16_t r = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        r ^= p[i];
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? static_cast<uint16_t>((r >> 1) ^ 0xA001) : static_cast<uint16_t>(r >> 1);
    }
    return r;
}

// The data length is not used before the header CRC over bytes 2 to H - 1 has matched.
inline int FindFrameB(Buffer& b, const uint8_t* bytes, int n)
{
    if (!Append(b, bytes, n))
        return 0;
    auto drop = [&](size_t k) { b.d.erase(b.d.begin(), b.d.begin() + static_cast<std::ptrdiff_t>(k)); };
    auto le16 = [&](size_t i) { return static_cast<size_t>(b.d[i] | (b.d[i + 1] << 8)); };
    size_t cursor = 0;
    for (;;) {
        const size_t held = b.d.size() - 1;
        size_t c = cursor;
        while (c < held && b.d[c] != 0x10)
            ++c;
        if (c >= held) {
            drop(held);
            return 0;
        }
        auto reject = [&] {
            if (c == 0)
                drop(1);
            else
                cursor = c + 1;
        };
        const size_t have = held - c;
        if (have < 12)
            return 0;
        const size_t H = b.d[c + 1];
        if (H < 12) {
            reject();
            continue;
        }
        if (have < H + 2)
            return 0;
        if (Crc16(b.d.data() + c + 2, H - 2) != le16(c + H)) {
            reject();
            continue;
        }
        const size_t D = le16(c + 10);
        // Header, two CRC bytes, data and end byte: H 12 with D 5 gives 20.
        const size_t T = H + D + 3;
        // Tested before waiting for the rest, or an oversized claim would hold up the search.
        if (T > 2048) {
            reject();
            continue;
        }
        if (have < T)
            return 0;
        if (b.d[c + T - 1] != 0x11) {
            reject();
            continue;
        }
        const uint32_t flags = b.d[c + 2] | (b.d[c + 3] << 8) | (b.d[c + 4] << 16) | (uint32_t(b.d[c + 5]) << 24);
        const bool crc = flags & 1u;
        // D includes the two data CRC bytes, so 2 with the flag is a CRC over nothing; 3 or 4 pass
        // only without the flag, and 1 never does.
        const bool lengthOk = D == 0 || (D == 2 && crc) || (D >= 3 && D <= 4 && !crc) || D >= 5;
        if (!lengthOk) {
            reject();
            continue;
        }
        if (crc && D > 0) {
            const size_t at = c + H + 2 + D - 2;
            const uint16_t stored = (flags & 2u) ? static_cast<uint16_t>((b.d[at] << 8) | b.d[at + 1])
                                                 : static_cast<uint16_t>(le16(at));
            if (stored != Crc16(b.d.data() + c + H + 2, D - 2)) {
                reject();
                continue;
            }
        }
        drop(c);
        return static_cast<int>(T);
    }
}

inline void TakeFrame(Buffer& b, uint8_t* dst, int count)
{
    // The closing zero counts here as well: taking d.size() bytes empties the vector and gives up
    // the block.
    if (count <= 0 || !dst || !b.hasBlock || static_cast<size_t>(count) > b.d.size())
        return;
    std::memcpy(dst, b.d.data(), static_cast<size_t>(count));
    b.d.erase(b.d.begin(), b.d.begin() + count);
    if (b.d.empty())
        b.hasBlock = false;
}

} // namespace reference
