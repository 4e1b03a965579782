// Table files of the table view: the numbers read into a block of the capacity the
// first two bytes give (as the dialog passes the capacity of the unit's block).
#include "ViewerFuzz.h"
#include "ZiruvavTableFile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    fuzz::Viewer viewer;
    const int capacity = data[0] | (data[1] << 8);
    std::vector<int16_t> values;
    if (ziruvav::ParseTableText(fuzz::Bytes(data + 2, size - 2), capacity, values)) {
        ZEL_FUZZ_CHECK(values.size() <= size_t(std::max(capacity, 0)));
    }
    return 0;
}
