#include "SpyCOMFile.h"

#include "SafeFile.h"
#include "SpyCOMHelpers.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <new>
#include <vector>

namespace meterlink {

namespace {

// Reads the version text up to and including the first blank; false at the end of the file.
bool ReadVersionText(QFile& f, QByteArray& text)
{
    text.clear();
    char c;
    while (f.getChar(&c)) {
        text.append(c);
        if (c == ' ')
            return true;
    }
    return false;
}

// Reads a file from its current position through a window of 1 MiB (larger when one
// record needs more).
class FileWindow {
public:
    explicit FileWindow(QFile& f) : f_(f), buf_(size_t(1) << 20) {}
    // The file position of the next byte to take.
    qint64 Position() const { return f_.pos() - qint64(end_ - begin_); }
    // The next n bytes, valid until the next call; nullptr when the file ends first or
    // cannot be read.
    const uint8_t* Take(size_t n)
    {
        if (end_ - begin_ < n && !Fill(n))
            return nullptr;
        const uint8_t* p = buf_.data() + begin_;
        begin_ += n;
        return p;
    }

private:
    bool Fill(size_t n)
    {
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        if (n > buf_.size()) {
            try {
                buf_.resize(n);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        while (end_ < n) {
            const qint64 r = f_.read(reinterpret_cast<char*>(buf_.data() + end_), qint64(buf_.size() - end_));
            if (r <= 0)
                return false;
            end_ += size_t(r);
        }
        return true;
    }

    QFile& f_;
    std::vector<uint8_t> buf_;
    size_t begin_ = 0;
    size_t end_ = 0;
};

} // namespace

TrafficFileHeader InspectTrafficFile(const QString& path)
{
    TrafficFileHeader h;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return h;
    const QByteArray sig = f.read(7);
    if (sig.size() != 7)
        return h;
    h.readable = true;
    h.isTrafficFile = sig == QByteArray(kTrafficFileSignature, 7);
    if (!h.isTrafficFile)
        return h;
    QByteArray text;
    h.versionComplete = ReadVersionText(f, text);
    h.version = NormaliseVersionText(QString::fromLatin1(text));
    return h;
}

bool WriteTrafficFile(const QString& path, const QString& version, const TrafficEntryList* const panes[3])
{
    plat::SafeFileWriter f(path);
    if (!f.Open())
        return false;
    const auto put = [&](const char* data, qint64 n) { return f.Write(data, n); };
    const QByteArray head = QByteArray(kTrafficFileSignature, 7) + version.toLatin1() + ' ';
    if (!put(head.constData(), head.size()))
        return false;
    // A merge of the three lists by sequence number: the order of arrival.
    int next[3] = {0, 0, 0};
    for (;;) {
        int pane = -1;
        for (int p = 0; p < 3; ++p) {
            if (!panes[p] || next[p] >= panes[p]->Count())
                continue;
            if (pane < 0 || panes[p]->Entry(next[p]).Sequence < panes[pane]->Entry(next[pane]).Sequence)
                pane = p;
        }
        if (pane < 0)
            break;
        const TrafficEntryList& list = *panes[pane];
        const int i = next[pane]++;
        const uint32_t n = list.Entry(i).Length;
        char rec[5] = {char(pane), char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF),
                       char((n >> 24) & 0xFF)};
        if (!put(rec, 5) || !put(reinterpret_cast<const char*>(list.Bytes(i)), n))
            return false;
    }
    return f.Commit();
}

int ReadTrafficFile(const QString& path,
                    const std::function<void(int pane, const uint8_t* bytes, uint32_t n)>& onRecord,
                    QString* version)
{
    if (!QFileInfo::exists(path))
        return TrafficFileNotFound;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return TrafficFileReadError;
    const QByteArray sig = f.read(7);
    if (sig != QByteArray(kTrafficFileSignature, 7))
        return sig.size() < 7 && f.error() != QFileDevice::NoError ? TrafficFileReadError : TrafficFileNotData;
    QByteArray text;
    if (!ReadVersionText(f, text))
        return TrafficFileReadError;
    const QString v = NormaliseVersionText(QString::fromLatin1(text));
    if (version)
        *version = v;
    if (CompareMajorVersion(v, kTrafficFileVersion) > 0)
        return TrafficFileWrongVersion;

    // The records are read in large pieces: a file of a million entries loads about as
    // fast as it is read.
    const qint64 size = f.size();
    FileWindow in(f);
    while (in.Position() < size) {
        const uint8_t* head = in.Take(5);
        if (!head)
            return TrafficFileReadError;
        const int pane = head[0];
        const uint32_t n = uint32_t(head[1]) | (uint32_t(head[2]) << 8) | (uint32_t(head[3]) << 16)
            | (uint32_t(head[4]) << 24);
        // The length must fit in what is left of the file before any memory is taken.
        if (qint64(n) > size - in.Position())
            return TrafficFileReadError;
        const uint8_t* bytes = in.Take(n);
        if (!bytes)
            return TrafficFileReadError;
        if (onRecord)
            onRecord(pane, bytes, n);
    }
    return TrafficFileOk;
}

} // namespace meterlink
