#pragma once
// Reading and writing the little-endian fields of the viewer's own binary files:
// every read is checked against the bytes that remain.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <cstring>

namespace ziruvav {

class TByteReader {
public:
    explicit TByteReader(const QByteArray& bytes)
        : d_(reinterpret_cast<const uint8_t*>(bytes.constData())), n_(bytes.size())
    {}
    TByteReader(const void* data, qsizetype size)
        : d_(static_cast<const uint8_t*>(data)), n_(size)
    {}

    qsizetype Pos() const { return pos_; }
    qsizetype Size() const { return n_; }
    qsizetype Remaining() const { return n_ - pos_; }
    bool AtEnd() const { return pos_ >= n_; }
    void Seek(qsizetype pos) { pos_ = pos < 0 ? 0 : (pos > n_ ? n_ : pos); }
    const uint8_t* Here() const { return d_ + pos_; }

    bool Read(void* out, qsizetype size)
    {
        if (size < 0 || size > Remaining())
            return false;
        if (size)
            std::memcpy(out, d_ + pos_, size_t(size));
        pos_ += size;
        return true;
    }
    bool Skip(qsizetype size)
    {
        if (size < 0 || size > Remaining())
            return false;
        pos_ += size;
        return true;
    }
    template <typename T> bool Get(T& v)
    {
        // Little-endian host: the bytes are the value.
        return Read(&v, sizeof(T));
    }
    bool Bytes(qsizetype size, QByteArray& out)
    {
        if (size < 0 || size > Remaining())
            return false;
        out = QByteArray(reinterpret_cast<const char*>(d_ + pos_), size);
        pos_ += size;
        return true;
    }
    // A string: signed 32-bit length and the bytes (code page 1250); a length of 0 or
    // below is the empty text, a length past the end fails.
    bool String(QString& out);
    bool StringBytes(QByteArray& out);
    // A name text: the bytes up to and including a NUL; no NUL before the end fails.
    bool NameText(QString& out);
    // The file's version text: bytes up to the blank that ends "ver. x.yy ".
    bool VersionText(QString& out);

private:
    const uint8_t* d_;
    qsizetype n_;
    qsizetype pos_ = 0;
};

// The same reading over an open file, through a window of its bytes; a long field
// (a data block) is read straight from the file into its own array.
class TFileReader {
public:
    explicit TFileReader(QIODevice& file);

    qsizetype Pos() const { return base_ + pos_; }
    qsizetype Size() const { return size_; }
    qsizetype Remaining() const { return size_ - Pos(); }
    bool AtEnd() const { return Pos() >= size_; }
    void Seek(qsizetype pos);

    bool Read(void* out, qsizetype size);
    bool Skip(qsizetype size);
    template <typename T> bool Get(T& v)
    {
        if (qsizetype(sizeof(T)) <= len_ - pos_) {
            std::memcpy(&v, buf_.constData() + pos_, sizeof(T));
            pos_ += qsizetype(sizeof(T));
            return true;
        }
        return Read(&v, sizeof(T));
    }
    bool Bytes(qsizetype size, QByteArray& out);
    bool String(QString& out);
    bool StringBytes(QByteArray& out);
    bool NameText(QString& out);
    bool VersionText(QString& out);

private:
    bool Fill();
    QIODevice& file_;
    qsizetype size_ = 0;
    QByteArray buf_;
    qsizetype base_ = 0; // file offset of buf_[0]
    qsizetype len_ = 0;  // valid bytes in buf_
    qsizetype pos_ = 0;  // next byte in buf_
};

class TByteWriter {
public:
    QByteArray& Bytes() { return b_; }
    void Reserve(qsizetype n) { b_.reserve(n); }
    void Put(const void* data, qsizetype size)
    {
        b_.append(static_cast<const char*>(data), size);
    }
    void Put(const QByteArray& bytes) { b_.append(bytes); }
    template <typename T> void Num(T v) { Put(&v, sizeof(T)); }
    void String(const QString& text);
    void StringBytes(const QByteArray& bytes);
    void NameText(const QString& text);

private:
    QByteArray b_;
};

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the file fields are read as host values");

// The index of the header text at the start of the bytes (each compared exactly
// from offset 0), -1 for none.
int MatchFileHeader(const QByteArray& bytes, const char* const* headers, int count);
// The whole file; false when it cannot be read.
bool ReadWholeFile(const QString& fileName, QByteArray& bytes);

} // namespace ziruvav
