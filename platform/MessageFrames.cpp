// The frames of message delivery: 48 bytes, little-endian, and after them the name of a
// registered message in a request.
#include "MessageFrames.h"

#include <cstring>

namespace plat::detail {

namespace {

template <typename T> void Put(char* p, T v)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF);
}

template <typename T> T Get(const char* p)
{
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return static_cast<T>(v);
}

bool IsRequest(uint32_t kind) { return kind == KindSend || kind == KindPost; }

} // namespace

bool AppendFrame(QByteArray& out, const Frame& f)
{
    const bool request = IsRequest(f.kind);
    const QByteArrayView name = request && IsRegisteredMessage(f.msg) ? MessageNameBytes(f.msg) : QByteArrayView();
    if (request && IsRegisteredMessage(f.msg) && name.isEmpty())
        return false;
    const qsizetype at = out.size();
    out.resize(at + kFrameSize + name.size());
    char* p = out.data() + at;
    Put<uint32_t>(p + 0, kFrameSize + uint32_t(name.size()));
    Put<uint32_t>(p + 4, f.kind);
    Put<uint64_t>(p + 8, f.id);
    Put<uint32_t>(p + 16, f.msg);
    Put<uint32_t>(p + 20, f.target);
    Put<uint32_t>(p + 24, f.sender);
    Put<uint32_t>(p + 28, request ? uint32_t(name.size()) : f.status);
    Put<uint64_t>(p + 32, f.w);
    Put<uint64_t>(p + 40, static_cast<uint64_t>(f.l));
    if (!name.isEmpty())
        std::memcpy(p + kFrameSize, name.data(), size_t(name.size()));
    return true;
}

FrameRead ReadFrame(QByteArrayView bytes, Frame* f, qsizetype* length, QByteArrayView* name)
{
    if (bytes.size() < 4)
        return FrameRead::Partial;
    const char* p = bytes.data();
    const uint32_t len = Get<uint32_t>(p);
    if (len < kFrameSize || len > kMaxFrameSize)
        return FrameRead::Nonsense;
    if (bytes.size() < qsizetype(len))
        return FrameRead::Partial;
    f->kind = Get<uint32_t>(p + 4);
    f->id = Get<uint64_t>(p + 8);
    f->msg = Get<uint32_t>(p + 16);
    f->target = Get<uint32_t>(p + 20);
    f->sender = Get<uint32_t>(p + 24);
    f->status = Get<uint32_t>(p + 28);
    f->w = Get<uint64_t>(p + 32);
    f->l = static_cast<LPARAM>(Get<uint64_t>(p + 40));
    f->local = f->msg;
    QByteArrayView carried;
    if (IsRequest(f->kind)) {
        // The status field of a request is the length of the name after the frame.
        if (f->status > len - kFrameSize)
            return FrameRead::Nonsense;
        carried = bytes.sliced(kFrameSize, f->status);
        f->status = 0;
        // A registered message is taken for this program's number of its name; a name
        // with a plain number means nothing.
        if (IsRegisteredMessage(f->msg))
            f->local = MessageNumberOfName(carried);
    }
    *length = len;
    if (name)
        *name = carried;
    return FrameRead::Whole;
}

} // namespace plat::detail
