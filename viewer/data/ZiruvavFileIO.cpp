#include "ZiruvavFileIO.h"

#include "Cp1250.h"

#include <QFile>

namespace ziruvav {

bool TByteReader::StringBytes(QByteArray& out)
{
    int32_t len = 0;
    if (!Get(len))
        return false;
    if (len <= 0) {
        out.clear();
        return true;
    }
    return Bytes(len, out);
}

bool TByteReader::String(QString& out)
{
    QByteArray b;
    if (!StringBytes(b))
        return false;
    out = plat::FromCp1250(b);
    return true;
}

bool TByteReader::NameText(QString& out)
{
    const void* nul = std::memchr(d_ + pos_, 0, size_t(Remaining()));
    if (!nul)
        return false;
    const qsizetype len = static_cast<const uint8_t*>(nul) - (d_ + pos_);
    out = plat::FromCp1250(reinterpret_cast<const char*>(d_ + pos_), len);
    pos_ += len + 1;
    return true;
}

bool TByteReader::VersionText(QString& out)
{
    QByteArray text;
    while (pos_ < n_) {
        text.append(char(d_[pos_++]));
        if (text.endsWith(' ') && text != "ver. ") {
            out = QString::fromLatin1(text);
            return true;
        }
    }
    out = QString::fromLatin1(text);
    return false;
}

void TByteWriter::StringBytes(const QByteArray& bytes)
{
    Num<int32_t>(int32_t(bytes.size()));
    b_.append(bytes);
}

void TByteWriter::String(const QString& text) { StringBytes(plat::ToCp1250(text)); }

void TByteWriter::NameText(const QString& text)
{
    b_.append(plat::ToCp1250(text));
    b_.append('\0');
}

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
    if (got != size)
        return false;
    // A file that grew while it was read: take the rest as well.
    const QByteArray rest = f.readAll();
    bytes.append(rest);
    return true;
}

} // namespace ziruvav
