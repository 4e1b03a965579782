// The ZEL-20 display frame (reply 0x83) decoded and drawn, then the running clock of
// the clock screen; the first byte picks the language and whether a device is chosen.
#include "FrameFuzz.h"
#include "MeterDisplay.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    zelmeter::TDisplayDecoder decoder;
    decoder.Context().language = data[0] & 1;
    decoder.Context().deviceChosen = data[0] & 2;
    decoder.Context().firmwareNumber = (data[0] & 4) ? 220019 : 0;
    const std::vector<uint8_t> f = fuzz::Zel20Frame(zelmeter::kDisplayReply, data + 1, size - 1);
    decoder.DecodeDisplayFrame(f.data(), int(f.size()));
    decoder.TickDisplayClock(uint32_t(size) * 997u);
    return 0;
}
