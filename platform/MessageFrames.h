#pragma once
// The frames that carry messages between programs (platform/README.md, "Message
// delivery"). Internal to the platform layer.
#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

#include "MessageNumbers.h"
#include "WinTypes.h"

namespace plat::detail {

enum FrameKind : uint32_t { KindSend = 1, KindPost = 2, KindReply = 3, KindActivate = 4 };
enum ReplyStatus : uint32_t { ReplyDone = 0, ReplyNoWindow = 1 };
constexpr uint32_t kFrameSize = 48;       // a frame without a name
constexpr uint32_t kMaxFrameSize = 4096;

struct Frame {
    uint32_t kind = 0;
    uint64_t id = 0;
    UINT msg = 0;          // as its sender numbers it
    HWND target = 0;
    HWND sender = 0;
    uint32_t status = 0;   // in a reply
    WPARAM w = 0;
    LPARAM l = 0;          // the result in a reply
    // A request as read: the number this program takes it for, 0 for a registered message
    // of a name this program has not registered or that came without its name.
    UINT local = 0;
    // Whether this program has the message of a request at all (the frame is handled).
    bool Known() const { return local != 0 || !IsRegisteredMessage(msg); }
};

// Whether a message can go to another program: a registered number only with its name.
inline bool CanGoOut(UINT msg) { return !IsRegisteredMessage(msg) || !MessageNameBytes(msg).isEmpty(); }

// Appends the frame to `out`: a request of a registered message with the name this
// program registered under `msg`. False, and nothing appended, for a request that
// cannot go out (CanGoOut).
bool AppendFrame(QByteArray& out, const Frame& f);

enum class FrameRead { Whole, Partial, Nonsense };
// The frame at the start of `bytes`: Whole, with the frame in `*f`, its length in
// `*length` and a request's name (a view into `bytes`; empty when none) in `*name`;
// Partial while not all of it came; Nonsense for what is no frame (the connection ends).
FrameRead ReadFrame(QByteArrayView bytes, Frame* f, qsizetype* length, QByteArrayView* name = nullptr);

} // namespace plat::detail
