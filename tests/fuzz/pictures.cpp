// The pictures of measurement objects: a picture file's bytes identified as JPEG,
// metafile (WMF, EMF), bitmap or icon, and a record of them (kind and stated size
// from the input, as a ".zel" file brings them) decoded and drawn as the comment
// view's thumbnail, the assignment dialog's preview and the picture viewer draw it,
// within libFuzzer's memory limit. The first byte: the record's kind (bits 0-1) and
// its stated size, small or huge (bit 2).
#include "FuzzSupport.h"

#include "ZiruvavPictures.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ziruvav;
    if (size < 2)
        return 0;
    const fuzz::ExactBytes exact(data + 1, size - 1);
    const QByteArray bytes = exact.Bytes();
    uint8_t kind = 0;
    int w = 0, h = 0;
    if (IdentifyPicture(bytes, &kind, &w, &h))
        ZEL_FUZZ_CHECK(kind >= PictureJpeg && kind <= PictureIcon && w > 0 && h > 0);
    (void)ReadJpegSize(bytes, &w, &h);
    bool enhanced = false;
    (void)ReadMetafileSize(bytes, &w, &h, &enhanced);

    TDataPicture p;
    p.Name = QStringLiteral("/pictures/a.jpg");
    p.Kind = uint8_t(1 + (data[0] & 3));
    p.Width = p.Height = (data[0] & 4) ? 46341 : 64;
    p.Bytes = bytes;
    (void)PictureMimeType(p);
    for (const QSize box : {QSize(96, 96), QSize(48, 48), QSize(640, 480)}) {
        const QImage img = FittedPictureImage(p, box, data[0] >> 7);
        ZEL_FUZZ_CHECK(img.isNull()
                       || (p.Kind == PictureIcon && int64_t(img.width()) * img.height() <= MaxPicturePixels)
                       || (img.width() <= box.width() && img.height() <= box.height()));
    }
    return 0;
}
