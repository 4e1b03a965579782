// The single-instance hand-over: the section of a second start's command line, read by
// the running viewer with the size its message announces, and cut into file names.
// The first byte picks the announced size: the section's own, one byte less or more.
#include "FuzzSupport.h"

#include "SharedSection.h"
#include "ZiruvavStartup.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t n = size - 1;
    auto section = plat::SharedSection::Create(QLatin1String(ziruvav::kHandOverSection), n);
    if (!section || section->Size() < n)
        return 0;
    std::memcpy(section->Data(), data + 1, n);
    const size_t announced = n + size_t(data[0] % 3) - 1;
    const QStringList names = ziruvav::SplitHandOverText(ziruvav::ReadHandOverText(announced));
    for (const QString& name : names)
        ZEL_FUZZ_CHECK(!name.contains(QLatin1String("\r\n")));
    return 0;
}
