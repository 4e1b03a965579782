// The file-system requests, their replies read within their data, the browser's texts
// and sort order, and the file block of the transfer.
#include "Zel40TestHost.h"

#include "ShareLink.h"
#include "ZEL40Explorer.h"
#include "ZEL40FatRequest.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLocale>
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace zel40;
using namespace zel40test;

namespace {

QByteArray Entry(const QByteArray& name, uint32_t size, uint8_t attr, uint16_t date = 0x5886, uint16_t time = 0x6A2F)
{
    QByteArray e;
    for (int i = 0; i < 4; ++i)
        e.append(char((size >> (8 * i)) & 0xFF));
    e.append(char(date & 0xFF));
    e.append(char(date >> 8));
    e.append(char(time & 0xFF));
    e.append(char(time >> 8));
    e.append(char(attr));
    QByteArray n = name.left(13);
    n.append(QByteArray(13 - n.size(), '\0'));
    return e + n;
}

QByteArray ListReply(const std::vector<QByteArray>& entries)
{
    QByteArray r = Bytes({4, 0, 0x34, 0x12, 0});
    for (const QByteArray& e : entries)
        r += e;
    return r;
}

TFatEntry Named(const QByteArray& name, bool dir = false, uint32_t size = 0, uint16_t year = 2024, uint8_t day = 1)
{
    TFatEntry e;
    e.Name = name;
    e.Attr = dir ? faDirectory : faArchive;
    e.Size = size;
    e.Year = year;
    e.Month = 1;
    e.Day = day;
    return e;
}

} // namespace

TEST(Zel40Fat, RequestFramesInTheirOrder)
{
    TFatRequest r;
    QByteArray data;
    EXPECT_FALSE(BuildFatRequest(r, data));

    // The listing with "." gives 68 08 00 50 1A 04 2E 16.
    EXPECT_EQ(RecordFatCommand(r, fatList, ".", nullptr), TFatRecorded::Recorded);
    ASSERT_TRUE(BuildFatRequest(r, data));
    EXPECT_EQ(HexOf(MakeZelFrame(cmdFileSystem, data)), "68 08 00 50 1A 04 2E 16");
    // With 2 and 4 both pending, 4 goes first; 3 before both; 5 last.
    ClearFatRequest(r);
    const QByteArray read = FatReadData("M0001.ZLM", 2048, 1024).mid(1);
    for (const auto& c : std::vector<std::pair<int, QByteArray>>{{fatRead, read}, {fatCurDir, {}}, {fatList, "."}, {fatChDir, QByteArray("SUB", 4)}})
        ASSERT_EQ(RecordFatCommand(r, c.first, c.second, nullptr), TFatRecorded::Recorded);
    std::vector<int> order;
    while (BuildFatRequest(r, data)) {
        order.push_back(uint8_t(data[0]));
        r.Pending[size_t(uint8_t(data[0]))] = false;
    }
    EXPECT_EQ(order, (std::vector<int>{3, 4, 2, 5}));
    // A nine-character name at 2048 for 1024: 17 data bytes, a 23-byte frame.
    RecordFatCommand(r, fatRead, read, nullptr);
    ASSERT_TRUE(BuildFatRequest(r, data));
    EXPECT_EQ(HexOf(data), "05 4D 30 30 30 31 2E 5A 4C 4D 00 00 08 00 00 00 04");
    EXPECT_EQ(MakeZelFrame(cmdFileSystem, data).size(), 23);

    // A path of 255 bytes is taken, one longer or without its NUL is refused and changes nothing.
    ClearFatRequest(r);
    EXPECT_EQ(RecordFatCommand(r, fatChDir, QByteArray(255, 'a') + '\0', nullptr), TFatRecorded::Recorded);
    EXPECT_EQ(r.Path.size(), 255);
    ClearFatRequest(r);
    for (const QByteArray& bad : {QByteArray(256, 'a') + '\0', QByteArray("SUB"), QByteArray(1, '\0')})
        EXPECT_EQ(RecordFatCommand(r, fatChDir, bad, nullptr), TFatRecorded::Refused);
    EXPECT_EQ(RecordFatCommand(r, fatRead, QByteArray("NAME\0\0\0", 7), nullptr), TFatRecorded::Refused);
    EXPECT_EQ(RecordFatCommand(r, fatSelect, {}, nullptr), TFatRecorded::Refused);
    EXPECT_FALSE(r.AnyPending);
    // 253 gives the close-after byte; other codes reset.
    bool closeAfter = false;
    EXPECT_EQ(RecordFatCommand(r, fatCloseAfter, Bytes({1}), &closeAfter), TFatRecorded::CloseAfter);
    EXPECT_TRUE(closeAfter);
    RecordFatCommand(r, fatMedia, {}, nullptr);
    r.Download = QByteArray("abc");
    EXPECT_EQ(RecordFatCommand(r, 77, {}, nullptr), TFatRecorded::Reset);
    EXPECT_FALSE(r.AnyPending);
    EXPECT_FALSE(r.Download.has_value());
}

// Two operations outstanding (the name of a folder and a file piece asked right after
// its listing): the reply to the first must not leave the second unsent.
TEST(Zel40Fat, AReplyLeavesTheOtherAskedOperationToGoOut)
{
    struct Client : TFatClient {
        TFatRequest* Req = nullptr;
        void FatResult(const QByteArray& d) override { Req->Pending[size_t(uint8_t(d[0]))] = false; }
        void FatBreak() override {}
        void FatRefused(int) override {}
        void FatResume() override {}
        void FatCloseBrowser() override {}
    } client;
    TFatDriver driver(nullptr);
    driver.PortOpen = [] { return true; };
    client.Req = &driver.Request();
    driver.SetClient(&client);
    driver.Command(fatCurDir, {});
    driver.Command(fatRead, FatReadData("M0001.ZLM", 0, 1024).mid(1));
    QByteArray data;
    ASSERT_TRUE(driver.BuildRequest(data));
    EXPECT_EQ(uint8_t(data[0]), fatCurDir);
    driver.Reply(Bytes({fatCurDir, 0, 0x34, 0x12, '/', 0}));
    QCoreApplication::processEvents();
    ASSERT_TRUE(driver.BuildRequest(data));
    EXPECT_EQ(uint8_t(data[0]), fatRead);
    // The browser's own answer to a reply (here: nothing more pending) is not overridden.
    driver.Reply(Bytes({fatRead, 0, 0x34, 0x12, 'M', 0, 0, 0, 0, 0, 0, 0}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(driver.BuildRequest(data));
}

TEST(Zel40Fat, RepliesReadWithinTheirData)
{
    // Media: kinds 0, 2, 5, 1 in slots 0..3 list slot 1 (USB) and slot 3 (internal).
    const auto media = ReadMediaReply(Bytes({0, 0, 0, 0, 0, 2, 5, 1}));
    ASSERT_EQ(media.size(), 2u);
    EXPECT_EQ(media[0].Slot, 1);
    EXPECT_EQ(StorageKindText(media[0].Kind, 1), "USB removable disk");
    EXPECT_EQ(media[1].Slot, 3);
    EXPECT_EQ(StorageKindText(media[1].Kind, 0), QString::fromUtf8("Pamięć wewnętrzna"));

    // A listing of 5 + 3 x 22 bytes whose second entry is zeros: one entry, complete.
    bool complete = false;
    auto entries = ReadListReply(ListReply({Entry("A.ZLM", 10, faArchive), QByteArray(22, '\0'), Entry("B.ZLM", 1, 0)}), &complete);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(complete);
    EXPECT_EQ(entries[0].Name, "A.ZLM");
    EXPECT_EQ(entries[0].Year, 2024);
    EXPECT_EQ(entries[0].Month, 4);
    EXPECT_EQ(entries[0].Day, 6);
    EXPECT_EQ(entries[0].Hour, 13);
    EXPECT_EQ(entries[0].Minute, 17);
    EXPECT_EQ(entries[0].Second, 30);
    // 300 entries in one reply are all read; hidden, system and "." are left out; a name
    // of 13 bytes without its NUL ends within them; a cut entry at the end is not read.
    std::vector<QByteArray> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(Entry(QByteArray::number(i), 1, faArchive));
    many.push_back(Entry(".", 0, faDirectory));
    many.push_back(Entry("HIDDEN", 0, faHidden));
    many.push_back(Entry("SYSTEM", 0, faSystem));
    many.push_back(Entry("ABCDEFGHIJKLM", 0, 0));
    QByteArray longReply = ListReply(many) + QByteArray(10, 'x');
    entries = ReadListReply(longReply, &complete);
    EXPECT_FALSE(complete);
    ASSERT_EQ(entries.size(), 301u);
    EXPECT_EQ(entries[299].Name, "299");
    EXPECT_EQ(entries[300].Name, "ABCDEFGHIJKLM");

    // A piece needs its name, NUL, offset, length (not negative) and its bytes within the data.
    const QByteArray good = Bytes({5, 0, 0, 0}) + QByteArray("F.ZLH\0", 6) + Bytes({0, 4, 0, 0, 3, 0}) + "abc";
    const auto piece = ReadPieceReply(good);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->Name, "F.ZLH");
    EXPECT_EQ(piece->Offset, 1024);
    EXPECT_EQ(piece->Length, 3);
    EXPECT_EQ(piece->Data, "abc");
    const QByteArray eof = Bytes({5, 0, 0, 0}) + QByteArray("F.ZLH\0", 6) + Bytes({0, 4, 0, 0, 0, 0});
    ASSERT_TRUE(ReadPieceReply(eof));
    EXPECT_EQ(ReadPieceReply(eof)->Length, 0);
    const struct {
        const char* what;
        QByteArray data;
    } bad[] = {
        {"bytes short of the length", good.left(good.size() - 1)},
        {"no NUL after the name", Bytes({5, 0, 0, 0}) + "F.ZLH"},
        {"offset and length cut", Bytes({5, 0, 0, 0}) + QByteArray("F\0", 2) + Bytes({0, 0, 0, 0, 1})},
        {"negative length", Bytes({5, 0, 0, 0}) + QByteArray("F\0", 2) + Bytes({0, 0, 0, 0, 0xFF, 0xFF}) + "xx"},
        {"under 5 bytes", Bytes({5, 0, 0, 0})},
    };
    for (const auto& b : bad)
        EXPECT_FALSE(ReadPieceReply(b.data)) << b.what;

    // The current directory stops at its NUL or the data's end.
    EXPECT_EQ(ReadCurDirReply(Bytes({2, 0, 0, 0}) + QByteArray("/A/B\0zz", 7)), "/A/B");
    EXPECT_EQ(ReadCurDirReply(Bytes({2, 0, 0, 0}) + "/A"), "/A");
    EXPECT_FALSE(ReadFatReplyHead(Bytes({3, 0, 0, 0})));
}

TEST(Zel40Fat, NamesAndTexts)
{
    // 852 -> 1250: the eighteen Polish letters, everything else unchanged.
    EXPECT_EQ(MeterNameToText(Bytes({0x9D, 0x41, 0xA4, 0xBE, 0x2E, 0xE0, 0x80})), Bytes({0xA3, 0x41, 0xA5, 0xBF, 0x2E, 0xD3, 0x80}));
    EXPECT_EQ(MeterNameDisplay(Bytes({0x9D, 0x41})), QString::fromUtf8("ŁA"));
    EXPECT_EQ(MeterNameDisplay(Bytes({'A', 0x01, '/'})), QString("A") + QChar(0xFFFD) + "/");
    EXPECT_EQ(FatErrorText(3, 1), "No file");
    EXPECT_EQ(FatErrorText(9, 0), QString::fromUtf8("Nieznany błąd"));
    EXPECT_EQ(FatOperationName(4, 1), "Getting the directory contents");
    EXPECT_EQ(FatOperationName(6, 1), "Unknown command");

    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(RemainingTimeText(59001), "1min 0s");
    EXPECT_EQ(RemainingTimeText(1), "1s");
    EXPECT_EQ(RemainingTimeText(0), "0s");
    EXPECT_EQ(RemainingTimeText(125000), "2min 5s");
    EXPECT_EQ(ByteSizeText(12340), "12.34 kB");
    EXPECT_EQ(ByteSizeText(9999), "9999 B");
    EXPECT_EQ(ByteSizeText(123456), "123.5 kB");
    EXPECT_EQ(ByteSizeText(429496729), "429.5 MB");
    EXPECT_EQ(ProgressText(1024, 32768), "1024 B / 32.77 kB");
    // The estimate over hours of a large run does not wrap.
    EXPECT_NEAR(double(RemainingMs(1000, 1000 + 3600000, 3000000000ull, 6000000000ull)), 3600000.0, 1.0);
    EXPECT_EQ(RemainingMs(1000, 1000, 10, 20), -1);
    EXPECT_EQ(RemainingMs(1000, 2000, 0, 20), -1);
    // A listing of huge sizes: the estimate stops at the longest that is shown.
    EXPECT_EQ(RemainingMs(0, 100000000, 1, UINT64_MAX), kLongestRemainingMs);
    EXPECT_EQ(RemainingTimeText(INT64_MAX), "9999min 59s");
    QLocale::setDefault(QLocale::system());

    // The folder's name: "..." behind the drive, cut to the width; -25 is 40 % of the work area.
    const QFont font;
    const QString longDir = "C:\\" + QString(200, 'x');
    const QString cut = FitDirText(longDir, font, 60);
    EXPECT_TRUE(cut.startsWith("C:\\x...")) << cut.toStdString();
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(cut), 60);
    EXPECT_EQ(FitDirText("\\SUB\\H0002", font, -25), "\\SUB\\H0002");
}

TEST(Zel40Fat, BrowserSortOrder)
{
    const TFatEntry up = Named("..", true), dirB = Named("BETA", true, 0, 2020), dirA = Named("ALFA", true, 0, 2025);
    const TFatEntry a = Named("A.ZLM", false, 300, 2023), aa = Named(QByteArray("\xA4" "B.ZLM"), false, 100, 2024),
                    b = Named("B.ZLM", false, 200, 2022), z = Named(QByteArray("\xBD" "X.ZLM"), false, 1, 2021),
                    zi = Named(QByteArray("\x8D" "X.ZLM"), false, 1, 2021);
    auto sorted = [](std::vector<TFatEntry> v, int column, bool asc) {
        std::stable_sort(v.begin(), v.end(), [&](const TFatEntry& x, const TFatEntry& y) {
            return CompareExplorerEntries(x, y, column, asc) < 0;
        });
        QList<QByteArray> names;
        for (const TFatEntry& e : v)
            names << e.Name;
        return names;
    };
    const std::vector<TFatEntry> all{b, z, dirB, a, up, zi, aa, dirA};
    // Ą behind A, before B; Ź before Ż; ".." first; directories first, by name.
    EXPECT_EQ(sorted(all, ecName, true), (QList<QByteArray>{"..", "ALFA", "BETA", "A.ZLM", "\xA4" "B.ZLM", "B.ZLM",
                                                              "\x8D" "X.ZLM", "\xBD" "X.ZLM"}));
    EXPECT_EQ(sorted(all, ecName, false), (QList<QByteArray>{"..", "BETA", "ALFA", "\xBD" "X.ZLM", "\x8D" "X.ZLM",
                                                               "B.ZLM", "\xA4" "B.ZLM", "A.ZLM"}));
    // By time descending: ".." first, directories before files in name order.
    EXPECT_EQ(sorted(all, ecTime, false), (QList<QByteArray>{"..", "ALFA", "BETA", "\xA4" "B.ZLM", "A.ZLM", "B.ZLM",
                                                               "\xBD" "X.ZLM", "\x8D" "X.ZLM"}));
    EXPECT_EQ(sorted(all, ecSize, true), (QList<QByteArray>{"..", "ALFA", "BETA", "\x8D" "X.ZLM", "\xBD" "X.ZLM",
                                                              "\xA4" "B.ZLM", "B.ZLM", "A.ZLM"}));
    // Names and extensions compare apart (padded), so "A" goes before "AB" whatever the
    // extensions; letter case does not count.
    EXPECT_LT(CompareExplorerEntries(Named("A.ZZZ"), Named("AB.AAA"), ecName, true), 0);
    EXPECT_LT(CompareExplorerEntries(Named("a.zlm"), Named("B.ZLM"), ecName, true), 0);
}

TEST(Zel40Fat, FileBlockOfTheTransfer)
{
    // A 1000-byte file in the root: 1 + (1 + name) + 1 + 1000 bytes.
    const QByteArray data(1000, 'd');
    const QByteArray block = sharelink::FatSaveFileBlock(true, "\\M0001.ZLM", data);
    EXPECT_EQ(block.size(), 1 + 1 + 9 + 1 + 1000);
    const auto f = sharelink::ReadFatSaveFile(block);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->closeAfter);
    EXPECT_EQ(f->path, "\\M0001.ZLM");
    EXPECT_EQ(f->data, data);
    // A file of no bytes, and blocks that are refused.
    const auto empty = sharelink::ReadFatSaveFile(sharelink::FatSaveFileBlock(false, "\\E.ZLM", {}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->data.isEmpty());
    EXPECT_FALSE(sharelink::ReadFatSaveFile(QByteArray("\1\\NO-NUL")));
    EXPECT_FALSE(sharelink::ReadFatSaveFile(QByteArray()));
    EXPECT_EQ(sharelink::ShareMappingName(sharelink::fat::FatSaveFiles, 1234, 5678),
              "TAVORIX_FATDRIVER_SHARE_FatSaveFiles12345678");
}

TEST(Zel40Fat, TheWaitForTheReceiversAnswer)
{
    using S = TFatAnswerWatch::TStep;
    TFatAnswerWatch w(1000);
    EXPECT_EQ(w.Look(5000, false), S::Wait);   // nothing handed over
    // Not delivered: sent again at every look, until the bound passes.
    w.Start(1000);
    EXPECT_EQ(w.Look(1250, false), S::Send);
    EXPECT_EQ(w.Look(1999, false), S::Send);
    EXPECT_EQ(w.Look(2000, false), S::GiveUp);
    // Delivered late: the answer has its whole time from the delivery on.
    w.Start(1000);
    w.Delivered(1900);
    EXPECT_EQ(w.Look(2899, false), S::Wait);
    EXPECT_EQ(w.Look(2900, false), S::GiveUp);
    // While the receiver asks its user, its time starts over at every look.
    w.Start(0);
    w.Delivered(0);
    EXPECT_EQ(w.Look(900, true), S::Wait);
    EXPECT_EQ(w.Look(5000, true), S::Wait);
    EXPECT_EQ(w.Look(5999, false), S::Wait);
    EXPECT_EQ(w.Look(6000, false), S::GiveUp);
    // The answer came: nothing more.
    w.Stop();
    EXPECT_FALSE(w.Active());
    EXPECT_EQ(w.Look(99999, false), S::Wait);
}
