// ".zel" data files: the parser, then what the viewer does first with the units read
// (their table text walks every record and band).
#include "ViewerFuzz.h"
#include "ZiruvavDataFile.h"
#include "ZiruvavTableFile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Viewer viewer;
    ziruvav::TDataFileContent content;
    const int code = ziruvav::ParseDataFile(fuzz::Bytes(data, size), content);
    ZEL_FUZZ_CHECK(code <= 0 && code >= -3);
    for (const auto& unit : content.Units) {
        ZEL_FUZZ_CHECK(unit != nullptr);
        ziruvav::TableFileText(*unit, 0, 1 << 20, false);
    }
    return 0;
}
