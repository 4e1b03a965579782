#include "FrameEnds.h"

namespace meterlink {

namespace {

int NoLimit(uint8_t) { return kFrameAMaxLength; }

} // namespace

bool TFrameEnds::Ends(TFrameBuffer& buffer, bool kindA, const uint8_t* bytes, int n)
{
    auto find = [&](const uint8_t* p, int k) {
        return kindA ? FindFrameARtm(buffer, p, k, NoLimit) : FindFrameB(buffer, p, k);
    };
    bool last = false;   // the frame found last ends with the last byte held
    for (int length = find(bytes, n); length > 0;
         length = BufferDataLength(buffer) > 1 ? find(nullptr, 0) : 0) {
        last = BufferDataLength(buffer) == static_cast<uint32_t>(length) + 1;   // the frame and the NUL
        frame_.resize(static_cast<size_t>(length));
        TakeFrame(buffer, frame_.data(), length);
    }
    return last;
}

bool TFrameEnds::Add(const uint8_t* bytes, int n)
{
    if (!bytes || n <= 0)
        return false;
    // Both kinds see every byte.
    const bool a = Ends(a_, true, bytes, n);
    const bool b = Ends(b_, false, bytes, n);
    return a || b;
}

void TFrameEnds::Reset()
{
    FreeFrameBuffer(a_);
    FreeFrameBuffer(b_);
}

} // namespace meterlink
