#pragma once
// What a port's reader thread knows of the frames in the bytes it reads: whether the
// bytes read so far end a whole bus frame (kind A or kind B). The reader hands such
// bytes on at once; only while a frame is incomplete does it wait for more of it.
//
// It follows the stream as read, in whatever pieces, without resynchronising on a
// later start byte: a frame counts only where the frames before it (or garbage without
// a start byte) end, so the answer depends on the bytes alone, never on how they were
// cut. Noise that looks like the start of a long frame makes it answer false until the
// claimed length has passed; the reader then only waits as it would without it.
#include "TavBusFun.h"

#include <cstdint>
#include <vector>

namespace meterlink {

class TFrameEnds {
public:
    // The next bytes read from the line; true when their last byte is the last byte of
    // a whole frame.
    bool Add(const uint8_t* bytes, int n);
    // Forgets what was held (the line's received bytes were purged).
    void Reset();

private:
    bool Ends(TFrameBuffer& buffer, bool kindA, const uint8_t* bytes, int n);
    TFrameBuffer a_, b_;
    std::vector<uint8_t> frame_;
};

} // namespace meterlink
