/*
 * Checks the finders in three ways: by tables of deliveries with the expected result and the bytes
 * left in the buffer, by hand-built frames, good and broken, and by running them beside the plain
 * finders of the reference namespace on random and awkward streams. RunCase drives the tables and
 * Compare the side-by-side runs; both keep one buffer over all deliveries, since what a finder
 * leaves behind decides its next answer. FrameA and FrameB build input, and Held turns the buffer
 * into hex text to compare. CRC, byte swapping and buffer handling have tests of their own.
 */
#include "TavBusFun.h"
#include "FrameStreams.h"
#include "ReferenceFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace meterlink;
using Bytes = std::vector<uint8_t>;

namespace {

// Reads byte values parted by white space, so an empty text gives no bytes; std::stoul throws on a
// token that does not start as hex.
Bytes Hex(const std::string& text)
{
    Bytes out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok)
        out.push_back(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
    return out;
}

std::string ToHex(const uint8_t* p, size_t n)
{
    std::string s;
    // Room for a space, two digits and the closing NUL.
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

// The received bytes the buffer holds (without the finder's NUL).
std::string Held(TFrameBuffer& buf)
{
    // A length of 0 (no block) and one of 1 (just the NUL) both come out as an empty text; where
    // the difference matters, the tests ask HasBlock.
    const uint32_t n = BufferDataLength(buf);
    if (n <= 1)
        return "";
    const uint8_t* p = LockFrameBuffer(buf);
    std::string s = ToHex(p, n - 1);
    UnlockFrameBuffer(buf);
    return s;
}

Bytes FrameA(uint8_t cmd, uint8_t dev, const Bytes& data)
{
    // The length counts the whole frame: start byte, two length bytes, cmd, dev and end byte make
    // 6. Three data bytes give L = 9, stored as 09 00.
    const size_t L = data.size() + 6;
    Bytes f{0x68, static_cast<uint8_t>(L), static_cast<uint8_t>(L >> 8), cmd, dev};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(0x16);
    return f;
}

// One step: deliver bytes ("-" for a call without new bytes, "take N" to take N bytes),
// expect the finder's result and the received bytes held afterwards.
struct Step {
    std::string deliver;
    // Not looked at in a take step; the tables put 0 there.
    int result;
    std::string held;
};
struct Case {
    const char* name;
    std::vector<Step> steps;
};

// All steps share one buffer, so what a step expects rests on the ones before it.
void RunCase(const Case& c, int (*finder)(TFrameBuffer&, const uint8_t*, int))
{
    TFrameBuffer buf;
    int i = 0;
    for (const Step& s : c.steps) {
        SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(i++));
        if (s.deliver.rfind("take ", 0) == 0) {
            const int n = std::stoi(s.deliver.substr(5));
            Bytes out(static_cast<size_t>(n));
            TakeFrame(buf, out.data(), n);
        } else if (s.deliver == "-") {
            EXPECT_EQ(finder(buf, nullptr, 0), s.result);
        } else {
            const Bytes b = Hex(s.deliver);
            EXPECT_EQ(finder(buf, b.data(), static_cast<int>(b.size())), s.result);
        }
        EXPECT_EQ(Held(buf), s.held);
    }
}

} // namespace

TEST(FrameFinderA, CasesTable)
{
    // The expected bytes follow from the claimed lengths. 68 0C 00 claims 12 bytes: with 10 or 11
    // held, the frame at offset 3 ends at 9, not at the last byte, so the finder waits; the 12th
    // byte is not 16, the claim falls and the inner frame is found. In the last case the dropped
    // start at stream offset 3 claims 20 and the winner at offset 13 claims 10. Both end at 23, so
    // a finder that remembers frame ends must not let the first stand for the second.
    const std::vector<Case> cases = {
        {"no start byte: dropped whole", {{"01 02 03 16", 0, ""}}},
        {"frame over three deliveries, garbage dropped only at the end",
         {{"AA BB 68 08", 0, "AA BB 68 08"},
          {"00 01 02", 0, "AA BB 68 08 00 01 02"},
          {"33 44 16", 8, "68 08 00 01 02 33 44 16"}}},
        {"two frames in one delivery",
         {{"68 06 00 01 02 16 68 07 00 03 04 55 16", 6, "68 06 00 01 02 16 68 07 00 03 04 55 16"},
          {"take 6", 0, "68 07 00 03 04 55 16"},
          {"-", 7, "68 07 00 03 04 55 16"},
          {"take 7", 0, ""}}},
        {"short candidate loses its start byte, frame behind it found",
         {{"68 03 00 68 06 00 01 02 16", 6, "68 06 00 01 02 16"}}},
        {"six-byte frame found", {{"68 06 00 81 02 16", 6, "68 06 00 81 02 16"}}},
        {"length 5 rejected", {{"68 05 00 01 02 16", 0, ""}}},
        {"wrong end byte rejected", {{"68 06 00 01 02 17", 0, ""}}},
        {"fewer than three bytes wait", {{"68 06", 0, "68 06"}, {"00 01 02 16", 6, "68 06 00 01 02 16"}}},
        {"rejected candidate behind garbage is kept until a frame comes",
         {{"AA 68 03 00 BB 68 06", 0, "AA 68 03 00 BB 68 06"},
          {"00 01 02 16", 6, "68 06 00 01 02 16"}}},
        {"noise length: later frame ending with the last byte wins",
         {{"68 40 00 01", 0, "68 40 00 01"},
          {"68 07 00 01 02 03", 0, "68 40 00 01 68 07 00 01 02 03"},
          {"16", 7, "68 07 00 01 02 03 16"}}},
        {"noise length: frame not ending with the last byte waits for the claimed length",
         {{"68 0C 00 68 06 00 01 02 16 68", 0, "68 0C 00 68 06 00 01 02 16 68"},
          {"06", 0, "68 0C 00 68 06 00 01 02 16 68 06"},
          {"00", 6, "68 06 00 01 02 16 68 06 00"}}},
        {"resync winner shorter than six is rejected afterwards",
         {{"68 20 00 68 04 00 16", 0, ""}}},
        {"call without bytes on an empty buffer", {{"-", 0, ""}}},
        {"a dropped start byte with the same frame end does not hide the winner",
         {{"68 40 00 68 14 00 68 04 00 16", 0, ""},
          {"68 20 00 68 0A 00 01 02 03 04 05 06 16", 10, "68 0A 00 01 02 03 04 05 06 16"}}},
    };
    for (const Case& c : cases)
        RunCase(c, &FindFrameA);
}

TEST(FrameFinderA, LockedBufferIsLeftAlone)
{
    TFrameBuffer buf;
    const Bytes f = FrameA(1, 2, {});
    EXPECT_EQ(FindFrameA(buf, f.data(), 3), 0);
    LockFrameBuffer(buf);
    // With the buffer locked the finder answers 0 and does not keep the three bytes, which is why
    // the same three are delivered again after the unlock and then complete the frame.
    EXPECT_EQ(FindFrameA(buf, f.data() + 3, 3), 0);
    EXPECT_FALSE(TryFreeFrameBuffer(buf));
    UnlockFrameBuffer(buf);
    EXPECT_EQ(Held(buf), "68 06 00");
    EXPECT_EQ(FindFrameA(buf, f.data() + 3, 3), 6);
    // The frame has been found but not taken, so there is still a block to free.
    EXPECT_TRUE(TryFreeFrameBuffer(buf));
    EXPECT_FALSE(buf.HasBlock());
    EXPECT_EQ(BufferDataLength(buf), 0u);
}

TEST(FrameBuffer, Operations)
{
    // A block made directly has no NUL added: the length is the 10 asked for.
    TFrameBuffer buf = AllocFrameBuffer(10);
    EXPECT_TRUE(buf.HasBlock());
    EXPECT_EQ(BufferDataLength(buf), 10u);
    uint8_t* p = LockFrameBuffer(buf);
    for (int i = 0; i < 10; ++i)
        p[i] = static_cast<uint8_t>(i);
    UnlockFrameBuffer(buf);
    // Eleven places, so that even the request for 11 has room at its destination and the bytes
    // held are the one reason to refuse it.
    uint8_t out[11] = {};
    TakeFrame(buf, out, 11);      // more than held: nothing
    TakeFrame(buf, nullptr, 3);   // no destination: nothing
    TakeFrame(buf, out, 0);
    EXPECT_EQ(BufferDataLength(buf), 10u);
    TakeFrame(buf, out, 4);
    EXPECT_EQ(ToHex(out, 4), "00 01 02 03");
    EXPECT_EQ(BufferDataLength(buf), 6u);
    // Bytes 04 to 09 are left after the take; shrinking to 3 keeps the front ones.
    EXPECT_TRUE(ResizeFrameBuffer(buf, 3));
    EXPECT_EQ(BufferDataLength(buf), 3u);
    EXPECT_EQ(ToHex(LockFrameBuffer(buf), 3), "04 05 06");
    UnlockFrameBuffer(buf);
    TakeFrame(buf, out, 3);       // nothing remains: the block goes
    EXPECT_FALSE(buf.HasBlock());
    buf = AllocFrameBuffer(2);
    // Resizing to 0 gives the block back and counts as success; the calls after it must cope with
    // a buffer that has none.
    EXPECT_TRUE(ResizeFrameBuffer(buf, 0));
    EXPECT_FALSE(buf.HasBlock());
    EXPECT_TRUE(TryFreeFrameBuffer(buf));
    FreeFrameBuffer(buf);
    EXPECT_EQ(LockFrameBuffer(buf), nullptr);
}

TEST(FrameFinderA, IsWholeFrame)
{
    const Bytes f = FrameA(0x81, 2, {1, 2, 3});
    EXPECT_TRUE(IsWholeFrameA(f.data(), static_cast<int>(f.size())));
    // The whole-frame test does not search: one byte too many in front or behind makes it fail,
    // where a finder would still find the frame.
    Bytes stray{0x00};
    stray.insert(stray.end(), f.begin(), f.end());
    EXPECT_FALSE(IsWholeFrameA(stray.data(), static_cast<int>(stray.size())));
    Bytes extra = f;
    extra.push_back(0x00);
    EXPECT_FALSE(IsWholeFrameA(extra.data(), static_cast<int>(extra.size())));
    EXPECT_FALSE(IsWholeFrameA(f.data(), 0));
    EXPECT_EQ(FrameDeviceType(f.data()), 2);

    // The builder: the same frame; none past the longest length.
    const QByteArray built = MakeFrameA(0x81, 2, QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(Bytes(built.begin(), built.end()), f);
    EXPECT_EQ(MakeFrameA(1, 0).toHex(' '), QByteArray("68 06 00 01 00 16"));
    // Six bytes go around the data, so kFrameAMaxLength - 6 data bytes just fit, and one more
    // gives an empty array.
    EXPECT_EQ(MakeFrameA(1, 0, QByteArray(kFrameAMaxLength - 6, 'x')).size(), kFrameAMaxLength);
    EXPECT_TRUE(MakeFrameA(1, 0, QByteArray(kFrameAMaxLength - 5, 'x')).isEmpty());
}

TEST(FrameFinderA, RtmVariantWaitsAndChecksTheBlockSize)
{
    auto limit = [](uint8_t dev) { return dev == 7 ? 12 : 2048; };
    TFrameBuffer buf;
    // An incomplete candidate simply waits, even when a later frame ends with the last byte.
    const Bytes noisy = Hex("68 40 00 01 68 06 00 01 07 16");
    // The byte at offset 4 is 68, for which the limit is 2048, so the claim of 64 bytes stands and
    // the finder waits. The kind-A rule would pick the frame at offset 4, as 4 + 6 is the 10 bytes
    // held.
    EXPECT_EQ(FindFrameARtm(buf, noisy.data(), static_cast<int>(noisy.size()), limit), 0);
    EXPECT_EQ(Held(buf), "68 40 00 01 68 06 00 01 07 16");
    FreeFrameBuffer(buf);
    // Longer than the device's block size: rejected; the next frame is found.
    const Bytes big = FrameA(3, 7, Bytes(8, 0x55));       // 14 bytes > 12
    const Bytes ok = FrameA(3, 7, Bytes(6, 0x55));        // 12 bytes
    Bytes both = big;
    both.insert(both.end(), ok.begin(), ok.end());
    // Once the first start byte is rejected, no other stands before the second frame. A length
    // equal to the limit is allowed, so 12 passes.
    EXPECT_EQ(FindFrameARtm(buf, both.data(), static_cast<int>(both.size()), limit), 12);
    EXPECT_EQ(Held(buf), ToHex(ok.data(), ok.size()));
}

// ---------------------------------------------------------------- kind B

namespace {
// Raw stores a given value low byte first, for CRCs that are wrong or cover no data.
enum class DataCrc { None, Le, Be, Raw };
// H must be at least 12, since the data length is written to bytes 10 and 11. The data CRC is
// appended to data first, so that this length counts it: 3 data bytes with a CRC are stored as 5.
// The header CRC is worked out after the header is filled, because it covers the bytes from 2 up
// to H - 1.
Bytes FrameB(uint8_t H, uint32_t flags, Bytes data, DataCrc crc, uint16_t rawCrc = 0)
{
    if (crc != DataCrc::None) {
        const uint16_t v = crc == DataCrc::Raw ? rawCrc : Crc16Modbus(data.data(), static_cast<int>(data.size()));
        if (crc == DataCrc::Be) {
            data.push_back(static_cast<uint8_t>(v >> 8));
            data.push_back(static_cast<uint8_t>(v));
        } else {
            data.push_back(static_cast<uint8_t>(v));
            data.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    Bytes f(H, 0);
    f[0] = 0x10;
    f[1] = H;
    for (int i = 0; i < 4; ++i)
        f[static_cast<size_t>(2 + i)] = static_cast<uint8_t>(flags >> (8 * i));
    f[10] = static_cast<uint8_t>(data.size());
    f[11] = static_cast<uint8_t>(data.size() >> 8);
    for (size_t i = 12; i < H; ++i)
        f[i] = static_cast<uint8_t>(i);
    const uint16_t hc = Crc16Modbus(f.data() + 2, H - 2);
    f.push_back(static_cast<uint8_t>(hc));
    f.push_back(static_cast<uint8_t>(hc >> 8));
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(0x11);
    return f;
}
bool WholeB(const Bytes& f) { return IsWholeFrameB(f.data(), static_cast<int>(f.size())); }
} // namespace

TEST(FrameFinderB, AcceptanceTable)
{
    const Bytes d3{1, 2, 4};
    const uint16_t c3 = Crc16Modbus(d3.data(), 3);
    // Were the two CRC bytes equal, the low-first and big-endian rows could not tell the byte
    // orders apart.
    ASSERT_NE(c3 & 0xFF, c3 >> 8);
    // With H 12 there are 15 bytes around the data, so 2033 data bytes make 2048, still accepted,
    // and 2034 make 2049. With the CRC flag, {7} is stored as 3 bytes and {7, 8} as 4, both
    // refused although the CRC itself is right; d3 comes to 5 and passes.
    struct Row {
        const char* name;
        Bytes frame;
        bool whole;
    } rows[] = {
        {"no data", FrameB(12, 0, {}, DataCrc::None), true},
        {"longer header", FrameB(20, 0, {9, 9, 9}, DataCrc::None), true},
        {"one data byte", FrameB(12, 0, {7}, DataCrc::None), false},
        {"two bytes without crc flag", FrameB(12, 0, {7, 8}, DataCrc::None), false},
        {"crc of nothing", FrameB(12, 1, {}, DataCrc::Raw, 0xFFFF), true},
        {"crc of nothing wrong", FrameB(12, 1, {}, DataCrc::Raw, 0xFFFE), false},
        {"three bytes with crc flag", FrameB(12, 1, {7}, DataCrc::Le), false},
        {"four bytes with crc flag", FrameB(12, 1, {7, 8}, DataCrc::Le), false},
        {"three bytes plain", FrameB(12, 0, d3, DataCrc::None), true},
        {"data crc low first", FrameB(12, 1, d3, DataCrc::Le), true},
        {"data crc wrong", FrameB(12, 1, d3, DataCrc::Raw, 0x1234), false},
        {"big-endian crc", FrameB(12, 3, d3, DataCrc::Be), true},
        {"big-endian flag, crc low first", FrameB(12, 3, d3, DataCrc::Le), false},
        {"2048 bytes", FrameB(12, 0, Bytes(2048 - 15, 0x42), DataCrc::None), true},
        {"2049 bytes", FrameB(12, 0, Bytes(2049 - 15, 0x42), DataCrc::None), false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(WholeB(r.frame), r.whole) << r.name;

    Bytes badHeader = FrameB(12, 0, d3, DataCrc::None);
    // With H 12 the header takes bytes 0 to 11, so byte 12 is the first byte of its CRC.
    badHeader[12] ^= 1;
    EXPECT_FALSE(WholeB(badHeader));
    Bytes badEnd = FrameB(12, 0, d3, DataCrc::None);
    // 0x16 ends a kind-A frame, not this kind.
    badEnd.back() = 0x16;
    EXPECT_FALSE(WholeB(badEnd));
    Bytes shortHeader = FrameB(12, 0, d3, DataCrc::None);
    // One below the smallest header length accepted.
    shortHeader[1] = 11;
    EXPECT_FALSE(WholeB(shortHeader));

    const Bytes f = FrameB(16, 3, d3, DataCrc::Be);
    EXPECT_EQ(FrameBFlags(f.data()), 3u);
    // Data begins behind 16 header bytes and the two CRC bytes.
    EXPECT_EQ(FrameBDataOffset(f.data()), 18);
}

TEST(FrameFinderB, PiecesAndGarbage)
{
    const Bytes f = FrameB(12, 1, {1, 2, 3, 4, 5}, DataCrc::Le);
    Bytes stream = Hex("10 05 AA");            // start byte with too short a header
    stream.insert(stream.end(), f.begin(), f.end());
    TFrameBuffer buf;
    int got = 0;
    // The frame has 12 + 2 + 7 + 1 = 22 bytes and 3 stand before it, so the 25 bytes go out in six
    // pieces of 4 and a last one of 1: the end byte alone completes the frame, and the calls
    // before it must give 0.
    for (size_t i = 0; i < stream.size(); i += 4) {
        const int n = static_cast<int>(std::min<size_t>(4, stream.size() - i));
        got = FindFrameB(buf, stream.data() + i, n);
        if (i + 4 < stream.size()) {
            EXPECT_EQ(got, 0);
        }
    }
    EXPECT_EQ(got, static_cast<int>(f.size()));
    EXPECT_EQ(Held(buf), ToHex(f.data(), f.size()));
}

// ---------------------------------------------------------------- CRC and swap

TEST(Crc16Modbus, KnownValues)
{
    const char* check = "123456789";
    // The well-known check value of this CRC for the nine digits.
    EXPECT_EQ(Crc16Modbus(reinterpret_cast<const uint8_t*>(check), 9), 0x4B37);
    // A count of zero or below reads nothing and gives the start value.
    EXPECT_EQ(Crc16Modbus(reinterpret_cast<const uint8_t*>(check), 0), 0xFFFF);
    EXPECT_EQ(Crc16Modbus(reinterpret_cast<const uint8_t*>(check), -3), 0xFFFF);
    const uint8_t modbus[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
    EXPECT_EQ(Crc16Modbus(modbus, 6), 0xCDC5); // sent as C5 CD
}

TEST(SwapVariantBytes, Widths)
{
    QVariant out;
    SwapVariantBytes(QVariant::fromValue<short>(0x1234), out);
    EXPECT_EQ(out.value<short>(), 0x3412);
    SwapVariantBytes(QVariant::fromValue<ushort>(0xABCD), out);
    EXPECT_EQ(out.value<ushort>(), 0xCDAB);
    SwapVariantBytes(QVariant(int32_t(0x01020304)), out);
    // The variant's type has to survive the swap, not just the value.
    EXPECT_EQ(out.metaType().id(), QMetaType::Int);
    EXPECT_EQ(out.toInt(), 0x04030201);
    // The top bit is set, so a right shift on a signed value would bring in ones and show up here.
    SwapVariantBytes(QVariant(uint32_t(0xF1020304u)), out);
    EXPECT_EQ(out.toUInt(), 0x040302F1u);
    SwapVariantBytes(QVariant(qlonglong(0x0102030405060708LL)), out);
    EXPECT_EQ(out.toLongLong(), 0x0807060504030201LL);
    SwapVariantBytes(QVariant::fromValue<uchar>(0x12), out);
    EXPECT_EQ(out.value<uchar>(), 0x12);
    SwapVariantBytes(QVariant(2.5), out);
    EXPECT_EQ(out.toDouble(), 2.5);
    // Unlike qlonglong above, qulonglong comes through unchanged, as do double and the one-byte
    // type.
    SwapVariantBytes(QVariant(qulonglong(0x0102)), out);
    EXPECT_EQ(out.toULongLong(), 0x0102u);
}

// ---------------------------------------------------------------- against the plain rescan

namespace {

// The RTM6x block sizes used here: device 7 takes 12 bytes, device 2 300, others 2048.
int RtmLimit(uint8_t dev) { return dev == 7 ? 12 : dev == 2 ? 300 : 2048; }

// Puts a finder and its plain counterpart under one call shape, so that Compare needs to know
// nothing of the frame kind.
struct FinderPair {
    const char* name;
    uint32_t longest; // the longest frame the finder accepts
    int (*fast)(TFrameBuffer&, const uint8_t*, int);
    int (*plain)(reference::Buffer&, const uint8_t*, int);
};
const FinderPair kA{"A", 0xFFFF, FindFrameA, reference::FindFrameA};
const FinderPair kB{"B", 2048, FindFrameB, reference::FindFrameB};
// The RTM6x finders take a limit as an extra argument; the lambdas supply RtmLimit and, capturing
// nothing, turn into plain function pointers.
const FinderPair kRtm{"Rtm", 0xFFFF,
                      [](TFrameBuffer& b, const uint8_t* p, int n) { return FindFrameARtm(b, p, n, RtmLimit); },
                      [](reference::Buffer& b, const uint8_t* p, int n) {
                          return reference::FindFrameARtm(b, p, n, RtmLimit);
                      }};

// Delivers the stream in pieces to the finder and to the plain rescan, taking every
// frame found as a receiver does. Every result and every frame taken must be the same;
// the finder holds the tail of what the rescan holds, never more than its longest frame
// plus one delivery. Gives the number of frames.
int Compare(const FinderPair& f, const Bytes& stream, const std::function<size_t()>& piece, const std::string& what)
{
    TFrameBuffer fast;
    reference::Buffer plain;
    int frames = 0;
    size_t at = 0;
    while (at < stream.size()) {
        // piece() has to give at least 1, or the loop would not move on.
        const size_t n = std::min(stream.size() - at, piece());
        int a = f.fast(fast, stream.data() + at, static_cast<int>(n));
        int b = f.plain(plain, stream.data() + at, static_cast<int>(n));
        at += n;
        // Drains both buffers after each delivery: a frame found is taken from both sides, then
        // both are asked again without bytes, since one delivery can hold several frames.
        for (;;) {
            const std::string where = std::string(f.name) + " " + what + " at " + std::to_string(at);
            EXPECT_EQ(a, b) << where;
            const uint32_t held = BufferDataLength(fast) > 0 ? BufferDataLength(fast) - 1 : 0;
            const size_t plainHeld = plain.d.size() > 0 ? plain.d.size() - 1 : 0;
            EXPECT_LE(held, f.longest + n) << where;
            // The finder may drop garbage sooner than the rescan, so the two need not hold the
            // same amount; what it does hold must match the end of the other's bytes. With 10 held
            // against 25, the comparison starts at offset 15.
            bool tail = held <= plainHeld;
            if (tail && held > 0) {
                const uint8_t* p = LockFrameBuffer(fast);
                tail = std::memcmp(p, plain.d.data() + (plainHeld - held), held) == 0;
                UnlockFrameBuffer(fast);
            }
            EXPECT_TRUE(tail) << where;
            // After a difference the two buffers no longer correspond, and going on would only
            // pile up failures.
            if (a != b || !tail)
                return -1;
            if (a <= 0)
                break;
            ++frames;
            Bytes x(static_cast<size_t>(a)), y(static_cast<size_t>(a));
            TakeFrame(fast, x.data(), a);
            reference::TakeFrame(plain, y.data(), a);
            EXPECT_EQ(x, y) << where;
            if (BufferDataLength(fast) <= 1)
                break;
            a = f.fast(fast, nullptr, 0);
            b = f.plain(plain, nullptr, 0);
        }
    }
    return frames;
}

// Kind-A frames (some of device 7 or 2, for the RTM6x limits), start bytes, end bytes
// and noise.
Bytes RandomStreamA(std::mt19937& rng, unsigned seed)
{
    Bytes stream;
    while (stream.size() < 8000) {
        // Six turns in ten add a frame, the others 1 to 4 single bytes.
        const int what = static_cast<int>(rng() % 10);
        if (what < 6) {
            // Every third seed has up to 299 data bytes, the rest up to 19, so frames span many
            // deliveries or few.
            Bytes data(rng() % (seed % 3 == 0 ? 300 : 20));
            // At least a quarter of the data bytes are 68 on average, so false starts lie inside
            // real frames too.
            for (auto& x : data)
                x = static_cast<uint8_t>(rng() % 4 == 0 ? 0x68 : rng());
            // Device 7 gets about a quarter of the frames; with its limit of 12, more than 6 data
            // bytes make the RTM6x pair reject what the kind-A pair accepts.
            const uint8_t dev = rng() % 4 == 0 ? 7 : rng() % 3 == 0 ? 2 : 1;
            const Bytes f = FrameA(static_cast<uint8_t>(rng()), dev, data);
            stream.insert(stream.end(), f.begin(), f.end());
        } else {
            const int k = 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < k; ++i) {
                const uint32_t r = rng() % 8;
                // Odd seeds draw the last choice from all byte values, even ones from 0 to 15,
                // which keeps the lengths claimed by stray start bytes lower.
                stream.push_back(r == 0 ? 0x68 : r == 1 ? 0x16 : r == 2 ? 0x00 : static_cast<uint8_t>(rng() % (seed % 2 ? 256 : 16)));
            }
        }
    }
    return stream;
}

// Kind-B frames of assorted header lengths, with and without data CRC, and noise rich
// in start bytes and header lengths.
Bytes RandomStreamB(std::mt19937& rng)
{
    Bytes stream;
    while (stream.size() < 6000) {
        if (rng() % 3) {
            Bytes data(rng() % 12);
            for (auto& x : data)
                x = static_cast<uint8_t>(rng() % 3 == 0 ? 0x10 : rng());
            // The CRC flag goes only with three or more data bytes; the flags are then 1 or 3, for
            // a CRC with the low or the high byte first.
            const bool crc = data.size() >= 3 && rng() % 2;
            const Bytes f = streams::FrameB(static_cast<uint8_t>(12 + rng() % 3), crc ? 1 + (rng() % 2) * 2 : 0, data);
            stream.insert(stream.end(), f.begin(), f.end());
        } else {
            // 0C is 12, the smallest header length accepted, so a 10 0C in the noise gets past the
            // length check and on to the header CRC.
            for (int k = 1 + static_cast<int>(rng() % 5); k > 0; --k)
                stream.push_back(static_cast<uint8_t>(rng() % 4 == 0 ? 0x10 : rng() % 4 == 0 ? 0x0C : rng()));
        }
    }
    return stream;
}

} // namespace

TEST(FrameFinders, SameFramesAsPlainRescanOnRandomStreams)
{
    int found[3] = {};
    for (unsigned seed = 1; seed <= 32; ++seed) {
        // One generator gives the streams and then the piece sizes, so drawing in another order
        // changes the whole run of a seed.
        std::mt19937 rng(seed);
        const Bytes a = RandomStreamA(rng, seed);
        const Bytes b = RandomStreamB(rng);
        // 1 to 200 bytes for every fourth seed, 1 to 9 for the others, so frames are bunched in
        // some runs and split up in others.
        const auto piece = [&] { return static_cast<size_t>(1 + rng() % (seed % 4 == 0 ? 200 : 9)); };
        const std::string what = "seed " + std::to_string(seed);
        found[0] += Compare(kA, a, piece, what);
        found[1] += Compare(kRtm, a, piece, what);
        found[2] += Compare(kB, b, piece, what);
        // Compare gives -1 on a difference, so the sums mean nothing after a failure.
        if (HasFailure())
            return;
    }
    // Two finders that found nothing would agree as well, so the streams must be shown to yield
    // frames.
    EXPECT_GT(found[0], 300);
    EXPECT_GT(found[1], 300);
    EXPECT_GT(found[2], 300);
}

// The inputs that used to cost time growing with the square of the bytes held, or to
// keep every byte ever received: the same frames as the rescan, the buffer bounded.
TEST(FrameFinders, SameFramesOnCostlyShapesAndNoise)
{
    using namespace streams;
    const auto fixed = [](size_t n) { return [n] { return n; }; };
    // The plain finder scans again from the front on each delivery, so a shape cut into small
    // pieces comes with a shorter stream: long candidates have 200000 bytes at 4096 a piece, but
    // 4500 at one byte.
    struct Row {
        const char* name;
        const FinderPair& finder;
        Bytes stream;
        size_t piece;
        int frames;
    } rows[] = {
        {"short candidates", kRtm, ShortCandidates(200000), 4095, 0},
        {"short candidates, 63-byte pieces", kRtm, ShortCandidates(20000), 63, 0},
        {"long candidates", kRtm, LongCandidates(200000), 4096, 0},
        {"long candidates, one byte at a time", kRtm, LongCandidates(4500), 1, 0},
        {"stale starts", kA, StaleStarts(8000, 0, 30, 180), 1, 13},
        {"stale starts shifted", kA, StaleStarts(8000, 1, 30, 180), 1, 13},
        {"noise 68 FF FF", kA, NoiseA(200000), 4096, 0},
        {"noise 68 FF FF", kRtm, NoiseA(200000), 4096, 0},
        {"noise 10 FF", kB, NoiseB(5000), 500, 0},
        {"noise 10 FF, 64-byte pieces", kB, NoiseB(1500), 64, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Compare(r.finder, r.stream, fixed(r.piece), r.name), r.frames) << r.finder.name << " " << r.name;
}

// Noise delivered for long: the buffer stays within the longest frame plus a delivery,
// and the finder keeps up (a rescan from the front would take minutes here).
TEST(FrameFinders, NoiseNeverFillsMemory)
{
    using namespace streams;
    // No rescan runs beside these, so the streams can be long: 4 MB in pieces of 64 is 65536
    // calls.
    struct Row {
        const char* name;
        const FinderPair& finder;
        Bytes stream;
        size_t piece;
    } rows[] = {
        {"68 FF FF", kA, NoiseA(4u << 20), 64},
        {"68 FF FF", kRtm, NoiseA(4u << 20), 64},
        {"10 FF", kB, NoiseB(4u << 20), 64},
        {"68 FF 07 one byte at a time", kRtm, LongCandidates(1u << 19), 1},
    };
    for (const Row& r : rows) {
        TFrameBuffer buf;
        uint32_t most = 0;
        int found = 0;
        for (size_t at = 0; at < r.stream.size(); at += r.piece) {
            // Adds up frame lengths, not a count; the sum is only compared with 0.
            found += r.finder.fast(buf, r.stream.data() + at, static_cast<int>(std::min(r.piece, r.stream.size() - at)));
            most = std::max(most, BufferDataLength(buf));
        }
        EXPECT_EQ(found, 0) << r.finder.name << " " << r.name;
        // The length is read after each call and includes the NUL, so the bound is the longest
        // frame plus 1, without the allowance for a delivery that Compare makes.
        EXPECT_LE(most, r.finder.longest + 1) << r.finder.name << " " << r.name;
    }
}
