// The walk of a wave file to its sound data (the player and the sound copies of an
// import take it), and the sound index file of an import read against the data's
// offset. The first byte picks which: even the wave file, odd the index.
#include "FuzzSupport.h"

#include <QBuffer>

#include "ZiruvavSound.h"
#include "ZiruvavWaveFile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ziruvav;
    if (size < 1)
        return 0;
    const fuzz::ExactBytes exact(data + 1, size - 1);
    QByteArray bytes = exact.Bytes();
    if (data[0] & 1) {
        std::vector<TSoundStretch> stretches;
        (void)ParseSoundIndex(bytes, 44, stretches);
        return 0;
    }
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    TWaveFileHeader header;
    bool failed = true;
    const int64_t offset = FindWaveData(&stream, header, failed);
    ZEL_FUZZ_CHECK(failed == (offset < 0));
    ZEL_FUZZ_CHECK(offset <= bytes.size());
    if (!failed) {
        ZEL_FUZZ_CHECK(header.Format.Channels > 0 && header.Format.BlockAlign > 0);
        stream.seek(0);
        ZEL_FUZZ_CHECK(WaveDataOffset(&stream) == offset);
    }
    return 0;
}
