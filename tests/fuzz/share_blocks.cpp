// The blocks of the sharing protocol as their receivers read them: the packed display
// picture (ReadSharedLcd, and the viewer's one-bit bitmap of it), the colour display
// block, the status block, the text blocks (device name, port type, a device choice
// against a list) and ZEL40's FatSaveFiles block. The first byte picks the block, the
// rest is the block, copied at its exact size.
#include "FuzzSupport.h"

#include "ShareBmpLCD.h"
#include "ShareLink.h"
#include "ZiruvavDefs.h"
#include "ZiruvavMeterLink.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const fuzz::ExactBytes exact(data + 1, size - 1);
    const QByteArray block = exact.Bytes();
    switch (data[0] % 5) {
    case 0: {
        const auto lcd = sharelink::ReadSharedLcd(exact.Data(), exact.Size());
        if (lcd) {
            int64_t dots = 0;
            for (int y = 0; y < lcd->height; ++y)
                for (int x = 0; x < lcd->width; ++x)
                    dots += lcd->Dot(x, y);
            ZEL_FUZZ_CHECK(dots <= int64_t(lcd->width) * lcd->height);
        }
        QImage bits;
        ziruvav::OneBitToBitmap(exact.Data(), qsizetype(exact.Size()), bits);
        ZEL_FUZZ_CHECK(bits.isNull() || (lcd && bits.size() == QSize(lcd->width, lcd->height)));
        break;
    }
    case 1: {
        const QImage image = ziruvav::ReadDisplayDib(block);
        ZEL_FUZZ_CHECK(image.isNull() || (image.width() <= 4096 && image.height() <= 4096));
        break;
    }
    case 2:
        if (const auto status = sharelink::ReadShareStatus(block))
            (void)status->text.size();
        break;
    case 3: {
        const QString text = sharelink::BlockText(block);
        (void)sharelink::PortTypeOfBlock(block);
        const int chosen = sharelink::ResolveDeviceChoice(text, {"none", "COM1", "ZEL-20 0123/4567"});
        ZEL_FUZZ_CHECK(chosen >= -1 && chosen < 3);
        break;
    }
    default:
        if (const auto file = sharelink::ReadFatSaveFile(block))
            ZEL_FUZZ_CHECK(file->path.size() + file->data.size() + 2 == block.size());
        break;
    }
    return 0;
}
