#pragma once
// An import run over one file handed over in memory, its messages silenced, into a
// fresh main window: what the import command does with a dropped or chosen file.
#include "ViewerFuzz.h"
#include "ZiruvavImport.h"

#include <QBuffer>

namespace fuzz {

inline int Import(const uint8_t* data, size_t size, const QString& name)
{
    Viewer viewer;
    ziruvav::TRecImport rec;
    rec.ErrorsSilenced = true;
    rec.DuplicateNoticeOff = true;
    QBuffer buf;
    buf.setData(Bytes(data, size));
    buf.open(QIODevice::ReadOnly);
    const int units = ziruvav::ImportFiles(nullptr, false, &rec, &buf, name);
    ZEL_FUZZ_CHECK(units >= 0);
    return 0;
}

} // namespace fuzz

#define ZEL_IMPORT_TARGET(fileName) \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) \
    { \
        fuzz::Start(argc, argv); \
        return 0; \
    } \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) \
    { \
        return fuzz::Import(data, size, QStringLiteral(fileName)); \
    }
