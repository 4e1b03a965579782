/*
 * Recognises JPEG, metafile, bitmap and icon data from its bytes, decodes it within a pixel bound
 * and fits it into a box for display. JPEG goes through libjpeg, with RunJpeg driving the library
 * and TJpegTarget receiving the rows; bitmaps and icons go through Qt, and metafiles are only
 * measured, not drawn. ReadPictureFile fills a record by way of IdentifyPicture,
 * FittedPictureImage turns a record into an image or a placeholder, and CopyPictureToClipboard
 * offers its bytes and, where it decodes, its image. No state is kept between calls.
 */
#include "ZiruvavPictures.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace ziruvav {

namespace {

// Pictures of more pixels than this are not decoded: a damaged header can claim any size.
constexpr int64_t kMaxPixels = MaxPicturePixels;

// The error manager of one decoding: a fatal error jumps back, warnings are counted.
struct TJpegErrors {
    // Must stay the first member: libjpeg only knows the address of pub, and the handlers cast
    // cinfo->err back to TJpegErrors.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int warnings;
};

// libjpeg requires that error_exit does not return. The jump lands at the setjmp in RunJpeg, which
// releases the decoder and reports failure.
void JpegErrorExit(j_common_ptr cinfo)
{
    auto* e = reinterpret_cast<TJpegErrors*>(cinfo->err);
    std::longjmp(e->jump, 1);
}

// libjpeg passes -1 for a corrupt-data warning and 0 or more for trace messages; only warnings
// count, and decoding goes on after them.
void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ++reinterpret_cast<TJpegErrors*>(cinfo->err)->warnings;
}

void JpegOutputMessage(j_common_ptr) {}

// The decoder itself, free of C++ objects between the jump point and the jumps: the
// header alone, or the whole picture into the owner's rows, which `prepare` sizes once
// the output size is known.
struct TJpegRun {
    const uint8_t* data = nullptr;
    unsigned long size = 0;
    int scaleDenom = 1;
    // When set, the scale is the smallest (down to 1/8) whose output still covers it.
    int coverWidth = 0;
    int coverHeight = 0;
    bool headerOnly = true;
    // Out.
    int width = 0;
    int height = 0;
    int outWidth = 0;
    int outHeight = 0;
    int components = 0;
    bool cmyk = false;
    bool adobe = false;
    int warnings = 0;
    // Called with the output size; gives the row buffer of row y (nullptr: stop).
    uint8_t* (*row)(void* owner, int y) = nullptr;
    bool (*prepare)(void* owner, int w, int h, int components, bool cmyk, bool adobe) = nullptr;
    void* owner = nullptr;
};

// Runs one decoding from start to end. The callbacks are called from here and not from inside
// libjpeg, so a jump never crosses their frames or the Qt objects they use. True means that the
// decoding ran through, perhaps with warnings, or in header-only mode that a positive size was
// found.
bool RunJpeg(TJpegRun& run)
{
    jpeg_decompress_struct cinfo;
    TJpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JpegErrorExit;
    errors.pub.emit_message = JpegEmitMessage;
    errors.pub.output_message = JpegOutputMessage;
    errors.warnings = 0;
    if (setjmp(errors.jump)) {
        run.warnings = errors.warnings;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(run.data), run.size);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    run.width = int(cinfo.image_width);
    run.height = int(cinfo.image_height);
    // The size is stored before this exit, so a header-only run succeeds even for a picture above
    // kMaxPixels, while a full decoding of it fails before the image is allocated.
    if (run.headerOnly || run.width <= 0 || run.height <= 0
        || int64_t(run.width) * run.height > kMaxPixels) {
        run.warnings = errors.warnings;
        jpeg_destroy_decompress(&cinfo);
        return run.headerOnly && run.width > 0 && run.height > 0;
    }
    // libjpeg turns YCCK into CMYK but not into RGB, so both kinds are taken as four channels here
    // and converted by FlushCmyk. The output colour space and the scale have to be set between
    // jpeg_read_header and jpeg_start_decompress.
    run.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    run.adobe = cinfo.saw_Adobe_marker;
    cinfo.out_color_space = run.cmyk ? JCS_CMYK : cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // A cover size replaces any scale set by the caller. For a 4000 x 3000 picture covering 800 x
    // 600, 2 gives 2000 x 1500 and 4 gives 1000 x 750, but 8 would give 500 x 375, so the
    // denominator stays at 4.
    if (run.coverWidth > 0 && run.coverHeight > 0) {
        run.scaleDenom = 1;
        while (run.scaleDenom < 8 && run.width / (run.scaleDenom * 2) >= run.coverWidth
               && run.height / (run.scaleDenom * 2) >= run.coverHeight)
            run.scaleDenom *= 2;
    }
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(run.scaleDenom);
    jpeg_start_decompress(&cinfo);
    run.outWidth = int(cinfo.output_width);
    run.outHeight = int(cinfo.output_height);
    run.components = cinfo.output_components;
    if (!run.prepare(run.owner, run.outWidth, run.outHeight, run.components, run.cmyk, run.adobe)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {run.row(run.owner, int(cinfo.output_scanline))};
        if (!rows[0] || jpeg_read_scanlines(&cinfo, rows, 1) != 1)
            break;
    }
    // Stopping short counts as a warning instead of a failure, so the rows read so far are kept.
    // jpeg_finish_decompress is left out then, because it raises a fatal error while rows are
    // still unread.
    if (cinfo.output_scanline < cinfo.output_height)
        ++errors.warnings;
    else
        jpeg_finish_decompress(&cinfo);
    run.warnings = errors.warnings;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The decoded rows of one image.
struct TJpegTarget {
    QImage image;
    std::vector<uint8_t> cmykRow;
    bool cmyk = false;
    bool adobe = false;
    int pendingRow = -1;

    // Sizes the image before the first row is asked for. CMYK arrives as four bytes a pixel but
    // ends as RGB, so it needs a row buffer of its own; a null image, as when memory runs out,
    // stops the decoding.
    static bool Prepare(void* owner, int w, int h, int components, bool cmyk, bool adobe)
    {
        auto* t = static_cast<TJpegTarget*>(owner);
        t->cmyk = cmyk;
        t->adobe = adobe;
        if (cmyk)
            components = 3;
        const QImage::Format f = components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
        t->image = QImage(w, h, f);
        if (t->image.isNull())
            return false;
        if (t->cmyk)
            t->cmykRow.assign(size_t(w) * 4, 0);
        return true;
    }
    // Grey and RGB rows are decoded straight into the image. A CMYK row goes to the shared buffer,
    // so the previous one is converted first, before libjpeg overwrites it; the last one has no
    // following call and is left to the flush in DecodeJpeg.
    static uint8_t* Row(void* owner, int y)
    {
        auto* t = static_cast<TJpegTarget*>(owner);
        t->FlushCmyk();
        if (!t->cmyk)
            return t->image.scanLine(y);
        t->pendingRow = y;
        return t->cmykRow.data();
    }
    void FlushCmyk()
    {
        if (pendingRow < 0)
            return;
        uchar* out = image.scanLine(pendingRow);
        for (int x = 0; x < image.width(); ++x) {
            int c = cmykRow[size_t(x) * 4], m = cmykRow[size_t(x) * 4 + 1], yy = cmykRow[size_t(x) * 4 + 2],
                k = cmykRow[size_t(x) * 4 + 3];
            // Adobe files store the inks inverted, with 255 for no ink, so the others are flipped
            // to match. Each colour is then ink times black over 255: 200 with a black of 128
            // gives 25600 / 255 = 100.
            if (!adobe) {
                c = 255 - c;
                m = 255 - m;
                yy = 255 - yy;
                k = 255 - k;
            }
            out[x * 3] = uchar(c * k / 255);
            out[x * 3 + 1] = uchar(m * k / 255);
            out[x * 3 + 2] = uchar(yy * k / 255);
        }
        pendingRow = -1;
    }
};

int RoundHalfEven(double v) { return int(std::nearbyint(v)); }

// Windows' MulDiv: a * b / c rounded, halves away from zero.
int MulDiv(int64_t a, int64_t b, int64_t c)
{
    if (c == 0)
        return -1;
    const double v = double(a) * double(b) / double(c);
    return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

bool ReadBitmapSize(const QByteArray& bytes, int* width, int* height)
{
    // 26 bytes are the 14-byte file header and the smallest info header of 12, and also reach the
    // end of the last field read below.
    if (bytes.size() < 26 || !bytes.startsWith("BM"))
        return false;
    const char* d = bytes.constData();
    const uint32_t infoSize = qFromLittleEndian<uint32_t>(d + 14);
    int w = 0, h = 0;
    // The old 12-byte header holds unsigned 16-bit sizes; from 40 bytes on they are signed 32-bit,
    // and a negative height marks rows stored top-down, hence the absolute value. Header sizes in
    // between are refused.
    if (infoSize == 12) {
        w = qFromLittleEndian<uint16_t>(d + 18);
        h = qFromLittleEndian<uint16_t>(d + 20);
    } else if (infoSize >= 40 && bytes.size() >= 26) {
        w = qFromLittleEndian<int32_t>(d + 18);
        h = std::abs(qFromLittleEndian<int32_t>(d + 22));
    } else {
        return false;
    }
    if (w <= 0 || h <= 0)
        return false;
    *width = w;
    *height = h;
    return true;
}

// Needs the 6-byte directory and one 16-byte entry, and takes the size from the first entry alone.
// The type must be 1, so cursors, which use 2, are refused. A size byte of 0 stands for 256.
bool ReadIconSize(const QByteArray& bytes, int* width, int* height)
{
    if (bytes.size() < 22)
        return false;
    const char* d = bytes.constData();
    if (qFromLittleEndian<uint16_t>(d) != 0 || qFromLittleEndian<uint16_t>(d + 2) != 1
        || qFromLittleEndian<uint16_t>(d + 4) == 0)
        return false;
    const int w = uint8_t(d[6]), h = uint8_t(d[7]);
    *width = w ? w : 256;
    *height = h ? h : 256;
    return true;
}

// Decoded by Qt's reader of the format, within the pixel bound: the size the header
// states is looked at before any pixel is read.
bool QtDecodes(const QByteArray& bytes, const char* format, QImage* image)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer, format);
    reader.setAllocationLimit(int(kMaxPixels * 4 / (1024 * 1024)) + 1);
    const QSize stated = reader.size();
    if (stated.isValid() && int64_t(stated.width()) * stated.height() > kMaxPixels)
        return false;
    QImage img;
    if (!reader.read(&img) || img.isNull() || int64_t(img.width()) * img.height() > kMaxPixels)
        return false;
    if (image)
        *image = img;
    return true;
}

} // namespace

// Decodes at full size, at 1/2, 1/4 or 1/8, or at the scale found for `cover`, which wins over
// scaleDenom. Returns true for a picture with warnings too, so callers that want it undamaged must
// look at the count; `image` is written only on success.
bool DecodeJpeg(const QByteArray& bytes, QImage* image, int* warnings, int scaleDenom, QSize cover)
{
    if (warnings)
        *warnings = 0;
    if (bytes.size() < 4)
        return false;
    TJpegTarget target;
    TJpegRun run;
    run.data = reinterpret_cast<const uint8_t*>(bytes.constData());
    run.size = static_cast<unsigned long>(bytes.size());
    run.headerOnly = false;
    run.scaleDenom = scaleDenom == 2 || scaleDenom == 4 || scaleDenom == 8 ? scaleDenom : 1;
    if (cover.isValid() && !cover.isEmpty()) {
        run.coverWidth = cover.width();
        run.coverHeight = cover.height();
    }
    run.owner = &target;
    run.prepare = &TJpegTarget::Prepare;
    run.row = &TJpegTarget::Row;
    const bool ok = RunJpeg(run);
    target.FlushCmyk();
    if (warnings)
        *warnings = run.warnings;
    if (!ok || target.image.isNull())
        return false;
    if (image)
        *image = target.image;
    return true;
}

namespace {

// Decoded without a warning, covering `cover` (empty: at full size).
bool DecodeJpegCovering(const QByteArray& bytes, QSize cover, QImage* image)
{
    int warnings = 0;
    return DecodeJpeg(bytes, image, &warnings, 1, cover) && warnings == 0;
}

} // namespace

// Checks the record only, not whether the bytes decode. The range test relies on the kind
// constants running from PictureJpeg to PictureIcon.
bool IsUsablePicture(const TDataPicture& p)
{
    return !p.Bytes.isEmpty() && p.Kind >= PictureJpeg && p.Kind <= PictureIcon && p.Width > 0 && p.Height > 0;
}

bool ReadJpegSize(const QByteArray& bytes, int* width, int* height)
{
    if (bytes.size() < 4 || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[1]) != 0xD8)
        return false;
    TJpegRun run;
    run.data = reinterpret_cast<const uint8_t*>(bytes.constData());
    run.size = static_cast<unsigned long>(bytes.size());
    run.headerOnly = true;
    if (!RunJpeg(run))
        return false;
    *width = run.width;
    *height = run.height;
    return true;
}

bool ReadMetafileSize(const QByteArray& bytes, int* width, int* height, bool* enhanced)
{
    const char* d = bytes.constData();
    int w = 0, h = 0;
    bool emf = false;
    if (bytes.size() >= 22 && qFromLittleEndian<uint32_t>(d) == 0x9AC6CDD7u) {
        const int left = qFromLittleEndian<int16_t>(d + 6), top = qFromLittleEndian<int16_t>(d + 8);
        const int right = qFromLittleEndian<int16_t>(d + 10), bottom = qFromLittleEndian<int16_t>(d + 12);
        const int inch = qFromLittleEndian<uint16_t>(d + 14);
        if (inch == 0)
            return false;
        // Goes through hundredths of a millimetre, rounding twice: 720 units at 1440 per inch give
        // 1270, then 48 pixels.
        w = MulDiv(MulDiv(right - left, 2540, inch), 96, 2540);
        h = MulDiv(MulDiv(bottom - top, 2540, inch), 96, 2540);
    } else if (bytes.size() >= 88 && qFromLittleEndian<uint32_t>(d) == 1
               && qFromLittleEndian<uint32_t>(d + 40) == 0x464D4520u) {
        const int32_t left = qFromLittleEndian<int32_t>(d + 24), top = qFromLittleEndian<int32_t>(d + 28);
        const int32_t right = qFromLittleEndian<int32_t>(d + 32), bottom = qFromLittleEndian<int32_t>(d + 36);
        // The frame is already in hundredths of a millimetre, so 5080 gives 192 pixels. The 64-bit
        // difference keeps extreme edges from overflowing.
        w = MulDiv(int64_t(right) - left, 96, 2540);
        h = MulDiv(int64_t(bottom) - top, 96, 2540);
        emf = true;
    } else {
        return false;
    }
    w = std::abs(w);
    h = std::abs(h);
    if (w <= 0 || h <= 0)
        return false;
    *width = w;
    *height = h;
    if (enhanced)
        *enhanced = emf;
    return true;
}

// Tries the formats in turn. A JPEG or metafile is accepted from its header alone, while a bitmap
// or icon must also decode within the pixel bound. The outputs stay untouched when nothing
// matches.
bool IdentifyPicture(const QByteArray& bytes, uint8_t* kind, int* width, int* height)
{
    int w = 0, h = 0;
    if (ReadJpegSize(bytes, &w, &h)) {
        *kind = PictureJpeg;
    } else if (ReadMetafileSize(bytes, &w, &h)) {
        *kind = PictureMetafile;
    } else if (ReadBitmapSize(bytes, &w, &h) && QtDecodes(bytes, "BMP", nullptr)) {
        *kind = PictureBitmap;
    } else if (ReadIconSize(bytes, &w, &h) && QtDecodes(bytes, "ICO", nullptr)) {
        *kind = PictureIcon;
    } else {
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

TPictureLook DecodePicture(const TDataPicture& p, QImage* image, QSize atLeast)
{
    switch (p.Kind) {
    case PictureJpeg:
        // The scale from the stream's own size, not the record's.
        return DecodeJpegCovering(p.Bytes, atLeast, image) ? TPictureLook::Picture : TPictureLook::Damaged;
    case PictureMetafile:
        return TPictureLook::Metafile;
    case PictureBitmap:
        return QtDecodes(p.Bytes, "BMP", image) ? TPictureLook::Picture : TPictureLook::Damaged;
    case PictureIcon:
        return QtDecodes(p.Bytes, "ICO", image) ? TPictureLook::Picture : TPictureLook::Damaged;
    default:
        return TPictureLook::Damaged;
    }
}

QSize FitPictureSize(int width, int height, int boxWidth, int boxHeight, bool icon)
{
    if (icon || width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return QSize(width, height);
    // The larger ratio rules, and the 1.0 keeps small pictures from being enlarged: 1600 x 1200 in
    // 400 x 400 gives ratios 4 and 3, so 400 x 300.
    const double e = std::max({double(width) / boxWidth, double(height) / boxHeight, 1.0});
    return QSize(RoundHalfEven(width / e), RoundHalfEven(height / e));
}

QString DamagedPictureText(int language)
{
    return language == 1 ? QStringLiteral("Damaged picture") : QStringLiteral("Uszkodzone zdjęcie");
}

QImage PicturePlaceholder(TPictureLook look, QSize size, bool enhanced, int language)
{
    // Fitting can round a very thin side to 0, so at least one pixel is kept to have something to
    // paint on.
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    const bool damaged = look != TPictureLook::Metafile;
    img.fill(damaged ? QColor(255, 255, 255) : QColor(228, 232, 240));
    QPainter p(&img);
    const QRect r(0, 0, img.width() - 1, img.height() - 1);
    p.setPen(QPen(QColor(128, 128, 128), 1));
    p.drawRect(r);
    QFont f(QStringLiteral("MS Sans Serif"), 8);
    f.setBold(true);
    p.setFont(f);
    const QFontMetrics fm(f, &img);
    if (damaged) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(192, 0, 0), 2));
        p.drawLine(QPointF(2, 2), QPointF(img.width() - 3, img.height() - 3));
        p.drawLine(QPointF(img.width() - 3, 2), QPointF(2, img.height() - 3));
        const QString text = DamagedPictureText(language);
        // The text is left out where it doesn't fit: 8 is the 4-pixel margin on both sides of the
        // white band, and the height must exceed three text lines.
        if (fm.horizontalAdvance(text) + 8 < img.width() && fm.height() * 3 < img.height()) {
            const QRect band(0, (img.height() - fm.height()) / 2 - 2, img.width(), fm.height() + 4);
            p.fillRect(band.adjusted(4, 0, -4, 0), Qt::white);
            p.setPen(QColor(128, 0, 0));
            p.drawText(band, Qt::AlignCenter, text);
        }
    } else {
        p.setPen(QColor(64, 64, 96));
        const QString text = enhanced ? QStringLiteral("EMF") : QStringLiteral("WMF");
        if (fm.horizontalAdvance(text) + 4 < img.width() && fm.height() + 4 < img.height())
            p.drawText(r, Qt::AlignCenter, text);
    }
    return img;
}

// Finds the picture's own size first, fits it into the box, and decodes a JPEG only then, since
// the target size sets its scale. Returns a null image for an empty box or an unusable record, and
// a placeholder of the fitted size for a metafile or damaged data.
QImage FittedPictureImage(const TDataPicture& picture, QSize box, int language)
{
    if (box.isEmpty() || !IsUsablePicture(picture))
        return QImage();
    // The picture's own size: a JPEG's and a metafile's from their headers, a bitmap's and
    // an icon's from the decoded image.
    TPictureLook look = TPictureLook::Damaged;
    QSize own;
    QImage img;
    bool enhanced = false;
    int w = 0, h = 0;
    switch (picture.Kind) {
    case PictureJpeg:
        if (ReadJpegSize(picture.Bytes, &w, &h) && int64_t(w) * h <= kMaxPixels) {
            look = TPictureLook::Picture;
            own = QSize(w, h);
        }
        break;
    case PictureMetafile:
        if (ReadMetafileSize(picture.Bytes, &w, &h, &enhanced)) {
            look = TPictureLook::Metafile;
            own = QSize(w, h);
        }
        break;
    default:
        look = DecodePicture(picture, &img);
        own = img.size();
        break;
    }
    const bool icon = picture.Kind == PictureIcon && look == TPictureLook::Picture;
    // Without a size of its own, the placeholder takes the record's, fitted into the box.
    if (own.isEmpty())
        own = QSize(picture.Width, picture.Height);
    const QSize size = FitPictureSize(own.width(), own.height(), box.width(), box.height(), icon);
    if (look == TPictureLook::Picture && picture.Kind == PictureJpeg && !DecodeJpegCovering(picture.Bytes, size, &img))
        look = TPictureLook::Damaged;
    if (look != TPictureLook::Picture)
        return PicturePlaceholder(look, size, enhanced, language);
    if (img.size() == size)
        return img;
    return img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// `picture` is replaced only after the bytes are recognised, so it keeps its old content on
// failure. `error` is set for ReadFailed but not for NotAPicture.
TPictureFileResult ReadPictureFile(const QString& fileName, TDataPicture& picture, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return TPictureFileResult::ReadFailed;
    }
    const qint64 size = file.size();
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.size() != size) {
        if (error)
            *error = file.errorString();
        return TPictureFileResult::ReadFailed;
    }
    uint8_t kind = 0;
    int w = 0, h = 0;
    if (bytes.isEmpty() || !IdentifyPicture(bytes, &kind, &w, &h))
        return TPictureFileResult::NotAPicture;
    picture = TDataPicture();
    picture.Name = QFileInfo(fileName).absoluteFilePath();
    picture.Kind = kind;
    picture.Width = w;
    picture.Height = h;
    picture.Bytes = std::move(bytes);
    return TPictureFileResult::Loaded;
}

QString PictureMimeType(const TDataPicture& picture)
{
    switch (picture.Kind) {
    case PictureJpeg:
        return QStringLiteral("image/jpeg");
    case PictureMetafile: {
        int w = 0, h = 0;
        bool enhanced = false;
        ReadMetafileSize(picture.Bytes, &w, &h, &enhanced);
        return enhanced ? QStringLiteral("image/emf") : QStringLiteral("image/wmf");
    }
    case PictureBitmap:
        return QStringLiteral("image/bmp");
    case PictureIcon:
        return QStringLiteral("image/vnd.microsoft.icon");
    default:
        return QStringLiteral("application/octet-stream");
    }
}

// Offers the original bytes under their own type and, for a picture that decodes, an image as
// well; a metafile goes as bytes alone. Damaged data leaves the clipboard as it was.
bool CopyPictureToClipboard(const TDataPicture& picture)
{
    if (!IsUsablePicture(picture))
        return false;
    QImage img;
    const TPictureLook look = DecodePicture(picture, &img);
    if (look == TPictureLook::Damaged)
        return false;
    auto* mime = new QMimeData;
    mime->setData(PictureMimeType(picture), picture.Bytes);
    if (look == TPictureLook::Picture) {
        if (picture.Kind == PictureIcon) {
            // An icon drawn on a bitmap of its own size.
            QImage bmp(img.size(), QImage::Format_RGB32);
            bmp.fill(Qt::white);
            QPainter p(&bmp);
            p.drawImage(0, 0, img);
            p.end();
            img = bmp;
        }
        mime->setImageData(img);
    }
    QApplication::clipboard()->setMimeData(mime);
    return true;
}

} // namespace ziruvav
