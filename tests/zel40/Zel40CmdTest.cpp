// The ZEL-40 command set: request frames and the reply fields, read within the frame.
#include "Zel40TestHost.h"

#include <gtest/gtest.h>

using namespace zel40;
using namespace zel40test;

TEST(Zel40Requests, FramesOfTheRecord)
{
    TMeterData m;
    EXPECT_EQ(HexOf(MakeZelFrame(cmdPoll)), "68 06 00 02 1A 16");
    EXPECT_EQ(HexOf(MakeZelFrame(cmdSettings, SettingsReadData())), "68 09 00 06 1A 00 0C 00 16");
    EXPECT_EQ(HexOf(MakeZelFrame(cmdStartStop, QByteArray(1, '\2'))), "68 07 00 03 1A 02 16");
    EXPECT_EQ(HexOf(ServiceModeData(true)), QString("01 %1 %2").arg(kServiceGuard & 0xFF, 2, 16, QChar('0'))
                                                 .arg(kServiceGuard >> 8, 2, 16, QChar('0')).toUpper());
    EXPECT_EQ(ServiceModeData(false).mid(1), ServiceModeData(true).mid(1)); // the same guard both ways

    // Reads send the single byte 0; writes the set byte and the fields behind it.
    EXPECT_EQ(HexOf(ModeRequestData(m)), "00");
    m.ModeRequest = {true, true, 3};
    EXPECT_EQ(HexOf(ModeRequestData(m)), "01 03");
    m.ClockRequest = {true, 1, 30, 15, 10, 7, 3, 2008};
    EXPECT_EQ(HexOf(ClockRequestData(m)), "01 1E 0F 0A 07 03 D8 07");
    m.LanguageRequest = {true, true, 1};
    EXPECT_EQ(HexOf(LanguageRequestData(m)), "01 01");
    m.FunctionsRequest = {true, true, 0x0009};
    EXPECT_EQ(HexOf(FunctionsRequestData(m)), "01 09 00");
    m.SerialRequest = {true, true, 0xFFFF, 0xFFFF};
    EXPECT_EQ(HexOf(SerialRequestData(m)), "01 FF FF FF FF");
    m.CalRequest = {true, 1, 9400, -15, 2};
    EXPECT_EQ(HexOf(CalibrationRequestData(m)), "01 B8 24 F1 FF 02");
    m.CalRequest.Type = 3;
    EXPECT_EQ(HexOf(CalibrationRequestData(m)), "03");

    EXPECT_TRUE(ModeAllowed(0, 0));
    EXPECT_FALSE(ModeAllowed(0x0003, 1));
    EXPECT_TRUE(ModeAllowed(0x0004, 1));
    EXPECT_TRUE(ModeAllowed(0x0010, 3));
    EXPECT_FALSE(ModeAllowed(0xFFFF, 6));
}

TEST(Zel40Replies, ShortFramesDoNotFit)
{
    struct Case {
        QByteArray frame;
        bool fits;
    } cases[] = {
        {Bytes({0x68, 0x07, 0x00, 0x83, 0x1A, 0x00, 0x16}), false},          // no status word
        {Reply(0x83, 0), true},
        {Reply(0x7F, 0), false},                                             // refusal without byte 7
        {Reply(0x7F, 0, Bytes({5})), true},
        {Reply(0x81, 0, Bytes({0x1D})), false},                              // half a functions word
        {Reply(0x81, 0, Bytes({0x1D, 0})), true},
        {Reply(0x82, 0, QByteArray(31, '\0')), false},                       // not up to the battery byte
        {Reply(0x84, 0, QByteArray(7, '\0')), false},                        // a level short
        {Reply(0x84, 0, QByteArray(8, '\0')), true},
        {Reply(0x85, 0, QByteArray(7, '\0')), false},
        {Reply(0x85, 0, QByteArray(8, '\0')), true},
        {Reply(0x86, 0, Bytes({1})), true},                                  // a write taken
        {Reply(0x86, 0, Bytes({0, 12, 0}) + QByteArray(25, '\0')), true},
        {Reply(0x86, 0, Bytes({0, 12, 0}) + QByteArray(24, '\0')), false},  // an item short
        {Reply(0x86, 0, Bytes({0, 2, 12}) ), true},                          // items that do not exist
        {Reply(0x87, 0, Bytes({0})), false},
        {Reply(0x87, 0, Bytes({0, 2})), true},
        {Reply(0x88, 0, Bytes({0, 0, 0}) + "name"), false},                  // no NUL
        {Reply(0x88, 0, Bytes({0, 0, 0}) + QByteArray("name\0\1", 6)), false}, // no interval
        {Reply(0x88, 0, Bytes({0, 0, 0}) + QByteArray("name\0\1\2", 7)), true},
        {Reply(0x8A, 0, Bytes({0})), false},                                 // no language index
        {Reply(0x8A, 0, Bytes({0, 1})), true},
        {Reply(0xE1, 0, Bytes({0, 1})), false},
        {Reply(0xE1, 0, Bytes({0, 1, 0})), true},
        {Reply(0xE2, 0, Bytes({5})), false},
        {Reply(0xE2, 0, Bytes({5, 0})), true},
        {Reply(0xE3, 0, Bytes({0, 1, 0, 2})), false},                        // the year short
        {Reply(0xE3, 0, Bytes({0, 1, 0, 2, 0})), true},
        {Reply(0xD0, 0), true},                                              // the browser judges its data
    };
    int i = 0;
    for (const Case& c : cases)
        EXPECT_EQ(ReplyFits(c.frame), c.fits) << "case " << i++ << ": " << HexOf(c.frame).toStdString();

    // A poll reply reaches the last reading of its mode (the mode at byte 37); the
    // modes without a screen and a mode above 5 only the battery byte.
    const struct {
        int mode, length;
    } polls[] = {{0, 126}, {1, 121}, {2, 241}, {3, 72}, {4, 40}, {5, 40}, {6, 40}, {255, 40}};
    for (const auto& p : polls) {
        QByteArray d(p.length - 8, '\0');
        d[30] = char(p.mode);
        EXPECT_TRUE(ReplyFits(Reply(0x82, 0, d))) << p.mode;
        EXPECT_EQ(PollReplyLength(p.mode), p.length);
        d.chop(1);
        if (p.length > 40) {
            EXPECT_FALSE(ReplyFits(Reply(0x82, 0, d))) << p.mode;
        }
    }
}

TEST(Zel40Replies, IdentificationTexts)
{
    // 10 bytes: type "?", nothing else.
    TIdentReply r = ReadIdentification(Bytes({0x68, 0x0A, 0x00, 0x81, 0x1A, 0, 0, 0x1D, 0x00, 0x16}));
    EXPECT_EQ(r.TypeText, "?");
    EXPECT_EQ(r.ModelName, "?");
    EXPECT_EQ(r.MakerLines, "");
    EXPECT_EQ(r.FirmwareVersion, "");
    EXPECT_EQ(r.Functions, 0x1D);
    EXPECT_EQ(r.Serial, 0);

    r = ReadIdentification(IdentReply({"ZEL-40 meter", "TAVORIX", "Poland", "1.05"}, 123, 2008));
    EXPECT_EQ(r.TypeText, "ZEL-40 meter");
    EXPECT_EQ(r.ModelName, "ZEL-40");
    EXPECT_EQ(r.MakerLines, "TAVORIX\r\nPoland");
    EXPECT_EQ(r.FirmwareVersion, "1.05");
    EXPECT_EQ(r.Serial, 123);
    EXPECT_EQ(r.Year, 2008);

    r = ReadIdentification(IdentReply({"RTM-6x", "2.00"}, 1, 2));
    EXPECT_EQ(r.ModelName, "?");
    EXPECT_EQ(r.MakerLines, "");
    EXPECT_EQ(r.FirmwareVersion, "2.00");

    // A type text without its NUL stops at the frame's end; so does every text.
    r = ReadIdentification(Reply(0x81, 0, Bytes({1, 0}) + "ZEL-40 and more"));
    EXPECT_EQ(r.TypeText, "ZEL-40 and more");
    EXPECT_EQ(r.FirmwareVersion, "");
    // 13 bytes hold no serial number and year after the functions word.
    r = ReadIdentification(Reply(0x81, 0, Bytes({1, 0}) + QByteArray("Z\0\0", 3)));
    EXPECT_EQ(r.Serial, 0);
    EXPECT_EQ(r.Year, 0);
}

TEST(Zel40Replies, SettingsAndHistorySetup)
{
    std::array<uint8_t, kSettingsAreaSize> area{};
    QByteArray items;
    for (int i = 0; i < 25; ++i)
        items.append(char(i + 1));
    ASSERT_TRUE(CopySettingsReply(Reply(0x86, 0, Bytes({0, 12, 0}) + items), area));
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(area[i], i + 1);

    area.fill(0);
    ASSERT_TRUE(CopySettingsReply(Reply(0x86, 0, Bytes({0, 2, 3, 9, 8, 7, 6, 5, 4})), area));
    EXPECT_EQ(area[5], 0);
    EXPECT_EQ(HexOf(QByteArray(reinterpret_cast<const char*>(area.data()) + 6, 6)), "09 08 07 06 05 04");
    EXPECT_EQ(area[12], 0);
    // A reply that announces more than it holds changes nothing.
    EXPECT_FALSE(CopySettingsReply(Reply(0x86, 0, Bytes({0, 3, 3, 9, 8, 7, 6, 5, 4})), area));
    EXPECT_EQ(area[6], 9);

    THistSetup s;
    QByteArray raw;
    ASSERT_TRUE(ReadHistSetupReply(Reply(0x88, 0, Bytes({1, 2, 1}) + QByteArray("h01\0", 4)
                                                      + Bytes({1, 8, 1, 2, 3, 4, 5, 6, 7, 8, 9})),
                                   &s, &raw));
    EXPECT_EQ(s.Kind, 2);
    EXPECT_EQ(s.State, 1);
    EXPECT_EQ(s.FileName, "h01");
    EXPECT_EQ(raw, "h01");
    EXPECT_EQ(s.AutoStart, 1);
    EXPECT_EQ(s.Interval, 8);
    EXPECT_EQ(HexOf(QByteArray(reinterpret_cast<const char*>(s.Params.data()), 7)), "01 02 03 04 05 06 07");
    ASSERT_TRUE(ReadHistSetupReply(Reply(0x88, 0, Bytes({0, 0, 0}) + QByteArray("h\0\0\5\1", 5)), &s, &raw));
    EXPECT_EQ(s.Params[0], 1);
    EXPECT_EQ(s.Params[1], 0); // missing codes are 0
}

TEST(Zel40Replies, MeterClock)
{
    const uint8_t good[7] = {30, 15, 10, 7, 3, 0xD8, 0x07};
    const TDateTime t = DecodeMeterClock(good);
    EXPECT_EQ(ziruvav::ToQDateTime(t), QDateTime(QDate(2008, 3, 7), QTime(10, 15, 30)));
    const uint8_t badDay[7] = {30, 15, 10, 31, 2, 0xD8, 0x07};
    const uint8_t badHour[7] = {0, 0, 24, 1, 1, 0xD8, 0x07};
    EXPECT_EQ(DecodeMeterClock(badDay), 0);
    EXPECT_EQ(DecodeMeterClock(badHour), 0);
}
