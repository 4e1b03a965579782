// ".buf" traffic files: every record the reader hands over fits in the file and goes
// into a pane's entry list, as the viewer's loading does.
#include "FuzzSupport.h"
#include "SpyCOMFile.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = fuzz::RunDir() + "/input.buf";
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            fuzz::Fail("cannot write the input file");
    }
    meterlink::TrafficEntryList panes[3];
    uint32_t sequence = 0;
    uint64_t total = 0;
    const int result = meterlink::ReadTrafficFile(path, [&](int pane, const uint8_t* bytes, uint32_t n) {
        total += n;
        ZEL_FUZZ_CHECK(total <= size);
        if (pane >= 0 && pane <= 2 && n > 0)
            ZEL_FUZZ_CHECK(panes[pane].Append(bytes, n, ++sequence));
    });
    ZEL_FUZZ_CHECK(result <= 0 && result >= -3);
    meterlink::InspectTrafficFile(path);
    return 0;
}
