#pragma once
// A plain, literal kind-A finder over a byte vector: every call appends, then scans
// from the front, dropping at the front by moving the rest down. The fast finder of
// TavBusFun must give exactly its results; the benchmark measures both.
#include <cstdint>
#include <cstring>
#include <vector>

namespace reference {

struct Buffer {
    bool hasBlock = false;
    std::vector<uint8_t> d; // the count bytes
};

inline int FindFrameA(Buffer& b, const uint8_t* bytes, int n)
{
    if (n < 0)
        return 0;
    const bool none = !bytes || n == 0;
    if (none && (!b.hasBlock || b.d.size() <= 1))
        return 0;
    if (none)
        n = 0;
    size_t held = b.hasBlock && !b.d.empty() ? b.d.size() - 1 : 0;
    b.hasBlock = true;
    b.d.resize(held + static_cast<size_t>(n) + 1);
    if (n > 0)
        std::memcpy(b.d.data() + held, bytes, static_cast<size_t>(n));
    b.d[held + static_cast<size_t>(n)] = 0;
    auto drop = [&](size_t k) { b.d.erase(b.d.begin(), b.d.begin() + static_cast<std::ptrdiff_t>(k)); };
    auto le16 = [&](size_t i) { return static_cast<size_t>(b.d[i] | (b.d[i + 1] << 8)); };
    size_t cursor = 0;
    for (;;) {
        held = b.d.size() - 1;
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
        if (held - c < L) {
            bool won = false;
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

inline void TakeFrame(Buffer& b, uint8_t* dst, int count)
{
    if (count <= 0 || !dst || !b.hasBlock || static_cast<size_t>(count) > b.d.size())
        return;
    std::memcpy(dst, b.d.data(), static_cast<size_t>(count));
    b.d.erase(b.d.begin(), b.d.begin() + count);
    if (b.d.empty())
        b.hasBlock = false;
}

} // namespace reference
