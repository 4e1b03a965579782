/*
 * Decodes and encodes the length-prefixed strings, zero-terminated names and version text of the
 * binary files, from memory or from an open device. The string and version templates serve both
 * readers, so the two decode these fields alike. TFileReader holds a window of the file: base_ is
 * its file offset, len_ its valid bytes and pos_ the next one, so Pos() is base_ + pos_. Seek may
 * just move the window, and the next read fills it through Fill.
 */
#include "ZiruvavFileIO.h"

#include "Cp1250.h"

#include <QFile>

namespace ziruvav {

namespace {

// The string and version fields, alike for both readers.
template <typename Reader> bool ReadStringBytes(Reader& r, QByteArray& out)
{
    int32_t len = 0;
    if (!r.Get(len))
        return false;
    // A zero or negative length succeeds with an empty text. A length beyond the remaining bytes
    // is refused by Bytes, with the four length bytes already consumed.
    if (len <= 0) {
        out.clear();
        return true;
    }
    return r.Bytes(len, out);
}

template <typename Reader> bool ReadString(Reader& r, QString& out)
{
    QByteArray b;
    if (!ReadStringBytes(r, b))
        return false;
    out = plat::FromCp1250(b);
    return true;
}

template <typename Reader> bool ReadVersionText(Reader& r, QString& out)
{
    QByteArray text;
    char c = 0;
    while (r.Get(c)) {
        text.append(c);
        // The blank inside "ver. " does not end the text: "ver. 2.63 " is read up to the blank
        // after 2.63, which stays in the result. If the data ends first, out receives what was
        // read and the result is false.
        if (text.endsWith(' ') && text != "ver. ") {
            out = QString::fromLatin1(text);
            return true;
        }
    }
    out = QString::fromLatin1(text);
    return false;
}

} // namespace

bool TByteReader::StringBytes(QByteArray& out) { return ReadStringBytes(*this, out); }

bool TByteReader::String(QString& out) { return ReadString(*this, out); }

bool TByteReader::NameText(QString& out)
{
    // The search stops at the end of the data, and without a NUL the position stays where it was.
    const void* nul = std::memchr(d_ + pos_, 0, size_t(Remaining()));
    if (!nul)
        return false;
    const qsizetype len = static_cast<const uint8_t*>(nul) - (d_ + pos_);
    out = plat::FromCp1250(reinterpret_cast<const char*>(d_ + pos_), len);
    // The extra byte steps over the NUL, which is not part of the text.
    pos_ += len + 1;
    return true;
}

bool TByteReader::VersionText(QString& out) { return ReadVersionText(*this, out); }

void TByteWriter::StringBytes(const QByteArray& bytes)
{
    // The length counts the encoded bytes that follow, matching what ReadStringBytes expects.
    Num<int32_t>(int32_t(bytes.size()));
    b_.append(bytes);
}

void TByteWriter::String(const QString& text) { StringBytes(plat::ToCp1250(text)); }

void TByteWriter::NameText(const QString& text)
{
    b_.append(plat::ToCp1250(text));
    // Readers stop at the first NUL, so one inside the text would cut the name short there.
    b_.append('\0');
}

namespace {
// Both the size of one fill and the limit from which Read bypasses the window.
constexpr qsizetype Window = 1 << 16;
} // namespace

// The size is taken once here, and reading starts at the device's current position. The device is
// held by reference and must outlive the reader.
TFileReader::TFileReader(QIODevice& file) : file_(file), size_(file.size())
{
    base_ = file.pos();
}

void TFileReader::Seek(qsizetype pos)
{
    pos = pos < 0 ? 0 : (pos > size_ ? size_ : pos);
    // With base_ 1000 and len_ 500, position 1200 just sets pos_ to 200, while 2000 empties the
    // window and leaves the file access to the next Fill.
    if (pos >= base_ && pos <= base_ + len_) {
        pos_ = pos - base_;
        return;
    }
    base_ = pos;
    len_ = pos_ = 0;
}

bool TFileReader::Fill()
{
    // Moving base_ past the consumed bytes before emptying the window keeps Pos() unchanged, even
    // when the seek or read then fails.
    base_ += pos_;
    len_ = pos_ = 0;
    if (!file_.seek(base_))
        return false;
    buf_.resize(Window);
    const qint64 n = file_.read(buf_.data(), Window);
    if (n <= 0)
        return false;
    len_ = qsizetype(n);
    return true;
}

bool TFileReader::Read(void* out, qsizetype size)
{
    // Checked before copying, so a field that runs past the end consumes nothing.
    if (size < 0 || size > Remaining())
        return false;
    char* dst = static_cast<char*>(out);
    while (size > 0) {
        const qsizetype have = len_ - pos_;
        if (have > 0) {
            const qsizetype n = have < size ? have : size;
            std::memcpy(dst, buf_.constData() + pos_, size_t(n));
            pos_ += n;
            dst += n;
            size -= n;
            continue;
        }
        // For 100000 bytes with 1000 in the window, those 1000 are copied first and the other
        // 99000 are read directly, as they exceed the window.
        if (size >= Window) {
            // Straight from the file into the caller's bytes.
            base_ += pos_;
            len_ = pos_ = 0;
            if (!file_.seek(base_))
                return false;
            qint64 got = 0;
            while (got < size) {
                const qint64 n = file_.read(dst + got, size - got);
                if (n <= 0)
                    return false;
                got += n;
            }
            // Advanced once the whole block has arrived; the window stays empty and begins right
            // after it.
            base_ += size;
            return true;
        }
        if (!Fill())
            return false;
    }
    return true;
}

bool TFileReader::Skip(qsizetype size)
{
    if (size < 0 || size > Remaining())
        return false;
    Seek(Pos() + size);
    return true;
}

bool TFileReader::Bytes(qsizetype size, QByteArray& out)
{
    // Tested before the allocation, so a damaged length cannot request more memory than the file
    // has bytes left.
    if (size < 0 || size > Remaining())
        return false;
    out = QByteArray(size, Qt::Uninitialized);
    return Read(out.data(), size);
}

bool TFileReader::StringBytes(QByteArray& out) { return ReadStringBytes(*this, out); }

bool TFileReader::String(QString& out) { return ReadString(*this, out); }

bool TFileReader::NameText(QString& out)
{
    QByteArray text;
    for (;;) {
        if (pos_ >= len_ && !Fill())
            return false;
        const char* from = buf_.constData() + pos_;
        const void* nul = std::memchr(from, 0, size_t(len_ - pos_));
        if (nul) {
            const qsizetype n = static_cast<const char*>(nul) - from;
            text.append(from, n);
            pos_ += n + 1;
            out = plat::FromCp1250(text);
            return true;
        }
        // The name continues past the window: its first part is kept and the loop fills the next
        // window.
        text.append(from, len_ - pos_);
        pos_ = len_;
    }
}

bool TFileReader::VersionText(QString& out) { return ReadVersionText(*this, out); }

int MatchFileHeader(const QByteArray& bytes, const char* const* headers, int count)
{
    for (int i = 0; i < count; ++i)
        if (bytes.startsWith(headers[i]))
            return i;
    return -1;
}

bool ReadWholeFile(const QString& fileName, QByteArray& bytes)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    if (size < 0 || size > qint64(1) << 31)
        return false;
    bytes.resize(qsizetype(size));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = f.read(bytes.data() + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    // The file shrank or a read failed; bytes may then hold a partial content.
    if (got != size)
        return false;
    // A file that grew while it was read: take the rest as well.
    const QByteArray rest = f.readAll();
    bytes.append(rest);
    return true;
}

} // namespace ziruvav
