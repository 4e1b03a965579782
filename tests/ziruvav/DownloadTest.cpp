// The memory download without windows: the request frames byte for byte, the replies
// checked against their real length, the history blocks, re-sending after silence, the
// RTM-6x conversion, the cells of a reply, the list texts and the range editor.
#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "DataFixtures.h"
#include "TavBusFun.h"
#include "ZiruvavBlock.h"
#include "ZiruvavDefs.h"
#include "ZiruvavDownload.h"
#include "ZiruvavGetMemoData.h"

using namespace ziruvav;

namespace {

QString Hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

QByteArray Reply(uint8_t code, const QByteArray& data, uint8_t device = 2)
{
    return meterlink::MakeFrameA(code, device, data);
}
QByteArray Le16(int v) { return QByteArray() + char(v & 0xFF) + char((v >> 8) & 0xFF); }
QByteArray Le32(int v) { return Le16(v & 0xFFFF) + Le16((v >> 16) & 0xFFFF); }

struct FakeHost : TDownloadHost {
    int row = MeterTypeZel20;
    uint32_t now = 1000;
    QStringList sent;
    int MeterRow() override { return row; }
    void SendFrameToMeter(const QByteArray& f) override { sent << Hex(f); }
    uint32_t Now() override { return now; }
    int Language() override { return 1; }
};

struct FakeWindow : TDownloadWindow {
    TDownloads* d = nullptr;
    int measReceived = 0, histReceived = 0;
    std::vector<QByteArray> filedHistories;
    QStringList results, notices;
    int progress = -1, hidden = 0;
    QString remaining;
    bool marks[2] = {true, true};
    bool download = true, closeAfter = false, closed = false;
    void MeasurementsReceived() override { ++measReceived; }
    void HistoryReceived() override
    {
        ++histReceived;
        if (!d->Hist.Browse) {
            filedHistories.push_back(*d->Hist.Buffer);
            ++d->Hist.Filed;
        }
        if (d->Hist.CurrentHist == d->Hist.LastHist)
            d->ShowHistoriesDownloaded();
    }
    void SetProgress(int p) override { progress = p; }
    void SetRemainingTime(const QString& t) override { remaining = t; }
    void HideProgress() override { ++hidden; }
    void UpdateButtons() override {}
    void EnableCurrentCell(bool) override {}
    void HoldTimer(bool) override {}
    bool Mark(int k) const override { return marks[k]; }
    void ClearMark(int k) override { marks[k] = false; }
    bool DownloadFlag() const override { return download; }
    bool CloseWhenCompleted() const override { return closeAfter; }
    void CloseSoon() override { closed = true; }
    void ShowResult(const QString& t) override { results << t; }
    void ShowNotice(const QString& t) override { notices << t; }
};

struct Download : ::testing::Test {
    fixture::Language english{1};
    FakeHost host;
    FakeWindow window;
    TDownloads d{host};
    void SetUp() override
    {
        window.d = &d;
        d.SetWindow(&window);
    }
    QString Last() const { return host.sent.isEmpty() ? QString() : host.sent.back(); }
    void Identify(uint8_t device = 2) { d.HandleDownloadReply(Reply(0x81, QByteArray("ZEL-20\0V\0", 9), device)); }
};

// A frame handed on in a heap block of exactly its size, as the meter link copies it out
// of its section, so that a read past its end is seen by the address sanitizer.
void Exact(TDownloads& d, const QByteArray& frame)
{
    const auto block = std::make_unique<char[]>(size_t(frame.size()));
    std::memcpy(block.get(), frame.constData(), size_t(frame.size()));
    d.HandleDownloadReply(QByteArray::fromRawData(block.get(), frame.size()));
}

// A ZEL-20 history header: the interval, the record count, one parameter (record size 3).
QByteArray Zel20Header(int interval, int count, int recordSize = 3)
{
    QByteArray h = fixture::Hist(0, {1}, 0, interval).left(30);
    auto* p = reinterpret_cast<uint8_t*>(h.data());
    PutI32(p + hist::RecordCount, count);
    PutU16(p + hist::RecordSize, uint16_t(recordSize));
    return h;
}

} // namespace

TEST_F(Download, MeasurementRequestsFollowTheRunsOfWantedCells)
{
    // Cells 3, 4, 5 and 7: identified first, then 3 cells from cell 2, then 1 from cell 6.
    for (int c : {2, 3, 4, 6})
        d.Meas.Cells[size_t(c)] = 1;
    d.RequestMeasures();
    EXPECT_EQ(Last(), "68 06 00 01 00 16");
    Identify();
    EXPECT_EQ(Last(), "68 09 00 04 00 03 02 00 16");
    EXPECT_EQ(d.Meas.LastCell, 6);
    const QByteArray cell = fixture::Meas(3);
    d.HandleDownloadReply(Reply(0x84, QByteArray(1, 3) + Le16(2) + cell + QByteArray(1, 1) + cell));
    EXPECT_EQ(window.measReceived, 1);
    EXPECT_EQ(Last(), "68 09 00 04 00 01 06 00 16");
}

TEST_F(Download, BrowseAsksForEveryCellWithoutIdentification)
{
    struct Case {
        int row;
        const char* frame;
    } cases[] = {{MeterTypeZel20, "68 09 00 04 00 63 00 00 16"}, {MeterTypeRtm6x, "68 0B 00 08 00 00 01 00 63 00 16"}};
    for (const Case& c : cases) {
        host.row = c.row;
        d.Meas = TNeedMeas();
        d.Meas.Cells.fill(1);
        d.Meas.Browse = true;
        d.RequestMeasures();
        EXPECT_EQ(Last(), c.frame);
    }
    // The history frames of both meters.
    EXPECT_EQ(Hex(HistoryHeaderRequest(MeterTypeZel20, 4)), "68 07 00 05 00 04 16");
    EXPECT_EQ(Hex(HistoryHeaderRequest(MeterTypeRtm6x, 4)), "68 07 00 0A 00 05 16");
    EXPECT_EQ(Hex(HistoryRecordsRequest(MeterTypeZel20, 1, 255, 90)), "68 0C 00 06 00 01 5A FF 00 00 00 16");
    EXPECT_EQ(Hex(HistoryRecordsRequest(MeterTypeRtm6x, 1, 255, 136)), "68 0D 00 0B 00 02 FF 00 00 00 88 00 16");
}

TEST_F(Download, AZel20HistoryArrivesInBlocksAndIsFiledWhole)
{
    d.Hist.Histories[0] = d.Hist.Histories[2] = 1;
    d.RequestHistories();
    Identify();
    EXPECT_EQ(Last(), "68 07 00 05 00 00 16");
    const QByteArray whole = fixture::Hist(0, {1}, 600, 0);
    d.HandleDownloadReply(Reply(0x85, QByteArray(1, 0) + whole.left(30)));
    EXPECT_EQ(d.Hist.RecordsInHistory, 600);
    int first = 0;
    for (int n : {255, 255, 90}) {
        ASSERT_EQ(Last(), Hex(HistoryRecordsRequest(MeterTypeZel20, 0, first, n)));
        d.HandleDownloadReply(Reply(0x86, QByteArray(1, 0) + char(n) + Le32(first) + whole.mid(30 + 3 * first, 3 * n)));
        first += n;
    }
    ASSERT_EQ(window.filedHistories.size(), 1u);
    EXPECT_EQ(window.filedHistories[0], whole);
    // The next wanted history follows; a header of 0 records or of record size 0 asks for
    // no records, files nothing, and the download ends after it.
    EXPECT_EQ(Last(), "68 07 00 05 00 02 16");
    d.HandleDownloadReply(Reply(0x85, QByteArray(1, 2) + Zel20Header(5, 36, 0)));
    EXPECT_FALSE(d.Hist.Active);
    EXPECT_EQ(window.filedHistories.size(), 1u);
    EXPECT_EQ(window.results, QStringList{"1 of 2 selected histories downloaded."});
}

TEST_F(Download, RecordRepliesAreCheckedAgainstTheirLength)
{
    d.Hist.Histories[0] = 1;
    d.RequestHistories();
    Identify();
    d.HandleDownloadReply(Reply(0x85, QByteArray(1, 0) + Zel20Header(5, 4)));
    const QString ask = Last();
    EXPECT_EQ(ask, "68 0C 00 06 00 00 04 00 00 00 00 16");
    const QByteArray records(12, '\x01');
    const int sentBefore = int(host.sent.size());
    // Cut short, no records, another first record: ignored and asked for again at once.
    for (const QByteArray& bad : {Reply(0x86, QByteArray(1, 0) + char(4) + Le32(0) + records.left(11)),
                                  Reply(0x86, QByteArray(1, 0) + char(0) + Le32(0) + records),
                                  Reply(0x86, QByteArray(1, 0) + char(4) + Le32(2) + records),
                                  Reply(0x85, QByteArray(1, 0) + Zel20Header(5, 4).left(29))}) {
        d.HandleDownloadReply(bad);
        EXPECT_EQ(d.Hist.RecordsReceived, 0);
    }
    EXPECT_EQ(host.sent.size(), sentBefore + 4);
    EXPECT_EQ(Last(), ask);
    // A block of another history ends the download; nothing is filed.
    d.HandleDownloadReply(Reply(0x86, QByteArray(1, 1) + char(4) + Le32(0) + records));
    EXPECT_FALSE(d.Hist.Active);
    EXPECT_TRUE(window.filedHistories.empty());
}

TEST_F(Download, SilenceSendsTheRequestAgainAndRefusalsEndTheDownload)
{
    d.Meas.Cells[0] = 1;
    d.RequestMeasures();
    Identify();
    window.marks[1] = false;
    const int n = int(host.sent.size());
    host.now += ResendAfterMs;
    d.TimerTick();
    EXPECT_EQ(host.sent.size(), n);
    host.now += 1;
    d.TimerTick();
    ASSERT_EQ(host.sent.size(), n + 1);
    EXPECT_EQ(Last(), "68 09 00 04 00 01 00 00 16");
    // A refusal of another command changes nothing; of command 4 ends with the message.
    d.HandleDownloadReply(Reply(0x7F, QByteArray(1, 5)));
    EXPECT_TRUE(d.Meas.Active);
    window.closeAfter = true;
    d.HandleDownloadReply(Reply(0x7F, QByteArray(1, 4)));
    EXPECT_FALSE(d.Meas.Active);
    EXPECT_EQ(window.results, QStringList{"0 of 1 selected measures downloaded."});
    EXPECT_TRUE(window.closed);
}

TEST_F(Download, LostCommunicationEndsTheDownloadAfterTenReports)
{
    window.marks[0] = false;   // a history download only
    d.Hist.Histories[3] = 1;
    d.RequestHistories();
    const QString lost = PortStatusReason("COM9", 2, 1, false);
    for (int i = 0; i < MaxLostReports; ++i)
        d.LinkStatus(2, lost);
    EXPECT_TRUE(d.Hist.Active);
    d.LinkStatus(0, PortStatusReason("COM9", 0, 1, false));
    for (int i = 0; i <= MaxLostReports; ++i)
        d.LinkStatus(2, lost);
    EXPECT_FALSE(d.Hist.Active);
    // The result says why, in the viewer's words for the port's state.
    EXPECT_EQ(window.notices, QStringList{"0 of 1 selected histories downloaded.\r\nCOM9: Communication lost"});
    EXPECT_TRUE(window.results.isEmpty());
}

TEST_F(Download, APortThatTakesNoRequestsEndsTheDownloadWhenItsRequestMetSilence)
{
    // The last status when a request would go again after silence: a port closed, refused
    // or gone (its meter program drops what it is given) ends the download with that
    // status; in any other state the request goes again.
    struct Case {
        int code;
        const char* ends;   // the status text of the end, none: the request goes again
    } cases[] = {{-1, nullptr},           {0, nullptr}, {1, "Disconnected"}, {2, nullptr},   {3, nullptr},
                 {4, nullptr},            {5, nullptr}, {6, "Access denied"}, {7, "Busy"},   {8, "Port not found"},
                 {9, "Port USB error"}};
    window.marks[0] = false;
    for (const Case& c : cases) {
        window.notices.clear();
        window.marks[1] = true;
        d.Hist = TNeedHist();
        d.Hist.Histories.fill(1);
        d.Hist.Browse = true;
        d.RequestHistories();
        d.LinkStatus(c.code, PortStatusReason("ZEL-20 0034", c.code, 1, true));
        const qsizetype sent = host.sent.size();
        host.now += ResendAfterMs;
        d.TimerTick();
        EXPECT_TRUE(d.Hist.Active) << c.code << ": not silent long enough yet";
        host.now += 1;
        d.TimerTick();
        EXPECT_EQ(d.Hist.Active, !c.ends) << c.code;
        EXPECT_EQ(host.sent.size(), sent + (c.ends ? 0 : 1)) << c.code;
        const QStringList notice {"Browsing of histories in meter's memory stopped.\r\nZEL-20 0034: "
                                  + QString(c.ends)};
        EXPECT_EQ(window.notices, c.ends ? notice : QStringList {}) << c.code;
    }
    EXPECT_TRUE(window.results.isEmpty());
}

TEST_F(Download, AnEndTheLinkCutShortSaysWhy)
{
    // Ended with a reason: a download's count and then the reason, a browse's stop and
    // the reason (never "nothing saved"), each as a notice, not as the ordinary result;
    // the progress goes; a transfer the window did not start itself tells nothing.
    const QString why = LinkEndReason(TLinkEnd::ProgramEnded, 1, "ZEL_Meter");
    EXPECT_EQ(why, "Meter program ZEL_Meter has ended.");
    for (int h : {2, 3, 5, 7, 9})
        d.Hist.Histories[size_t(h)] = 1;
    d.RequestHistories();
    Identify();
    d.Hist.Filed = 2;
    d.Meas.Cells.fill(1);
    d.Meas.Browse = true;
    d.RequestMeasures();
    d.EndAllDownloads(why);
    EXPECT_FALSE(d.Running());
    EXPECT_EQ(window.notices, (QStringList{"Browsing of measures in meter's memory stopped.\r\n" + why,
                                           "2 of 5 selected histories downloaded.\r\n" + why}));
    EXPECT_TRUE(window.results.isEmpty());
    EXPECT_GT(window.hidden, 0);
    window.notices.clear();
    d.Hist.Histories[0] = 1;
    d.RequestHistories();
    d.EndAllDownloads(why);
    EXPECT_TRUE(window.notices.isEmpty());
    // The other reasons, in both languages.
    EXPECT_EQ(DownloadResultText(1, 0, false, 0, 5, 0, LinkEndReason(TLinkEnd::NoMeter, 0, {})),
              QString::fromUtf8("Pobrano 0 z 5 wybranych historii.\r\nDołączony miernik: żaden"));
    EXPECT_EQ(LinkEndReason(TLinkEnd::ProgramLost, 0, "RTM6x"),
              QString::fromUtf8("Utracono połączenie z programem miernika RTM6x."));
    EXPECT_EQ(LinkEndReason(TLinkEnd::ProgramClosed, 1, "RTM6x"), "Meter program RTM6x closed by the user.");
    EXPECT_EQ(LinkEndReason(TLinkEnd::MeterChanged, 1, "ZEL-20 0035"), "Connected meter has changed: ZEL-20 0035");
    EXPECT_EQ(PortStatusReason("COM9", 6, 0, false), QString::fromUtf8("COM9: Odmowa dostępu"));
}

TEST_F(Download, TheRtm6xIdentificationDisplayAndBlockLimit)
{
    // The firmware text before the serial number and year.
    const QByteArray ident = Reply(0x81, QByteArray("\0\0\0RTM-61\0line\0" "1.9.0021\0\x2A\x00\xD9\x07", 28), 7);
    EXPECT_EQ(IdentificationVersion(ident), "1.9.0021");
    EXPECT_EQ(IdentificationVersion(Reply(0x81, QByteArray(1, 0))), "");
    // A ZEL-20 display of screen 9 names the current cell.
    QByteArray display(40, '\0');
    display[1] = 9;
    display[3] = 12;
    d.HandleDownloadReply(Reply(0x83, display));
    EXPECT_TRUE(d.CurrentCell.Known);
    EXPECT_EQ(d.CurrentCell.Cell, 12);

    host.row = MeterTypeRtm6x;
    d.Hist.Histories[0] = 1;
    d.RequestHistories();
    d.HandleDownloadReply(ident);
    EXPECT_EQ(d.Hist.Version, "1.9.0021");
    QByteArray header(RtmHistoryHeaderSize, '\0');
    header[10] = 1;
    header[11] = 4;
    PutU16(reinterpret_cast<uint8_t*>(header.data()) + 15, 30);
    PutI32(reinterpret_cast<uint8_t*>(header.data()) + 24, 500);
    d.HandleDownloadReply(Reply(0x8A, QByteArray(3, 0) + char(1) + header, 7));
    EXPECT_EQ(Last(), Hex(HistoryRecordsRequest(MeterTypeRtm6x, 0, 0, (4096 - 15) / 30)));
}

TEST_F(Download, RepliesTooShortForTheirFieldsAreIgnored)
{
    // Each reply ends before a field it must hold; with a download waiting for it or none
    // running, it is passed over: nothing read past its end, nothing ended, nothing filed.
    struct Case {
        int row;
        const char* frame;
    } cases[] = {
        {MeterTypeRtm6x, "68 06 00 8A 07 16"},             // history header: not even its status byte
        {MeterTypeRtm6x, "68 08 00 8A 07 00 00 16"},       // status, no history byte
        {MeterTypeRtm6x, "68 0A 00 8A 07 00 00 00 01 16"}, // history, no header
        {MeterTypeRtm6x, "68 08 00 8B 07 00 00 16"},       // records: no history byte
        {MeterTypeRtm6x, "68 0F 00 8B 07 00 00 01 00 00 00 00 01 00 16"},
        {MeterTypeRtm6x, "68 0D 00 88 07 00 00 00 01 00 01 00 16"},
        {MeterTypeRtm6x, "68 08 00 7F 07 00 00 16"},
        {MeterTypeZel20, "68 06 00 85 02 16"},
        {MeterTypeZel20, "68 07 00 86 02 00 16"},
        {MeterTypeZel20, "68 0C 00 86 02 00 01 00 00 00 00 16"},
        {MeterTypeZel20, "68 08 00 84 02 01 00 16"},
        {MeterTypeZel20, "68 06 00 83 02 16"},
        {MeterTypeZel20, "68 06 00 7F 02 16"},
        {MeterTypeZel20, "68 07 00 81 02 00 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const QByteArray frame = QByteArray::fromHex(QByteArray(c.frame).replace(' ', ""));
        host.row = c.row;
        d.Meas = TNeedMeas();
        d.Hist = TNeedHist();
        Exact(d, frame);   // nothing running
        d.Hist.Histories[0] = 1;
        d.Hist.Browse = true;
        d.RequestHistories();
        d.Meas.Cells[0] = 1;
        d.Meas.Browse = true;
        d.RequestMeasures();
        Exact(d, frame);
        EXPECT_TRUE(d.Hist.Active);
        EXPECT_TRUE(d.Meas.Active);
        EXPECT_EQ(window.histReceived + window.measReceived, 0);
    }
    // A history's block is taken only with its history, count and first record.
    host.row = MeterTypeZel20;
    d.Hist = TNeedHist();
    d.Hist.Histories[0] = 1;
    d.RequestHistories();
    Identify();
    d.HandleDownloadReply(Reply(0x85, QByteArray(1, 0) + Zel20Header(5, 1)));
    Exact(d, Reply(0x86, QByteArray(1, 0) + char(1) + Le32(0) + QByteArray(3, 1)));
    EXPECT_EQ(window.filedHistories.size(), 1u);
}

TEST_F(Download, TheRemainingTimeSaturatesForAHugeHistory)
{
    struct {
        double in;
        int out;
    } rounding[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {1e12, INT_MAX}, {-1e12, INT_MIN},
                    {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), INT_MAX}};
    for (auto c : rounding)
        EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
    // A ZEL-20 header claiming 2147483647 records: the estimate after the first block of
    // 255 (1 s) passes INT_MAX ms and stops there.
    d.Hist.Histories[0] = 1;
    d.RequestHistories();
    Identify();
    d.HandleDownloadReply(Reply(0x85, QByteArray(1, 0) + Zel20Header(5, INT_MAX)));
    host.now += 1000;
    d.HandleDownloadReply(Reply(0x86, QByteArray(1, 0) + char(255) + Le32(0) + QByteArray(3 * 255, 1)));
    EXPECT_EQ(d.Hist.RecordsReceived, 255);
    EXPECT_EQ(window.remaining, "35791min 22s");
    EXPECT_EQ(window.progress, 0);
    EXPECT_EQ(RemainingSeconds(4294966296u, 1000u, 10, 20), 2);   // across the tick count's wrap
}

TEST_F(Download, ABlockThatComesTwiceFilesItsHistoryOnce)
{
    // Its request went out twice (re-sent by the meter program and by the viewer on a lost
    // link): the second answer comes after the history was filed and the next header asked.
    for (int row : {MeterTypeZel20, MeterTypeRtm6x}) {
        SCOPED_TRACE(row);
        host.row = row;
        window.filedHistories.clear();
        window.results.clear();
        window.marks[1] = true;
        d.Hist = TNeedHist();
        d.Hist.Histories[0] = d.Hist.Histories[1] = 1;
        d.RequestHistories();
        Identify(row == MeterTypeRtm6x ? 7 : 2);
        QByteArray header, block;
        for (int h = 0; h < 2; ++h) {
            if (row == MeterTypeZel20) {
                header = Reply(0x85, QByteArray(1, char(h)) + Zel20Header(5, 2));
                block = Reply(0x86, QByteArray(1, char(h)) + char(2) + Le32(0) + QByteArray(6, 1));
            } else {
                QByteArray rh(RtmHistoryHeaderSize, '\0');
                rh[10] = 1;
                rh[11] = 4;
                PutU16(reinterpret_cast<uint8_t*>(rh.data()) + 15, 3);
                PutI32(reinterpret_cast<uint8_t*>(rh.data()) + 24, 2);
                header = Reply(0x8A, QByteArray(3, 0) + char(h + 1) + rh, 7);
                block = Reply(0x8B, QByteArray(2, 0) + char(h + 1) + Le32(0) + Le16(2) + QByteArray(6, 1), 7);
            }
            d.HandleDownloadReply(header);
            d.HandleDownloadReply(block);
            d.HandleDownloadReply(block);
        }
        EXPECT_EQ(window.filedHistories.size(), 2u);
        EXPECT_EQ(window.results, QStringList{"2 of 2 selected histories downloaded."});
    }
}

TEST(RtmConversion, LevelsAndMeasurementCells)
{
    struct {
        int16_t in, out;
    } levels[] = {{9405, 941}, {9404, 940}, {-15, -2}, {-14, -1}, {32767, 32767}, {-32768, -32768},
                  {32765, 3276}, {32762, 3276}, {-32763, -3276}};
    for (auto c : levels)
        EXPECT_EQ(RtmLevelToTenths(c.in), c.out) << c.in;

    // Weighting C, time weighting Slow.
    QByteArray cell(RtmCellSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(cell.data());
    p[5] = 1;
    p[6] = 1;
    const struct {
        int at;
        int16_t v;
    } values[] = {{1, 7000}, {3, 8000}, {11, 9400}, {13, -15}, {15, 6000}, {17, 6100}, {19, 5900},
                  {23, 9000}, {25, 9100}, {27, 6200}, {29, 7300}, {44, 6300}};
    for (auto v : values)
        PutI16(p + v.at, v.v);
    p[31] = 1;
    PutU32(p + 33, 3725);
    p[37] = 5; p[38] = 6; p[39] = 7; p[40] = 8; p[41] = 9;
    PutU16(p + 42, 2009);
    const auto m = ConvertMeasurement(p, cell.size(), "1.9.0021");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->Block.size(), 78);
    const auto* b = reinterpret_cast<const uint8_t*>(m->Block.constData());
    EXPECT_EQ(b[1], 5);
    EXPECT_EQ(GetU16(b + 6), 2009);
    EXPECT_EQ(b[10], 2);
    EXPECT_EQ(b[18] * 10000 + b[19] * 100 + b[20], 50201);   // 1 h 2 min 5 s
    EXPECT_EQ(b[21], 1);
    for (auto [at, v] : std::vector<std::pair<int, int16_t>>{
             {58, 600}, {60, 590}, {62, 610}, {70, 620}, {50, 620}, {72, 630}, {48, 730}, {74, 900}, {76, 910}, {22, -32768}})
        EXPECT_EQ(GetI16(b + at), v) << at;
    EXPECT_EQ(m->Nominal, 9400);
    EXPECT_EQ(m->Limits[0], 7000);
    EXPECT_EQ(m->Limits[6], 8000);
    EXPECT_EQ(m->Limits[1], -32768);
    // Older firmware has no 1-second Leq; an empty cell gives one byte; a short cell none.
    const auto older = ConvertMeasurement(p, cell.size(), "1.9.0020");
    EXPECT_EQ(GetI16(reinterpret_cast<const uint8_t*>(older->Block.constData()) + 72), -32768);
    const uint8_t empty = 1;
    EXPECT_EQ(ConvertMeasurement(&empty, 1, "")->Block, QByteArray(1, char(255)));
    EXPECT_FALSE(ConvertMeasurement(p, RtmCellSize - 1, ""));

    fixture::Language polish{0};
    EXPECT_TRUE(CalibrationComment(9400, -15, 0).contains(QLocale().toString(94.0, 'f', 2) + " dB"));
}

TEST(RtmConversion, Histories)
{
    const auto header = [](uint8_t code, std::vector<uint8_t> params, int recordSize, int n) {
        QByteArray h(RtmHistoryHeaderSize, '\0');
        auto* p = reinterpret_cast<uint8_t*>(h.data());
        p[10] = code;
        for (size_t i = 0; i < params.size(); ++i)
            p[11 + i] = params[i];
        PutU16(p + 15, uint16_t(recordSize));
        p[19] = 10;
        p[20] = 1;
        p[21] = 1;
        PutU16(p + 22, 2009);
        PutI32(p + 24, n);
        return h;
    };
    // Interval code 0, N = 60 seconds: 600 records in tenths, 00:01:00 long; the meter's
    // records each hold the ten samples of one second.
    const QByteArray h0 = header(0, {4, 1}, 50, 60);
    EXPECT_EQ(RtmHistoryMeterRecords(reinterpret_cast<const uint8_t*>(h0.constData())), 60);
    QByteArray samples;
    for (int k = 0; k < 600; ++k)
        samples += char(k == 3 ? 1 : 0) + Le16(5000 + k) + Le16(6000 + k);
    const auto full = ConvertHistory(h0 + samples, false);
    ASSERT_TRUE(full);
    const auto* b = reinterpret_cast<const uint8_t*>(full->Block.constData());
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[6] + 100 * b[7] + 10000 * b[8], 100);   // 0 s, 1 min, 0 h
    EXPECT_EQ(b[11], 8);
    EXPECT_EQ(b[12], 2);
    EXPECT_EQ(HistoryRecordSize(b), 5);
    EXPECT_EQ(HistoryRecordCount(b), 600);
    ASSERT_EQ(full->Block.size(), 30 + 600 * 5);
    EXPECT_EQ(b[30 + 3 * 5], 1);
    EXPECT_EQ(GetI16(b + 30 + 599 * 5 + 1), RtmLevelToTenths(5599));
    EXPECT_EQ(GetI16(b + 30 + 599 * 5 + 3), RtmLevelToTenths(6599));
    // What arrived bounds the block.
    const auto cut = ConvertHistory(h0 + samples.left(50 * 7 + 12), false);
    EXPECT_EQ(HistoryRecordCount(reinterpret_cast<const uint8_t*>(cut->Block.constData())), 72);
    // An unknown code keeps its place: the known levels are read where they stand.
    const QByteArray h5 = header(1, {4, 9, 1}, 7, 2);
    const QByteArray r = QByteArray(1, 0) + Le16(1000) + Le16(2000) + Le16(3000);
    const auto skipped = ConvertHistory(h5 + r + r, false);
    ASSERT_TRUE(skipped);
    const auto* s = reinterpret_cast<const uint8_t*>(skipped->Block.constData());
    EXPECT_EQ(HistoryParameterCount(s), 2);
    EXPECT_EQ(GetI16(s + 31), 100);
    EXPECT_EQ(GetI16(s + 33), 300);
    EXPECT_EQ(CheckBlockCode(s, skipped->Block.size(), KindHistory), BlockOk);
    // Interval code 7: nothing.
    EXPECT_FALSE(ConvertHistory(header(7, {4}, 3, 1), true));
}

TEST(ReplyCells, CellsOfAReply)
{
    const QByteArray data = fixture::Meas(1) + QByteArray(1, 1) + fixture::Meas(3);
    EXPECT_EQ(data.size(), 90 + 1 + 34);
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    TReplyCells r = CutReplyCells(p, data.size(), 0, 3, false);
    ASSERT_EQ(r.Cells.size(), 3u);
    EXPECT_FALSE(r.Stopped);
    EXPECT_TRUE(r.Cells[1].Empty);
    EXPECT_EQ(r.Cells[2].Offset, 91);
    // Cut in the middle of the last record; a record of an unknown type stops at once.
    r = CutReplyCells(p, data.size() - 1, 0, 3, false);
    EXPECT_EQ(r.Cells.size(), 2u);
    EXPECT_TRUE(r.Stopped);
    QByteArray odd = data;
    odd[91 + meas::Type] = 7;
    r = CutReplyCells(reinterpret_cast<const uint8_t*>(odd.constData()), odd.size(), 0, 3, false);
    EXPECT_EQ(r.Cells.size(), 2u);
    EXPECT_TRUE(r.Stopped);

    fixture::Language english{1};
    SetStartTimeSeparators('-', ':');
    EXPECT_EQ(MeasurementListText(0, p, 1), "01.  03-02-2024  10:05:07  1/1 octave analyzer");
    QByteArray h = Zel20Header(5, 36);
    h[hist::Hour] = 10;
    EXPECT_EQ(HistoryListText(2, reinterpret_cast<const uint8_t*>(h.constData()), 1),
              QString::fromUtf8("03.  03-02-2024  10:00:00 ÷ 10:03:00  sound level meter mode"));
    h = Zel20Header(0, 600);
    h[hist::Hour] = 10;
    EXPECT_TRUE(HistoryListText(0, reinterpret_cast<const uint8_t*>(h.constData()), 1).contains(QString::fromUtf8("10:00:00 ÷ 10:01:00")));
    EXPECT_EQ(EntryNumber("07.  x"), 7);
}

TEST(CellRanges, TextsAndWantedItems)
{
    EXPECT_EQ(FilterCellText("a1,,-2", false), "1,2");
    EXPECT_EQ(FilterCellText("3,7-", true), "3,7");
    EXPECT_EQ(FilterCellText("3,7-", false), "3,7-");
    struct Case {
        const char* text;
        const char* result;
        bool corrected;
        std::vector<int> wanted;
    } cases[] = {
        {"3,7,10-15,20", "3,7,10-15,20", false, {3, 7, 10, 11, 12, 13, 14, 15, 20}},
        {"0,5", "1,5", true, {1, 5}},
        {"150", "99", true, {99}},
        {"12345678901", "99", true, {99}},
        {"15-10", "", true, {}},
        {"7-7", "7", false, {7}},
        {"95-120", "95-99", true, {95, 96, 97, 98, 99}},
    };
    for (const Case& c : cases) {
        const TCellRanges r = ParseCellRanges(c.text);
        EXPECT_EQ(r.Text, c.result) << c.text;
        EXPECT_EQ(r.Corrected, c.corrected) << c.text;
        std::vector<int> wanted;
        for (int i = 0; i < 99; ++i)
            if (r.Wanted[size_t(i)])
                wanted.push_back(i + 1);
        EXPECT_EQ(wanted, c.wanted) << c.text;
    }
}
