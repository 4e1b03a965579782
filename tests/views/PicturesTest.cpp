// Pictures of measurement objects: what their bytes are, their sizes, decoding (damaged
// pictures count as such), reading picture files and the clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QtEndian>

#include "ViewsFixtures.h"
#include "ZiruvavPictures.h"

using namespace ziruvav;
using namespace viewfix;

namespace {

// Puts the bytes in the test folder and returns the path, so a call can stand as an argument of
// ReadPictureFile. The file is closed when f goes out of scope, so the bytes are on disk before
// the reader opens it. A file of the same name is overwritten.
QString WriteFile(const QString& name, const QByteArray& bytes)
{
    const QString path = TestRootDir() + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(Pictures, IdentifiesKindAndSizeOfEachFormat)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        uint8_t kind;
        int w, h;
    };
    // Metafiles have a physical size, turned into pixels at 96 to the inch: 1440 units at 1440 to
    // the inch are 1 inch, thus 96 pixels, and so are 254 units at 254 to the inch. The EMF size
    // is in hundredths of a millimetre, where 2540 is again 1 inch.
    const Case cases[] = {
        {"jpeg", Jpeg(120, 80), PictureJpeg, 120, 80},
        {"placeable wmf, 1 x 0.5 inch", PlaceableWmf(1440, 720), PictureMetafile, 96, 48},
        {"placeable wmf, other units", PlaceableWmf(254, 127, 254), PictureMetafile, 96, 48},
        {"emf, 25.4 x 12.7 mm", Emf(2540, 1270), PictureMetafile, 96, 48},
        {"bitmap", Bmp(33, 17), PictureBitmap, 33, 17},
        {"icon", Ico(16, 16), PictureIcon, 16, 16},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a value left from the previous format can't pass for a result.
        uint8_t kind = 0;
        int w = 0, h = 0;
        ASSERT_TRUE(IdentifyPicture(c.bytes, &kind, &w, &h)) << c.what;
        EXPECT_EQ(kind, c.kind) << c.what;
        EXPECT_EQ(QSize(w, h), QSize(c.w, c.h)) << c.what;
    }
    uint8_t kind = 0;
    int w = 0, h = 0;
    // Inputs that must be refused: text without a known signature, a metafile with 0 units to the
    // inch, from which no size can be computed, a JPEG that ends before its dimensions, and no
    // bytes at all.
    for (const QByteArray& bytes : {QByteArray("plain text, not a picture"), PlaceableWmf(100, 100, 0),
                                    QByteArray("\xFF\xD8\xFF", 3), QByteArray()})
        EXPECT_FALSE(IdentifyPicture(bytes, &kind, &w, &h));
}

TEST(Pictures, DamagedOrCutShortJpegIsShownAsDamaged)
{
    const QByteArray good = Jpeg(64, 48);
    QImage img;
    // Starts at -1, so the 0 expected below shows that the decoder really set it.
    int warnings = -1;
    ASSERT_TRUE(DecodeJpeg(good, &img, &warnings));
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(img.size(), QSize(64, 48));
    EXPECT_EQ(DecodePicture(Picture("a.jpg", PictureJpeg, good, 64, 48), &img), TPictureLook::Picture);

    // Cut short: the header is fine, so the file is taken as a JPEG, but it decodes with
    // a warning.
    const QByteArray cut = good.left(good.size() / 2);
    uint8_t kind = 0;
    int w = 0, h = 0;
    ASSERT_TRUE(IdentifyPicture(cut, &kind, &w, &h));
    EXPECT_EQ(kind, PictureJpeg);
    // Decoding reports success even here, since an image did come out. The warning count is the
    // sign of damage, and DecodePicture turns a count above 0 into Damaged.
    EXPECT_TRUE(DecodeJpeg(cut, &img, &warnings));
    EXPECT_GT(warnings, 0);
    EXPECT_EQ(DecodePicture(Picture("a.jpg", PictureJpeg, cut, 64, 48), &img), TPictureLook::Damaged);

    // Stray bytes before the end marker.
    QByteArray stray = good;
    // The end marker is the last two bytes, so the insertion lands between the image data and the
    // marker. All the image data is still present, and the picture counts as damaged all the same.
    stray.insert(stray.size() - 2, QByteArray(16, char(0x5A)));
    EXPECT_EQ(DecodePicture(Picture("a.jpg", PictureJpeg, stray, 64, 48), &img), TPictureLook::Damaged);

    // A bitmap cut short and a record of the wrong kind.
    EXPECT_EQ(DecodePicture(Picture("a.bmp", PictureBitmap, Bmp(20, 20).left(40), 20, 20), &img),
              TPictureLook::Damaged);
    // The bytes are a good JPEG, but the record calls it a bitmap. The recorded kind chooses the
    // decoder; the bytes aren't tried as another format.
    EXPECT_EQ(DecodePicture(Picture("a.bmp", PictureBitmap, good, 64, 48), &img), TPictureLook::Damaged);

    // What is drawn for it: the placeholder at the picture's own size, not a picture.
    const QImage shown = FittedPictureImage(Picture("a.jpg", PictureJpeg, cut, 64, 48), QSize(96, 72), 1);
    EXPECT_EQ(shown, PicturePlaceholder(TPictureLook::Damaged, QSize(64, 48), false, 1));
    // An intact metafile also gets a placeholder, of a different look from the damaged one, as
    // metafiles are not drawn.
    EXPECT_EQ(FittedPictureImage(Picture("m.emf", PictureMetafile, Emf(2540, 1270), 96, 48), QSize(96, 48), 0),
              PicturePlaceholder(TPictureLook::Metafile, QSize(96, 48), true, 0));
}

TEST(Pictures, ReducedDecodingStillCoversTheWantedSize)
{
    const TDataPicture big = JpegPicture("big.jpg", 800, 600);
    QImage img;
    // With a wanted size, a JPEG may be decoded at a fraction of its size to save time and memory.
    // One eighth of 800 x 600 is 100 x 75, which still covers 96 x 72.
    ASSERT_EQ(DecodePicture(big, &img, QSize(96, 72)), TPictureLook::Picture);
    EXPECT_GE(img.width(), 96);
    EXPECT_GE(img.height(), 72);
    // Proves that a reduced decoding took place and not a full one scaled afterwards.
    EXPECT_LT(img.width(), 800);
    // The last step from the reduced image to the exact size is done by FittedPictureImage.
    EXPECT_EQ(FittedPictureImage(big, QSize(96, 72), 0).size(), QSize(96, 72));
}

TEST(Pictures, TheDrawnSizeComesFromThePictureNotItsRecord)
{
    // Records whose stated size is not the picture's: each is drawn at a size from its
    // bytes, and one that gives none at its stated size fitted into the box.
    const int huge = 46341;
    struct Case {
        const char* what;
        TDataPicture picture;
        QSize drawn;
    } cases[] = {
        {"2 x 2 icon", Picture("i.ico", PictureIcon, Ico(2, 2), huge, huge), {2, 2}},
        {"2 x 2 jpeg", Picture("j.jpg", PictureJpeg, Jpeg(2, 2), huge, huge), {2, 2}},
        {"200 x 100 bitmap", Picture("b.bmp", PictureBitmap, Bmp(200, 100), 2, huge), {96, 48}},
        {"emf of 96 x 48", Picture("m.emf", PictureMetafile, Emf(2540, 1270), huge, huge), {96, 48}},
        {"damaged icon", Picture("d.ico", PictureIcon, QByteArray("not an icon"), huge, huge), {96, 96}},
        {"damaged jpeg", Picture("d.jpg", PictureJpeg, QByteArray("\xFF\xD8 cut", 6), huge, 2 * huge), {48, 96}},
    };
    // The 200 x 100 bitmap is halved and a little more to 96 x 48, although its record claims a
    // tall shape. The damaged JPEG has just its record: the ratio of 1 to 2 fitted into 96 x 96
    // gives 48 x 96.
    for (const Case& c : cases)
        EXPECT_EQ(FittedPictureImage(c.picture, QSize(96, 96), 0).size(), c.drawn) << c.what;
    // A box without width gives a null image, even for a good picture.
    EXPECT_TRUE(FittedPictureImage(cases[0].picture, QSize(0, 96), 0).isNull());

    // A header claiming more pixels than the bound is not decoded (the picture is damaged,
    // its bytes stay), one pixel within it is.
    const auto claimed = [](int w, int h) {
        // An 8-bit bitmap: one byte a pixel, within what Qt's reader takes on its own.
        QImage gray(2, 2, QImage::Format_Indexed8);
        // A full palette of 256 entries makes the encoder write one byte a pixel.
        for (int i = 0; i < 256; ++i)
            gray.setColor(i, qRgb(i, i, i));
        gray.fill(7);
        QByteArray b = Encode(gray, "BMP");
        auto* d = reinterpret_cast<uchar*>(b.data());
        // Width and height stand at offsets 18 and 22 of a bitmap file, little-endian on every
        // platform. The pixel data stays that of the 2 x 2 image, so the header alone makes the
        // claim.
        qToLittleEndian<int32_t>(w, d + 18);
        qToLittleEndian<int32_t>(h, d + 22);
        return b;
    };
    QImage img;
    // 10001 x 10000 is 100010000 pixels. The record says 2 x 2, so the refusal can come from
    // nothing but the header in the bytes.
    const TDataPicture over = Picture("o.bmp", PictureBitmap, claimed(10001, 10000), 2, 2);
    EXPECT_EQ(DecodePicture(over, &img), TPictureLook::Damaged);
    // Since the bytes give no usable size, the recorded 2 x 2 decides, as with the damaged
    // pictures above.
    EXPECT_EQ(FittedPictureImage(over, QSize(96, 96), 0).size(), QSize(2, 2));
    uint8_t kind = 0;
    int w = 0, h = 0;
    // Identification applies the same bound, so such a file is not recognised as a picture either.
    EXPECT_FALSE(IdentifyPicture(claimed(10001, 10000), &kind, &w, &h));
}

TEST(Pictures, FitScalesDownOnlyAndKeepsIconSize)
{
    struct Case {
        int w, h, bw, bh;
        bool icon;
        QSize fit;
    };
    // The side that limits takes the box side exactly and the other is scaled and rounded: 100 x
    // 200 in 96 x 96 gives 96 high and 100 * 96 / 200 = 48 wide. The 256 x 256 icon shows that
    // icons may exceed the box, so callers can't rely on the result fitting.
    const Case cases[] = {
        {200, 100, 96, 96, false, {96, 48}},
        {100, 200, 96, 96, false, {48, 96}},
        {40, 30, 96, 96, false, {40, 30}},    // never enlarged
        {16, 16, 96, 96, true, {16, 16}},     // icons keep their size
        {256, 256, 96, 96, true, {256, 256}},
        {193, 96, 96, 96, false, {96, 48}},   // 47.75 rounds up
        {300, 125, 96, 96, false, {96, 40}},
        {300, 5, 96, 96, false, {96, 2}},     // 1.6 -> 2
        {192, 5, 96, 96, false, {96, 2}},     // 2.5 -> 2, halves to even
        {192, 7, 96, 96, false, {96, 4}},     // 3.5 -> 4
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitPictureSize(c.w, c.h, c.bw, c.bh, c.icon), c.fit) << c.w << "x" << c.h;
}

TEST(Pictures, ReadingFiles)
{
    const QByteArray jpeg = Jpeg(50, 40);
    TDataPicture p;
    QString error;
    // Upper-case extension and a letter outside ASCII, to cover file names as users have them.
    ASSERT_EQ(ReadPictureFile(WriteFile("Zdjęcie.JPG", jpeg), p, &error), TPictureFileResult::Loaded);
    // Name holds the full path, which the viewer later splits into folder and file name when
    // saving.
    EXPECT_EQ(p.Name, TestRootDir() + QStringLiteral("/Zdjęcie.JPG"));
    EXPECT_TRUE(p.Description.isEmpty());
    EXPECT_EQ(p.Kind, PictureJpeg);
    EXPECT_EQ(QSize(p.Width, p.Height), QSize(50, 40));
    EXPECT_EQ(p.Bytes, jpeg);

    // The same record is filled again, so kind and size must be replaced. 2880 units at 1440 to
    // the inch are 2 inches, or 192 pixels.
    ASSERT_EQ(ReadPictureFile(WriteFile("m.wmf", PlaceableWmf(2880, 1440)), p, &error), TPictureFileResult::Loaded);
    EXPECT_EQ(p.Kind, PictureMetafile);
    EXPECT_EQ(QSize(p.Width, p.Height), QSize(192, 96));

    EXPECT_EQ(ReadPictureFile(WriteFile("notes.txt", "nothing to see"), p, &error), TPictureFileResult::NotAPicture);
    // The content decides, not the extension: an empty file named .jpg can be read but is no
    // picture, which is a different result from a file that can't be opened.
    EXPECT_EQ(ReadPictureFile(WriteFile("empty.jpg", QByteArray()), p, &error), TPictureFileResult::NotAPicture);
    EXPECT_EQ(ReadPictureFile(TestRootDir() + "/missing.jpg", p, &error), TPictureFileResult::ReadFailed);
    EXPECT_FALSE(error.isEmpty());
}

TEST(Pictures, ClipboardGetsTheUnchangedBytesAndTheImage)
{
    const TDataPicture jpeg = JpegPicture("a.jpg", 30, 20);
    ASSERT_TRUE(CopyPictureToClipboard(jpeg));
    const QMimeData* m = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(m);
    // A JPEG is offered twice: as its original bytes for programs that take the format, and as a
    // decoded image for the others.
    EXPECT_EQ(m->data("image/jpeg"), jpeg.Bytes);
    EXPECT_EQ(qvariant_cast<QImage>(m->imageData()).size(), QSize(30, 20));

    const TDataPicture emf = Picture("m.emf", PictureMetafile, Emf(2540, 1270), 96, 48);
    ASSERT_TRUE(CopyPictureToClipboard(emf));
    // Each copy replaces the clipboard's data object, so the earlier pointer must not be used
    // again and is fetched anew.
    m = QApplication::clipboard()->mimeData();
    EXPECT_EQ(m->data("image/emf"), emf.Bytes);
    // A metafile goes out as bytes alone; there is no decoded image to add.
    EXPECT_FALSE(m->hasImage());

    const TDataPicture icon = Picture("i.ico", PictureIcon, Ico(16, 16), 16, 16);
    ASSERT_TRUE(CopyPictureToClipboard(icon));
    EXPECT_EQ(qvariant_cast<QImage>(QApplication::clipboard()->mimeData()->imageData()).size(), QSize(16, 16));

    // Known content is put in first, to show that a refused copy leaves the clipboard as it was.
    // The picture has to be decoded before the clipboard is touched.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    TDataPicture damaged = jpeg;
    damaged.Bytes = jpeg.Bytes.left(jpeg.Bytes.size() / 2);
    EXPECT_FALSE(CopyPictureToClipboard(damaged));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
}
