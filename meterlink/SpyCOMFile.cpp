#include "SpyCOMFile.h"

#include "SpyCOMHelpers.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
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
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const auto put = [&](const char* data, qint64 n) { return f.write(data, n) == n; };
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
    return f.flush() && f.error() == QFileDevice::NoError;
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

    const qint64 size = f.size();
    std::vector<uint8_t> work(4096);
    while (f.pos() < size) {
        uint8_t head[5];
        if (f.read(reinterpret_cast<char*>(head), 5) != 5)
            return TrafficFileReadError;
        const uint32_t n = uint32_t(head[1]) | (uint32_t(head[2]) << 8) | (uint32_t(head[3]) << 16)
            | (uint32_t(head[4]) << 24);
        // The length must fit in what is left of the file before any memory is taken.
        if (qint64(n) > size - f.pos())
            return TrafficFileReadError;
        if (n > work.size()) {
            try {
                work.resize(n);
            } catch (const std::bad_alloc&) {
                return TrafficFileReadError;
            }
        }
        if (n > 0 && f.read(reinterpret_cast<char*>(work.data()), n) != qint64(n))
            return TrafficFileReadError;
        if (onRecord)
            onRecord(head[0], work.data(), n);
    }
    return TrafficFileOk;
}

} // namespace meterlink
