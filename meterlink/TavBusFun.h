#pragma once
// Bus frames and the frame buffer that receivers cut them out of.
//
// Kind A (every meter link: ZEL-20, ZEL-40, RTM-6x), little-endian, no checksum:
//   0 0x68 | 1 total length L (uint16, >= 6) | 3 command | 4 device type | 5 data | L-1 0x16
// Kind B (separated only by the traffic viewer), at most 2048 bytes:
//   0 0x10 | 1 header length H (>= 12) | 2 flags (uint32: bit 0 data end with a CRC,
//   bit 1 that CRC is big-endian) | 6 (not examined) | 10 data length D (uint16) |
//   12 further header bytes | H header CRC (CRC-16/MODBUS of bytes 2..H-1, low first) |
//   H+2 D data bytes (with bit 0: the last two are the CRC of the others) | H+D+2 0x11
//
// The frame buffer gathers received bytes in whatever pieces they arrive. Its count
// is the number of bytes it holds; once a finder has worked on it, the last of them
// is a NUL kept behind the received bytes (count = received + 1). A finder that found
// a frame leaves it at the buffer's front for TakeFrame.
//
// Typical receiver (in OnReceive, between IncBusy and DecBusy of the port):
//   for (int L = FindFrameA(buf, block, size); L > 0;) {
//       std::vector<uint8_t> frame(L);
//       TakeFrame(buf, frame.data(), L);
//       Handle(frame);
//       L = BufferDataLength(buf) > 1 ? FindFrameA(buf, nullptr, 0) : 0;
//   }
#include <QByteArray>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace meterlink {

constexpr uint8_t kFrameAStart = 0x68;
constexpr uint8_t kFrameAEnd = 0x16;
constexpr int kFrameAMinLength = 6;
constexpr int kFrameAMaxLength = 0xFFFF;
constexpr uint8_t kFrameBStart = 0x10;
constexpr uint8_t kFrameBEnd = 0x11;
constexpr int kFrameBMinHeader = 12;
constexpr int kFrameBMaxLength = 2048;

// The frame buffer: a plain object owned by one thread. "No block" is the state of a
// fresh object and of a freed one (the handle 0 of old).
class TFrameBuffer {
public:
    TFrameBuffer() = default;
    TFrameBuffer(TFrameBuffer&&) noexcept;
    TFrameBuffer& operator=(TFrameBuffer&&) noexcept;
    TFrameBuffer(const TFrameBuffer&) = delete;
    TFrameBuffer& operator=(const TFrameBuffer&) = delete;

    bool HasBlock() const { return hasBlock_; }
    bool IsLocked() const { return locks_ > 0; }

    // --- inner workings, used by the unit's functions ---
    uint32_t Count() const { return static_cast<uint32_t>(data_.size() - start_); }
    uint8_t* Bytes() { return data_.data() + start_; }
    const uint8_t* Bytes() const { return data_.data() + start_; }
    bool SetCount(uint32_t count);         // resize, keeping the bytes in front
    void DropFront(uint32_t n);             // the rest moves to the front
    void Release();                         // no block
    void Invalidate() { cacheValid_ = false; }
    uint64_t Origin() const { return origin_ + start_; } // stream position of Bytes()[0]

    // A finder's memory of where its last scan stopped, in stream positions (valid
    // while the buffer changed only by the finders' appends and front drops and by
    // TakeFrame).
    bool cacheValid_ = false;
    int cacheKind_ = 0;
    uint64_t cacheResume_ = 0;              // the candidate to resume at
    uint64_t headerCheckedAt_ = UINT64_MAX; // kind B: the candidate whose header CRC passed
    // Kind A's resynchronisation: every 0x68 after the waiting candidate whose length
    // bytes are held, chained by the end of its frame (first start first).
    struct StartNode {
        uint64_t pos;
        uint32_t next;                      // the next start with the same end, or kNoNode
    };
    struct EndChain {
        uint32_t head, tail;
    };
    static constexpr uint32_t kNoNode = UINT32_MAX;
    uint64_t indexedTo_ = 0;                // start positions below this are indexed
    std::unordered_map<uint64_t, EndChain> endIndex_;
    std::vector<StartNode> starts_;
    int locks_ = 0;

private:
    bool hasBlock_ = false;
    std::vector<uint8_t> data_;
    size_t start_ = 0;                      // bytes before start_ are dropped already
    uint64_t origin_ = 0;                   // stream position of data_[0]
    friend TFrameBuffer AllocFrameBuffer(uint32_t count);
};

// --- buffer operations ---
// A new block of `count` bytes (undefined content) with the count stored; no block
// when it cannot be had.
TFrameBuffer AllocFrameBuffer(uint32_t count);
// count 0 frees the block (true when freed); otherwise the block takes count bytes
// (the first ones kept); false with the buffer unchanged when that fails.
bool ResizeFrameBuffer(TFrameBuffer& buffer, uint32_t count);
// Frees the block (not while it is locked).
void FreeFrameBuffer(TFrameBuffer& buffer);
// true without action when there is no block; false when it is locked; else frees it.
bool TryFreeFrameBuffer(TFrameBuffer& buffer);
// The held bytes for the length of one operation (nullptr when there is no block);
// a finder leaves a locked buffer alone.
uint8_t* LockFrameBuffer(TFrameBuffer& buffer);
void UnlockFrameBuffer(TFrameBuffer& buffer);
// The stored count; 0 without a block. Above 1: received bytes remain.
uint32_t BufferDataLength(const TFrameBuffer& buffer);
// Copies the first `count` bytes to `destination` and drops them from the buffer
// (freeing the block when nothing remains). Does nothing for a count of 0 or less, no
// destination, or a count above the stored count.
void TakeFrame(TFrameBuffer& buffer, uint8_t* destination, int count);

// --- finders ---
// Appends n new bytes (none: scans again what is held) and gives the length of the
// whole frame that now starts the buffer, or 0. Garbage in front is dropped.
int FindFrameA(TFrameBuffer& buffer, const uint8_t* bytes, int n);
int FindFrameB(TFrameBuffer& buffer, const uint8_t* bytes, int n);
// Each finder resumes where its last call on the buffer stopped, so a delivery costs
// time in proportion to its own size, and it never holds more than the longest frame
// it accepts (kind A 65535 bytes, kind B 2048) plus one delivery: when the buffer holds
// more than that while a candidate waits, the bytes before the candidate (which can
// belong to no frame any more) are dropped; below that they stay until a frame is found.
//
// The RTM6x kind-A finder: no resynchronisation on a later start byte, and a
// candidate longer than maxFrameSize(device type byte 4) is rejected. The limits must
// stay the same for one buffer (the finder does not look again at what it rejected).
int FindFrameARtm(TFrameBuffer& buffer, const uint8_t* bytes, int n,
                  const std::function<int(uint8_t deviceType)>& maxFrameSize);
// A kind-A frame: 0x68, total length, command, device type, the data, 0x16. Empty when
// the frame would be longer than kFrameAMaxLength.
QByteArray MakeFrameA(uint8_t command, uint8_t deviceType, const uint8_t* data, int n);
QByteArray MakeFrameA(uint8_t command, uint8_t deviceType, const QByteArray& data = {});
// true when the bytes are exactly one whole frame with nothing before it.
bool IsWholeFrameA(const uint8_t* bytes, int n);
bool IsWholeFrameB(const uint8_t* bytes, int n);

// --- fields and helpers ---
uint8_t FrameDeviceType(const uint8_t* frameA);
uint32_t FrameBFlags(const uint8_t* frameB);
int FrameBDataOffset(const uint8_t* frameB);
// CRC-16/MODBUS (init 0xFFFF, reflected 0xA001, no final xor); n <= 0 gives 0xFFFF.
uint16_t Crc16Modbus(const uint8_t* bytes, int n);
// dst = src with the bytes of its integer reversed at the same width (16, 32 bit signed
// or unsigned; signed 64 bit); 8-bit integers and other values are copied unchanged.
void SwapVariantBytes(const QVariant& src, QVariant& dst);
// The 32-bit case: a signed or unsigned 32-bit integer with its four bytes reversed.
void Swap32ToVariant(const QVariant& src, QVariant& dst);

} // namespace meterlink
