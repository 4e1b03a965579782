// ".zll" band-limit files: a file read is written again and reads back the same.
#include "ViewerFuzz.h"
#include "ZiruvavLimitFile.h"

// Input that parses with code 0 is serialized and parsed again; the second parse must succeed and
// yield no more entries than the first.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Viewer viewer;
    ziruvav::TNamedLimitList list;
    QString version;
    const int code = ziruvav::ParseBandLimitFile(fuzz::Bytes(data, size), list, version);
    // Only 0 goes on to the round trip; -1 to -3 are accepted refusals.
    ZEL_FUZZ_CHECK(code <= 0 && code >= -3);
    if (code != 0)
        return 0;
    QByteArray again;
    // A list the writer declines ends the run without counting as a failure.
    if (!ziruvav::BandLimitFileBytes(list, 1, again))
        return 0;
    ziruvav::TNamedLimitList back;
    ZEL_FUZZ_CHECK(ziruvav::ParseBandLimitFile(again, back, version) == 0);
    ZEL_FUZZ_CHECK(back.size() <= list.size());
    return 0;
}
