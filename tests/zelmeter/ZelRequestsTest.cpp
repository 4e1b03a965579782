// The ZEL-20 request frames, the reply handling and the retry scheduler.
#include <gtest/gtest.h>

#include "ZelRequests.h"

#include <cstring>
#include <vector>

using namespace zelmeter;

namespace {

// Blanks only make the expected bytes readable and are dropped before decoding, so "68 06" and
// "6806" give the same two bytes.
QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// A reply frame with the given command and data bytes.
std::vector<uint8_t> Reply(uint8_t command, const QByteArray& data)
{
    // Replies are built by the same frame maker as requests, so both directions share one layout:
    // 0x68, the whole frame's length in two bytes (low byte first), the command at offset 3, 0x02,
    // the data from offset 5, and 0x16 at the end. The overhead is 6 bytes, so one data byte makes
    // a frame of 7.
    const QByteArray f = MakeZel20Frame(command, data);
    return std::vector<uint8_t>(f.begin(), f.end());
}

// Builds the data part of an identification reply, each line closed by a NUL. Every entry is read
// as a C string, so a line cannot hold a NUL itself, and an empty entry adds just its terminator.
QByteArray Lines(std::initializer_list<const char*> lines)
{
    QByteArray d;
    for (const char* l : lines) {
        d.append(l);
        d.append('\0');
    }
    return d;
}

// Stands in for the serial link: what the requests object writes is collected in frames, and its
// waits return at once. The writer captures this, so a Recorder must stay where it was built; a
// copy would go on writing into the first one's frames. frames is declared before r so that it
// outlives it.
struct Recorder {
    std::vector<QByteArray> frames;
    TZel20Requests r;
    Recorder()
    {
        r.SetWriter([this](const QByteArray& f) { frames.push_back(f); });
        r.SetSleeper([](int) {});
    }
    // Reads the command at offset 3 of the newest frame, or 0 when nothing was written. It does
    // not show whether the latest call sent anything, only what was sent last.
    uint8_t LastCommand() const { return frames.empty() ? 0 : uint8_t(frames.back()[3]); }
};

} // namespace

TEST(ZelRequests, FramesOnTheWire)
{
    EXPECT_EQ(MakeIdentifyFrame(), Hex("68 06 00 01 02 16"));
    EXPECT_EQ(MakeKeyFrame(10), Hex("68 07 00 02 02 0A 16"));
    // 130 lies above the range of a signed char and must still go out as the single byte 0x82.
    EXPECT_EQ(MakeKeyFrame(130), Hex("68 07 00 02 02 82 16"));
    EXPECT_EQ(MakeDisplayRequestFrame(), Hex("68 06 00 03 02 16"));
    EXPECT_EQ(MakeSlaveFlagFrame(0), Hex("68 07 00 0F 02 00 16"));
    EXPECT_EQ(MakeBareFrame(0x62), Hex("68 06 00 62 02 16"));
    EXPECT_EQ(MakeSerialNumberRequestFrame(), Hex("68 06 00 64 02 16"));

    const QByteArray cfg = MakeConfigurationReadFrame();
    // 5 header bytes, 15 guard bytes and the end byte make 21, which is the 0x15 in the length
    // field.
    ASSERT_EQ(cfg.size(), 21);
    EXPECT_EQ(cfg.left(5), Hex("68 15 00 70 02"));
    EXPECT_EQ(cfg.mid(5, 15), QByteArray(kConfigGuard, 15));
    EXPECT_EQ(cfg[20], char(0x16));
    EXPECT_EQ(MakeConfigurationWriteFirstFrame().left(5), Hex("68 15 00 71 02"));
    const QByteArray cfg2 = MakeConfigurationWriteSecondFrame(0xA5);
    // One byte longer than the first write frame: the value sits at offset 20, behind the guard,
    // and the end byte moves to 21.
    ASSERT_EQ(cfg2.size(), 22);
    EXPECT_EQ(cfg2.left(5), Hex("68 16 00 72 02"));
    // The cast is needed where char is signed: 0xA5 would otherwise be compared as -91.
    EXPECT_EQ(uint8_t(cfg2[20]), 0xA5);

    const QByteArray flash = MakeFlashTestFrame();
    ASSERT_EQ(flash.size(), 14);
    EXPECT_EQ(flash.left(5), Hex("68 0E 00 63 02"));
    EXPECT_EQ(flash.mid(5, 8), QByteArray(kServiceGuard, 8));

    const QByteArray sn = MakeSerialNumberWriteFrame(QStringLiteral("123/4567"));
    // 5 header bytes, 8 bytes up to offset 12, the 8 characters with their NUL, and the end byte:
    // 23, or 0x17. The 9 passed to QByteArray below takes in the literal's own terminator, so the
    // NUL is checked too.
    ASSERT_EQ(sn.size(), 15 + 8);
    EXPECT_EQ(sn.left(5), Hex("68 17 00 65 02"));
    EXPECT_EQ(sn.mid(13, 9), QByteArray("123/4567", 9));

    const QByteArray bat = MakeBatteryCalibrationFrame(0.5f, -1.25f);
    // Same command as the bare 0x62 frame above, here with data: 5 + 8 + 4 + 4 + 1 = 22. The
    // gain-side float starts at offset 13 and the second at 17.
    ASSERT_EQ(bat.size(), 22);
    EXPECT_EQ(bat.left(5), Hex("68 16 00 62 02"));
    float g, o;
    // Copied out with memcpy because offset 13 gives no float alignment. Both values are exact in
    // binary, so comparing with == is sound.
    std::memcpy(&g, bat.constData() + 13, 4);
    std::memcpy(&o, bat.constData() + 17, 4);
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(o, -1.25f);
}

TEST(ZelRequests, SerialNumberLines)
{
    // Each refused line breaks the pattern of three digits, a slash and four digits in one way:
    // slash misplaced, wrong separator, a digit too many, a digit too few, a letter.
    struct { const char* line; bool ok; } cases[] = {
        {"123/4567", true}, {"1234/567", false}, {"123-4567", false}, {"123/45678", false},
        {"12/34567", false}, {"123/45a7", false},
    };
    for (const auto& c : cases) {
        // The preset shows that a refused line leaves the output as it was, so callers may pass a
        // field that already holds a good number.
        QString out = QStringLiteral("kept");
        EXPECT_EQ(IsSerialNumberLine(QString::fromLatin1(c.line), out), c.ok) << c.line;
        EXPECT_EQ(out, c.ok ? QString::fromLatin1(c.line) : QStringLiteral("kept"));
    }
}

TEST(ZelRequests, FirmwareLines)
{
    // The number is formed from the digits with the dots left out: 2.20.019 gives 220019, while
    // the shorter 2.20 gives only 220. A leading V in either case and a dotted number are needed,
    // and text after the number refuses the line.
    struct { const char* line; bool ok; int number; } cases[] = {
        {"Ver. 2.20.019", true, 220019}, {"  v2.20\t", true, 220}, {"VER 2.20.018", true, 220018},
        {"Ver. 2.20.019 beta", false, -1}, {"V220019", false, -1}, {"2.20.019", false, -1},
        {"Ver.", false, -1}, {"", false, -1},
    };
    for (const auto& c : cases) {
        QString line = QStringLiteral("old");
        int n = -1;
        EXPECT_EQ(ParseFirmwareLine(QString::fromLatin1(c.line), line, n), c.ok) << c.line;
        EXPECT_EQ(n, c.number) << c.line;
        // The line is stored as received, outer blanks and tab included, although these are
        // ignored when matching.
        EXPECT_EQ(line, c.ok ? QString::fromLatin1(c.line) : QStringLiteral("old"));
    }
    // Digits too many for a number: the line is taken, the number kept.
    QString line;
    int n = 7;
    EXPECT_TRUE(ParseFirmwareLine(QStringLiteral("V1.2345678901234"), line, n));
    EXPECT_EQ(n, 7);
}

TEST(ZelRequests, IdentificationReplyNewAndOldFirmware)
{
    Recorder rec;
    TZel20Requests& r = rec.r;
    // Raised by hand so that the two firmware versions can be told apart: 220019 leaves the serial
    // number request pending, 220018 drops it.
    r.Records[rqSerialNumber].Pending = true;
    auto f = Reply(replyIdentify, Lines({"ZEL-20", "Ver. 2.20.019", "123/4567"}));
    auto res = r.HandleIdentification(f.data(), int(f.size()));
    EXPECT_EQ(r.Ident.serialNumber, QStringLiteral("123/4567"));
    EXPECT_TRUE(res.serialNumberSet);
    EXPECT_EQ(r.Ident.identText, QStringLiteral("ZEL-20\r\nVer. 2.20.019\r\n123/4567"));
    EXPECT_EQ(r.Ident.firmwareNumber, 220019);
    EXPECT_EQ(r.Ident.firmwareLine, QStringLiteral("Ver. 2.20.019"));
    EXPECT_TRUE(r.Records[rqSerialNumber].Pending);
    EXPECT_TRUE(r.Records[rqDisplay].Pending);
    EXPECT_FALSE(r.Records[rqIdentification].Pending);
    // The device info is the data part alone, without the 5 header bytes and the end byte.
    EXPECT_EQ(res.deviceInfo.size(), int(f.size()) - 6);
    EXPECT_TRUE(res.textNotEmpty);

    // One version lower, on the same object: the serial number line is no longer taken, and the
    // number stored from the first reply is emptied.
    f = Reply(replyIdentify, Lines({"ZEL-20", "Ver. 2.20.018", "123/4567"}));
    res = r.HandleIdentification(f.data(), int(f.size()));
    EXPECT_TRUE(r.Ident.serialNumber.isEmpty());
    EXPECT_FALSE(res.serialNumberSet);
    EXPECT_FALSE(r.Records[rqSerialNumber].Pending);

    // An empty line in the middle; a last line without its NUL ends before the end byte.
    QByteArray d = Lines({"A", "", "B"});
    d.append("tail");
    f = Reply(replyIdentify, d);
    r.HandleIdentification(f.data(), int(f.size()));
    EXPECT_EQ(r.Ident.identText, QStringLiteral("A\r\n\r\nB\r\ntail"));

    // Both distributor texts among the lines.
    f = Reply(replyIdentify, Lines({kDistributorText1, " ZEL-20", kDistributorText2}));
    r.HandleIdentification(f.data(), int(f.size()));
    EXPECT_TRUE(r.Ident.distributorEdition);
    // Blanks and tabs around a distributor text are trimmed, other control bytes are not.
    const QByteArray padded = QByteArray(" \t") + kDistributorText1 + "\t ";
    const QByteArray withCr = QByteArray(kDistributorText2) + "\r";
    f = Reply(replyIdentify, Lines({padded.constData(), kDistributorText2}));
    r.HandleIdentification(f.data(), int(f.size()));
    EXPECT_TRUE(r.Ident.distributorEdition);
    f = Reply(replyIdentify, Lines({kDistributorText1, withCr.constData()}));
    r.HandleIdentification(f.data(), int(f.size()));
    // The flag was true after the reply before, so each reply decides it anew, and one matching
    // text is not enough.
    EXPECT_FALSE(r.Ident.distributorEdition);
}

TEST(ZelRequests, DisplayReplyScreenNumberWithinTheFrame)
{
    Recorder rec;
    rec.r.Records[rqDisplay].Pending = true;
    auto f = Reply(replyDisplay, QByteArray(1, '\x05'));  // 7 bytes: offset 6 is the end byte
    rec.r.HandleDisplay(f.data(), int(f.size()));
    // -1 means no screen number is known. The end byte 0x16 must not be taken for screen 22.
    EXPECT_EQ(rec.r.Ident.lastScreen, -1);
    // A reply too short for a screen number still counts as the answer, so the request is not
    // repeated.
    EXPECT_FALSE(rec.r.Records[rqDisplay].Pending);
    // Two data bytes make 8 in all, and offset 6 now holds 02.
    f = Reply(replyDisplay, Hex("0502"));
    rec.r.HandleDisplay(f.data(), int(f.size()));
    EXPECT_EQ(rec.r.Ident.lastScreen, 2);
}

TEST(ZelRequests, SchedulerRetriesAndLoss)
{
    Recorder rec;
    TZel20Requests& r = rec.r;
    // No answer at all: five identification requests, then the configuration.
    for (int i = 0; i < 5; ++i) {
        r.CommunicationLost();
        EXPECT_EQ(rec.LastCommand(), cmdIdentify) << i;
    }
    EXPECT_FALSE(r.Records[rqIdentification].Pending);
    r.CommunicationLost();
    EXPECT_EQ(rec.LastCommand(), cmdConfigRead);

    // Tries counted outside the scheduler: pending with 5 tries at a loss keeps going.
    TZel20Requests& q = r;
    // Clears the state left by the first half, where identification was already given up.
    q.ResetAtStart();
    for (int i = 0; i < 5; ++i) q.RequestIdentification();
    // The five direct requests have used up the tries, yet the request is still unanswered. The
    // loss marks it RetryAfterLoss, and it stays ahead of the configuration until a reply arrives.
    q.CommunicationLost();
    EXPECT_TRUE(q.Records[rqIdentification].RetryAfterLoss);
    EXPECT_EQ(rec.LastCommand(), cmdIdentify);
    q.SendPendingRequest();
    EXPECT_EQ(rec.LastCommand(), cmdIdentify);
    auto f = Reply(replyIdentify, Lines({"ZEL-20"}));
    q.HandleIdentification(f.data(), int(f.size()));
    q.SendPendingRequest();
    EXPECT_EQ(rec.LastCommand(), cmdConfigRead);
}

TEST(ZelRequests, ConfigurationAndSlaveFlag)
{
    Recorder rec;
    TZel20Requests& r = rec.r;
    auto id = Reply(replyIdentify, Lines({"ZEL-20", "Ver. 2.20.019", "123/4567"}));
    r.HandleIdentification(id.data(), int(id.size()));

    // The first data byte carries the flags, with SLAVE as 0x20, and the second is the
    // configuration byte. With SLAVE set there is nothing to correct, so no slave flag request is
    // raised.
    auto cfg = Reply(replyConfig, Hex("20 5A"));  // SLAVE bit set
    r.HandleConfiguration(cfg.data(), int(cfg.size()), false);
    EXPECT_EQ(r.Ident.configByte, 0x5A);
    EXPECT_FALSE(r.Records[rqSlaveFlag].Pending);
    cfg = Reply(replyConfig, Hex("00 11"));
    r.HandleConfiguration(cfg.data(), int(cfg.size()), true);  // service window open
    EXPECT_FALSE(r.Records[rqSlaveFlag].Pending);
    // The same reply as before: only the closed service window lets it raise the request.
    r.HandleConfiguration(cfg.data(), int(cfg.size()), false);
    EXPECT_TRUE(r.Records[rqSlaveFlag].Pending);

    // A refusal (byte 5 not 0) leaves it pending; sent again until five tries.
    r.Records[rqDisplay].Pending = false;
    auto no = Reply(replySlaveFlag, Hex("01"));
    for (int i = 0; i < 5; ++i) {
        r.SendPendingRequest();
        EXPECT_EQ(rec.frames.back(), MakeSlaveFlagFrame(0));
        r.HandleSlaveFlag(no.data(), int(no.size()));
    }
    EXPECT_FALSE(r.Records[rqSlaveFlag].Pending);
    auto yes = Reply(replySlaveFlag, Hex("00"));
    // Raised again by hand, since the five refusals ended it. The acceptance must clear both the
    // request and its count of tries.
    r.Records[rqSlaveFlag].Pending = true;
    r.HandleSlaveFlag(yes.data(), int(yes.size()));
    EXPECT_FALSE(r.Records[rqSlaveFlag].Pending);
    EXPECT_EQ(r.Records[rqSlaveFlag].Tries, 0);

    // The configuration write: 0x71, then 0x72 with the value.
    rec.frames.clear();
    r.WriteConfiguration(7);
    ASSERT_EQ(rec.frames.size(), 2u);
    EXPECT_EQ(rec.frames[0], MakeConfigurationWriteFirstFrame());
    EXPECT_EQ(rec.frames[1], MakeConfigurationWriteSecondFrame(7));
}

TEST(ZelRequests, SerialNumberReplyIsBoundedByTheFrame)
{
    Recorder rec;
    // The text fills offsets 5 to 12 and 0x16 follows at 13, so the handler has to stop at the
    // frame's end instead of searching for a NUL.
    auto f = Reply(replySerialNumber, QByteArray("987/6543"));  // no NUL
    rec.r.Records[rqSerialNumber].Pending = true;
    rec.r.HandleSerialNumber(f.data(), int(f.size()));
    EXPECT_EQ(rec.r.Ident.serialNumber, QStringLiteral("987/6543"));
    EXPECT_FALSE(rec.r.Records[rqSerialNumber].Pending);
}
