// The frames of messages between programs: the bytes as a peer may send them, split into
// frames by the receiver's own reader. A registered message is taken for this program's
// number of the name it came with, or for none (0), never for another name; this
// program's own names go out and come back as themselves. Now and then the name of a
// message that was none of this program's is registered, and its next message is taken
// for it.
#include "FuzzSupport.h"

#include "MessageFrames.h"
#include "Messages.h"

using namespace plat;
using namespace plat::detail;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QList<UINT> own = [] {
        QList<UINT> numbers;
        for (const char* name : {"ZELFUZZ_One", "ZELFUZZ_two", "TAVORIX_ZEL_SHARE_ChildCall", "ZELFUZZ_Żółw"})
            numbers << RegisterWindowMessage(QString::fromUtf8(name));
        return numbers;
    }();
    const fuzz::ExactBytes exact(data, size);
    const QByteArrayView bytes(exact.Bytes());
    QByteArrayView unknown;   // the first name that was none of this program's
    for (qsizetype pos = 0;;) {
        Frame f;
        qsizetype len = 0;
        QByteArrayView name;
        if (ReadFrame(bytes.sliced(pos), &f, &len, &name) != FrameRead::Whole)
            break;
        ZEL_FUZZ_CHECK(len >= 48 && len <= 4096 && len <= bytes.size() - pos);
        if (f.kind == KindSend || f.kind == KindPost) {
            ZEL_FUZZ_CHECK(name.size() <= len - 48);
            if (!IsRegisteredMessage(f.msg)) {
                ZEL_FUZZ_CHECK(f.local == f.msg && f.Known());
            } else if (f.local != 0) {
                ZEL_FUZZ_CHECK(RegisteredMessageName(f.local).compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0);
            } else {
                ZEL_FUZZ_CHECK(!f.Known());
                if (unknown.isEmpty())
                    unknown = name;
            }
        }
        pos += len;
    }
    if (!unknown.isEmpty() && unknown.isValidUtf8() && size % 8 == 0)
        if (const UINT n = RegisterWindowMessage(QString::fromUtf8(unknown)))
            ZEL_FUZZ_CHECK(MessageNumberOfName(unknown) == n);

    for (const UINT n : own) {
        for (const uint32_t kind : {uint32_t(KindSend), uint32_t(KindPost)}) {
            Frame f;
            f.kind = kind;
            f.id = size;
            f.msg = n;
            f.target = 0x1234;
            f.w = size;
            QByteArray out;
            ZEL_FUZZ_CHECK(AppendFrame(out, f));
            Frame back;
            qsizetype len = 0;
            QByteArrayView name;
            ZEL_FUZZ_CHECK(ReadFrame(out, &back, &len, &name) == FrameRead::Whole);
            ZEL_FUZZ_CHECK(len == out.size() && back.msg == n && back.local == n && back.id == f.id);
            ZEL_FUZZ_CHECK(name == MessageNameBytes(n) && !name.isEmpty());
        }
    }
    // A registered number this program gave no name never goes out.
    if (RegisteredMessageName(kLastRegisteredMessage).isEmpty()) {
        Frame f;
        f.kind = KindPost;
        f.msg = kLastRegisteredMessage;
        QByteArray out;
        ZEL_FUZZ_CHECK(!AppendFrame(out, f) && out.isEmpty());
    }
    return 0;
}
