// ZEL-20 replies (identification, serial number, configuration, SLAVE flag, display
// request) through ZEL_Meter's request layer, as its main window dispatches them.
#include "FrameFuzz.h"
#include "ZelRequests.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    zelmeter::TZel20Requests requests;
    requests.SetWriter([](const QByteArray&) {});
    requests.SetSleeper([](int) {});
    const std::vector<uint8_t> f = fuzz::Zel20Frame(data[0], data + 1, size - 1);
    const int n = int(f.size());
    // The identification first, as at a connection: the others read what it set.
    requests.HandleIdentification(f.data(), n);
    requests.HandleSerialNumber(f.data(), n);
    requests.HandleConfiguration(f.data(), n, data[0] & 1);
    requests.HandleSlaveFlag(f.data(), n);
    requests.HandleDisplay(f.data(), n);
    return 0;
}
