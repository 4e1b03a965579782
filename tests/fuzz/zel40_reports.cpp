// ZEL-40 measurement (".ZLM") and history (".ZLH") files read for ZEL40's text reports,
// as a file comes from the meter's storage or from disk, and the report of each file
// that reads, in both languages.
#include "FuzzSupport.h"

#include <QBuffer>

#include "ZEL40Memo.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::ExactBytes exact(data, size);
    QByteArray bytes = exact.Bytes();
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    zel40::TData file;
    if (zel40::ReadDataFile(stream, QStringLiteral("\\M0001.ZLM"), file) != 0)
        return 0;
    for (int lang : {0, 1})
        ZEL_FUZZ_CHECK(!zel40::ReportText(file, lang).isEmpty());
    return 0;
}
