#pragma once
// Byte streams for the frame finders, shared by the tests and the benchmark: ordinary
// traffic (frames with a little garbage between them) and the inputs that used to cost
// more than their size or made the buffer grow without end.
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace streams {

using Bytes = std::vector<uint8_t>;

inline Bytes Repeat(const Bytes& prefix, const Bytes& pattern, size_t size)
{
    Bytes b = prefix;
    b.reserve(size + pattern.size());
    while (b.size() < size)
        b.insert(b.end(), pattern.begin(), pattern.end());
    b.resize(size);
    return b;
}

// One kind-A reply frame (command 0x86, device type 2) of dataLen bytes of data.
inline Bytes FrameA(size_t dataLen, uint8_t seed)
{
    const size_t L = dataLen + 6;
    Bytes f{0x68, uint8_t(L), uint8_t(L >> 8), 0x86, 2};
    for (size_t i = 0; i < dataLen; ++i)
        f.push_back(uint8_t(seed + i * 7));
    f.push_back(0x16);
    return f;
}

// Kind-A frames of 6 to 605 bytes with about 1 % random garbage between them.
inline Bytes FramesA(size_t size, unsigned seed = 12345)
{
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(size + 700);
    size_t frameBytes = 0, garbage = 0;
    while (b.size() < size) {
        const size_t dataLen = rng() % 600;
        const size_t L = dataLen + 6;
        b.insert(b.end(), {0x68, uint8_t(L), uint8_t(L >> 8), uint8_t(0x80 + rng() % 32), 2});
        for (size_t i = 0; i < dataLen; ++i)
            b.push_back(uint8_t(rng()));
        b.push_back(0x16);
        frameBytes += L;
        while (garbage * 100 < frameBytes) {
            b.push_back(uint8_t(rng()));
            ++garbage;
        }
    }
    return b;
}

// CRC-16/MODBUS, bit by bit (independent of the unit under test).
inline uint16_t Crc16(const uint8_t* p, size_t n)
{
    uint16_t r = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        r ^= p[i];
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? uint16_t((r >> 1) ^ 0xA001) : uint16_t(r >> 1);
    }
    return r;
}

// One kind-B frame: header length H, flags, data (with their CRC appended when flag bit 0).
inline Bytes FrameB(uint8_t H, uint32_t flags, Bytes data)
{
    if (flags & 1u) {
        const uint16_t c = Crc16(data.data(), data.size());
        data.push_back(uint8_t(c));
        data.push_back(uint8_t(c >> 8));
    }
    Bytes f(H, 0);
    f[0] = 0x10;
    f[1] = H;
    for (int i = 0; i < 4; ++i)
        f[size_t(2 + i)] = uint8_t(flags >> (8 * i));
    f[10] = uint8_t(data.size());
    f[11] = uint8_t(data.size() >> 8);
    for (size_t i = 12; i < H; ++i)
        f[i] = uint8_t(i);
    const uint16_t hc = Crc16(f.data() + 2, size_t(H) - 2);
    f.push_back(uint8_t(hc));
    f.push_back(uint8_t(hc >> 8));
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(0x11);
    return f;
}

// Kind-B frames of 15 to 1500 bytes with about 1 % random garbage between them.
inline Bytes FramesB(size_t size, unsigned seed = 54321)
{
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(size + 1600);
    size_t frameBytes = 0, garbage = 0;
    while (b.size() < size) {
        Bytes data(3 + rng() % 1480);
        for (auto& x : data)
            x = uint8_t(rng());
        const Bytes f = FrameB(uint8_t(12 + rng() % 8), rng() % 2, data);
        b.insert(b.end(), f.begin(), f.end());
        frameBytes += f.size();
        while (garbage * 100 < frameBytes) {
            b.push_back(uint8_t(rng()));
            ++garbage;
        }
    }
    return b;
}

// "00" then "68 01 00" again and again: every candidate too short, the last one of
// each 63-byte piece waiting for its length.
inline Bytes ShortCandidates(size_t size) { return Repeat({0x00}, {0x68, 0x01, 0x00}, size); }

// "68 FF 07" again and again: candidates of 2047 bytes that wait, then fail their end byte.
inline Bytes LongCandidates(size_t size) { return Repeat({}, {0x68, 0xFF, 0x07}, size); }

// Line noise: "68 FF FF" (kind A) and "10 FF" (kind B) again and again.
inline Bytes NoiseA(size_t size) { return Repeat({}, {0x68, 0xFF, 0xFF}, size); }
inline Bytes NoiseB(size_t size) { return Repeat({}, {0x10, 0xFF}, size); }

// Blocks of: an incomplete candidate (68 FF FF); k start bytes whose lengths point at
// the last k of the positions where, later, the stream's last byte is an end byte
// (shift 0) or at one byte after those (shift 1); a whole 6-byte frame, found by
// resynchronisation; then m start bytes (68 16 FF) of incomplete candidates, every
// third byte an end byte.
inline Bytes StaleStarts(size_t size, int shift, int k = 3000, int m = 18000)
{
    Bytes block{0x68, 0xFF, 0xFF};
    const unsigned L = unsigned(3 * k + 8 + 3 * (m - k) + shift);
    for (int i = 0; i < k; ++i)
        block.insert(block.end(), {0x68, uint8_t(L), uint8_t(L >> 8)});
    block.insert(block.end(), {0x68, 0x06, 0x00, 0x01, 0x02, 0x16});
    for (int i = 0; i < m; ++i)
        block.insert(block.end(), {0x68, 0x16, 0xFF});
    return Repeat({}, block, size);
}

} // namespace streams
