/*
 * Checks lookup tables and small helpers by plain calls: device and meter tables, texts in two
 * languages, start time formats, one-bit image records and the listing of owned windows. Language
 * 0 gives Polish and 1 English. The separators of the time formats are global state, so each
 * format shows the ones last set. The window test builds QWidgets and needs a QApplication.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "ZiruvavDefs.h"
#include "ZiruvavWindows.h"

using namespace ziruvav;

TEST(Defs, DeviceTableAndMeterPrograms)
{
    EXPECT_EQ(DeviceBlockSize(9), 2048);
    EXPECT_EQ(DeviceBlockSize(100), 2048);
    EXPECT_EQ(DeviceBlockSize(26), 4096);
    EXPECT_EQ(DeviceBlockSize(7), 4096);
    EXPECT_EQ(DeviceBlockSize(2), 2048);
    EXPECT_EQ(DeviceBlockSize(-1), 2048);
    // The lookup ignores letter case, and an empty name gives index 0.
    EXPECT_EQ(MeterTypeIndex("zel-20"), 4);
    EXPECT_EQ(MeterTypeIndex(""), 0);
    EXPECT_EQ(MeterTypeIndex("RTM-6X"), 2);
    EXPECT_STREQ(MeterExeFile(4).programFile, "ZEL_Meter.exe");
    EXPECT_TRUE(MeterExeFile(3).displayMirror);
    EXPECT_FALSE(MeterExeFile(3).offeredInChoice);
    EXPECT_STREQ(MeterExeFile(9).typeName, "---");
}

TEST(Defs, ModeTextsAndFormats)
{
    EXPECT_EQ(ModeShortText(1, 1), QStringLiteral("  1/1 octave alalyzer"));
    EXPECT_EQ(ModeShortText(6, 0), QStringLiteral("  tryb analizatora okt."));
    EXPECT_EQ(ModeText(7, 0), QStringLiteral("  tryb analizatora 1/3 oktawowego"));
    EXPECT_EQ(ModeText(4, 1), QStringLiteral("  sound level meter mode"));
    EXPECT_TRUE(ModeText(9, 1).isEmpty());
    EXPECT_EQ(FormatStartTime(QStringLiteral("%.2u-%.2u-%.4u %.2u:%.2u:%.2u"), 3, 2, 2024, 1, 5, 7),
              QStringLiteral("03-02-2024 01:05:07"));
    // The first character goes between the parts of the date, the second between those of the
    // time.
    SetStartTimeSeparators(QLatin1Char('.'), QLatin1Char(':'));
    EXPECT_EQ(TimeSpanFormat(), QString::fromUtf8("%.2u.%.2u.%.4u  %.2u:%.2u:%.2u ÷ %.2u:%.2u:%.2u"));
    SetStartTimeSeparators(QLatin1Char('-'), QLatin1Char(':'));
    EXPECT_EQ(StartTimeFormatTight(), QStringLiteral("%.2u-%.2u-%.4u %.2u:%.2u:%.2u"));
    EXPECT_EQ(WordProcessedData.Pick(0), QStringLiteral("ZESTAWIENIE"));
    EXPECT_EQ(LanguageName(0, 1), QStringLiteral("Polish"));
    EXPECT_EQ(LanguageName(1, 0), QStringLiteral("Angielski"));
}

TEST(Defs, OneBitImageRows)
{
    EXPECT_EQ(OneBitRowBytes(132), 17);
    // The first 8 bytes are little-endian: the whole size 12, the width 9, the height 2. Nine
    // pixels take two bytes a row, the highest bit leftmost, so 0x80 in the second byte of row 1
    // is pixel (8, 1).
    uint8_t record[8 + 2 * 2] = {12, 0, 0, 0, 9, 0, 2, 0, 0x80, 0x00, 0x00, 0x80};
    QImage image;
    OneBitToBitmap(record, sizeof record, image);
    ASSERT_EQ(image.size(), QSize(9, 2));
    EXPECT_EQ(image.pixelIndex(0, 0), 1);
    EXPECT_EQ(image.pixelIndex(1, 0), 0);
    EXPECT_EQ(image.pixelIndex(8, 1), 1);
    QImage untouched(3, 3, QImage::Format_Mono);
    OneBitToBitmap(nullptr, 0, untouched);
    EXPECT_EQ(untouched.size(), QSize(3, 3));
    // Rows past the record, or past the size it states: nothing is drawn.
    OneBitToBitmap(record, sizeof record - 1, untouched);
    record[0] = 11;
    OneBitToBitmap(record, sizeof record, untouched);
    EXPECT_EQ(untouched.size(), QSize(3, 3));
}

TEST(Defs, OwnedWindowsAreTheOwnersTopLevelChildren)
{
    // The owners are declared first, so their children are destroyed before them and leave the
    // child lists; otherwise an owner would delete widgets that live on the stack.
    QWidget owner;
    QWidget other;
    QWidget child(&owner);                       // not a window
    QWidget dialog(&owner, Qt::Dialog);
    QWidget tool(&owner, Qt::Tool);
    QWidget popup(&owner, Qt::Popup);
    QWidget foreign(&other, Qt::Dialog);
    // The list starts with a stranger to show that old entries are dropped.
    QList<QWidget*> list{&other};
    ListOwnedWindows(&owner, &list);
    EXPECT_EQ(list.size(), 2);
    EXPECT_TRUE(list.contains(&dialog));
    EXPECT_TRUE(list.contains(&tool));
    ListOwnedWindows(nullptr, &list);
    EXPECT_TRUE(list.isEmpty());
    // A null list is accepted; the test only needs the call to return.
    ListOwnedWindows(&owner, nullptr);
}
