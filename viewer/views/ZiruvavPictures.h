#pragma once
// The pictures of measurement objects: what their bytes are (JPEG, metafile, bitmap,
// icon), their size, decoding them for the screen and the printer, the look of a
// picture that cannot be shown, reading a picture file into a new record, and putting
// a picture on the clipboard.
//
// JPEG is decoded with libjpeg; a picture whose decoder reports any warning (cut
// short, corrupt data) counts as damaged. Metafiles are kept as their bytes and take
// their size from the file's header; nothing here draws them, so they show a
// placeholder. Bitmaps and icons are decoded by Qt's readers.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

#include "ViewerServices.h"

namespace ziruvav {

enum : uint8_t { PictureJpeg = 1, PictureMetafile = 2, PictureBitmap = 3, PictureIcon = 4 };

// How a record comes out of decoding.
enum class TPictureLook {
    Picture,      // decoded
    Metafile,     // a metafile: its bytes are kept, a placeholder is shown
    Damaged,      // the bytes cannot be decoded, or the decoder warned
};

// A record that can be shown at all: bytes, a kind of 1 to 4, a size, width and height
// above 0.
bool IsUsablePicture(const TDataPicture& picture);

// ---- Headers ----------------------------------------------------------------------
// The size in pixels of a JPEG stream (header only); false when it is not one.
bool ReadJpegSize(const QByteArray& bytes, int* width, int* height);
// A placeable Windows metafile (at 96 pixels per inch of its box) or an enhanced
// metafile (its frame at 96 pixels per inch); false for anything else.
bool ReadMetafileSize(const QByteArray& bytes, int* width, int* height, bool* enhanced = nullptr);
// Kind and size of a picture file's bytes, tried as JPEG, metafile, bitmap, then icon
// (the first icon of the file); false when none fits.
bool IdentifyPicture(const QByteArray& bytes, uint8_t* kind, int* width, int* height);

// ---- Decoding ---------------------------------------------------------------------
// The JPEG stream decoded; scaleDenom 1, 2, 4 or 8 shrinks it in the decoder, or, with
// `cover` set, the smallest of those scales whose output still covers it. False when
// the decoder gives up; *warnings counts what it reported on the way.
bool DecodeJpeg(const QByteArray& bytes, QImage* image, int* warnings, int scaleDenom = 1, QSize cover = QSize());
// Pictures of more pixels than this are not decoded (they show the placeholder); their
// bytes stay as they are.
constexpr int64_t MaxPicturePixels = 100'000'000;
// Decodes a record. atLeast: the size the image will be drawn at (a JPEG is decoded
// at a reduced scale that still covers it, found from the stream's own size); empty for
// the full size.
TPictureLook DecodePicture(const TDataPicture& picture, QImage* image, QSize atLeast = QSize());
// The size a picture takes when fitted into the box: e = max(w / box w, h / box h, 1),
// both sides divided by e and rounded (halves to even). Icons keep their size.
QSize FitPictureSize(int width, int height, int boxWidth, int boxHeight, bool icon);
// The record as every view draws it in a box: at a size taken from the decoded picture
// (a JPEG's or a metafile's header), never from the record's stated width and height:
// an icon at its own size, any other picture scaled down to fit the box but never
// enlarged (FitPictureSize), decoded and scaled smoothly. A metafile, a damaged picture
// or one over the pixel bound gives its placeholder (language 0 Polish, 1 English), at
// its own size fitted into the box, or at the record's size fitted into it when the
// bytes give none. The image's size is the size drawn; null for an empty box or an
// unusable record.
QImage FittedPictureImage(const TDataPicture& picture, QSize box, int language);
// The look of a picture that is not drawn: a frame with "EMF"/"WMF" for a metafile,
// a crossed frame (with its text when there is room) for a damaged one.
QImage PicturePlaceholder(TPictureLook look, QSize size, bool enhanced, int language);
QString DamagedPictureText(int language);

// ---- Files and the clipboard ------------------------------------------------------
enum class TPictureFileResult {
    Loaded,
    NotAPicture,  // neither JPEG, metafile, bitmap nor icon
    ReadFailed,   // the file could not be opened or read whole (*error tells why)
};
// Reads a picture file into a new record: name = the file's full path, description
// empty, the kind and size found, the file's bytes.
TPictureFileResult ReadPictureFile(const QString& fileName, TDataPicture& picture, QString* error);
// The MIME type of a record's bytes.
QString PictureMimeType(const TDataPicture& picture);
// Puts the picture on the clipboard: its unchanged bytes under their MIME type, and
// the decoded picture as an image when it decodes. False (nothing put) when neither.
bool CopyPictureToClipboard(const TDataPicture& picture);

} // namespace ziruvav
