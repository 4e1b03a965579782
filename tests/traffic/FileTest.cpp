/*
 * Writes traffic files and reads them back, comparing both the raw bytes and the records handed to
 * the callback. A file is a text header with a version and a closing blank, followed by records of
 * pane, length and bytes. The tests cover the merging of three panes into one file, a table of odd
 * or damaged files, and a file of several megabytes. They write under the test root directory, and
 * expected files are assembled by hand so that the reader is also checked without the writer.
 */
#include <gtest/gtest.h>

#include "SpyCOMFile.h"
#include "TestEnv.h"

#include <QFile>

using namespace meterlink;

namespace {

QString PathOf(const char* name) { return TestRootDir() + "/" + name; }

// The file is closed when f goes out of scope, so the bytes are on disk before the caller reads
// them. A failed ASSERT leaves only this function; the calling test goes on.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// One record as stored: the pane byte, the length as four bytes with the lowest first, then the
// data. Record(0, "abc") gives 00 03 00 00 00 61 62 63.
QByteArray Record(uint8_t pane, const QByteArray& bytes)
{
    QByteArray r(1, char(pane));
    const uint32_t n = uint32_t(bytes.size());
    for (int i = 0; i < 4; ++i)
        r.append(char((n >> (8 * i)) & 0xFF));
    return r + bytes;
}

struct Loaded {
    int pane;
    QByteArray bytes;
    bool operator==(const Loaded& o) const { return pane == o.pane && bytes == o.bytes; }
};

// Copies the bytes inside the callback, so out does not depend on the reader's buffer. Records
// delivered before an error stay in out, which the cases with cut records rely on.
int Load(const QString& path, std::vector<Loaded>& out)
{
    return ReadTrafficFile(path, [&](int pane, const uint8_t* b, uint32_t n) {
        out.push_back({pane, QByteArray(reinterpret_cast<const char*>(b), int(n))});
    });
}

} // namespace

TEST(TrafficFile, WrittenInTheOrderOfArrivalAndReadBack)
{
    TrafficEntryList recv, frames, sent;
    const uint8_t a[] = {0x68, 6, 0, 0x81, 2, 0x16}, b[] = {1, 2, 3}, c[] = {0x68, 6, 0, 1, 2, 0x16};
    // The last argument numbers the entries across the three lists. The file must follow these
    // numbers, not the order of the panes array: pane 2 first, then 0, 0 and 1.
    ASSERT_TRUE(sent.Append(c, 6, 1));
    ASSERT_TRUE(recv.Append(b, 3, 2));
    ASSERT_TRUE(recv.Append(a, 6, 3));
    ASSERT_TRUE(frames.Append(a, 6, 4));
    const TrafficEntryList* panes[3] = {&recv, &frames, &sent};
    const QString path = PathOf("t.buf");
    ASSERT_TRUE(WriteTrafficFile(path, kTrafficFileVersion, panes));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray expected = QByteArray("SpyCOM 1.3 ") + Record(2, QByteArray((const char*)c, 6))
        + Record(0, QByteArray((const char*)b, 3)) + Record(0, QByteArray((const char*)a, 6))
        + Record(1, QByteArray((const char*)a, 6));
    EXPECT_EQ(f.readAll(), expected);

    std::vector<Loaded> got;
    QString version;
    EXPECT_EQ(ReadTrafficFile(path, [&](int p, const uint8_t* bytes, uint32_t n) {
        got.push_back({p, QByteArray((const char*)bytes, int(n))});
    }, &version), TrafficFileOk);
    EXPECT_EQ(version, "1.3");
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].pane, 2);
    EXPECT_EQ(got[3].pane, 1);

    const TrafficFileHeader h = InspectTrafficFile(path);
    EXPECT_TRUE(h.isTrafficFile);
    EXPECT_TRUE(h.versionComplete);
    EXPECT_EQ(h.version, "1.3");
}

TEST(TrafficFile, HeadersVersionsAndDamagedRecords)
{
    // Each of these records takes 5 bytes of pane and length before its data. So two.left(6) keeps
    // one data byte of three, and two.left(3) ends inside the length itself.
    const QByteArray one = Record(0, "abc"), other = Record(3, "zz"), two = Record(2, "xyz");
    struct Case {
        const char* what;
        QByteArray bytes;
        int result;
        std::vector<Loaded> records;
    } cases[] = {
        {"newer minor version loads", "SpyCOM 1.9 " + one, TrafficFileOk, {{0, "abc"}}},
        {"major version 2 is refused", "SpyCOM 2.0 " + one, TrafficFileWrongVersion, {}},
        {"not a traffic file", "SpyCAM 1.3 " + one, TrafficFileNotData, {}},
        {"short file", "Spy", TrafficFileNotData, {}},
        {"version without its blank", "SpyCOM 1.3", TrafficFileReadError, {}},
        {"header only", "SpyCOM 1.3 ", TrafficFileOk, {}},
        {"other pane values are passed on", "SpyCOM 1.3 " + other + two, TrafficFileOk,
         {{3, "zz"}, {2, "xyz"}}},
        {"cut record", "SpyCOM 1.3 " + one + two.left(6), TrafficFileReadError, {{0, "abc"}}},
        {"cut count", "SpyCOM 1.3 " + one + two.left(3), TrafficFileReadError, {{0, "abc"}}},
        // A length far beyond the file is refused before any memory is taken.
        {"huge length", "SpyCOM 1.3 " + one + QByteArray("\x00\xff\xff\xff\xff", 5) + "x",
         TrafficFileReadError, {{0, "abc"}}},
        {"empty record", "SpyCOM 1.3 " + Record(1, "") + one, TrafficFileOk, {{1, ""}, {0, "abc"}}},
    };
    for (const Case& c : cases) {
        const QString path = PathOf("case.buf");
        // The same path serves every case; Write truncates it, so nothing of a longer earlier case
        // is left behind.
        Write(path, c.bytes);
        std::vector<Loaded> got;
        EXPECT_EQ(Load(path, got), c.result) << c.what;
        // Also checked when reading fails: the whole records ahead of the damage must have been
        // delivered.
        EXPECT_EQ(got, c.records) << c.what;
    }
    std::vector<Loaded> none;
    EXPECT_EQ(Load(PathOf("missing.buf"), none), TrafficFileNotFound);
    EXPECT_FALSE(InspectTrafficFile(PathOf("missing.buf")).readable);
}

// Records are read through a window of the file: records that straddle its edges and
// one larger than the window come back whole and in order.
TEST(TrafficFile, LargeFilesReadWhole)
{
    QByteArray bytes("SpyCOM 1.3 ");
    std::vector<Loaded> want;
    // Data lengths run from 1 to 13, so records take 6 to 18 bytes and their starts drift against
    // any fixed block size. Together they come to about 2.4 MB.
    for (int i = 0; i < 200000; ++i) {
        const QByteArray b(1 + i % 13, char(i));
        want.push_back({i % 3, b});
        bytes += Record(uint8_t(i % 3), b);
        if (i == 150000) {
            // 3 << 20 is 3,145,728 bytes, placed among small records so that reading must also
            // resume correctly after it.
            const QByteArray big(3 << 20, char(0x5A));
            want.push_back({1, big});
            bytes += Record(1, big);
        }
    }
    const QString path = PathOf("large.buf");
    Write(path, bytes);
    std::vector<Loaded> got;
    EXPECT_EQ(Load(path, got), TrafficFileOk);
    // Compared as a bool, so a mismatch does not print the records.
    EXPECT_TRUE(got == want);
}
