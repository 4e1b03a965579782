// Battery calibration arithmetic, read-outs and the voltage edit rules.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QtTest/QTest>

#include "DialogDriver.h"
#include "MeterBATtoCAL.h"

using namespace zelmeter;

// Follows battery calibration from the meter's reply to the dialog. Two voltage and raw reading
// pairs give a gain and offset, which the parsed reply applies to its own raw value to get volts.
// The two calibration voltages are kept in hundredths of a volt, packed into one 32-bit setting.
// Typed text is first filtered, then normalised, and the last test drives both steps through the
// real dialog.
TEST(BatteryCalibration, GainAndOffsetFromTwoReadings)
{
    float gain = 0, offset = 0;
    // Gain is (7.70 - 5.70) / (800 - 600) = 0.01 and offset is 5.70 - 600 * 0.01 = -0.30.
    ASSERT_TRUE(ComputeBatteryCalibration(5.70, 7.70, 600, 800, gain, offset));
    EXPECT_NEAR(gain, 0.01f, 1e-7);
    EXPECT_NEAR(offset, -0.30f, 1e-5);
    // Equal readings would mean dividing by zero, so the call reports failure.
    EXPECT_FALSE(ComputeBatteryCalibration(5.70, 7.70, 700, 700, gain, offset));
    EXPECT_NEAR(gain, 0.01f, 1e-7);  // untouched
}

TEST(BatteryCalibration, ReplyAndReadouts)
{
    // Bytes 5 and 6 hold the raw reading, low byte first: 0x012C = 300. Gain starts at byte 7,
    // offset at 11, and the level is byte 15.
    const uint8_t reply[17] = {0x68, 17, 0, 0xE2, 2, 0x2C, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0x16};
    uint8_t r[17];
    memcpy(r, reply, 17);
    const float g = 0.02f, o = 1.0f;
    memcpy(r + 7, &g, 4);
    memcpy(r + 11, &o, 4);
    const auto b = ParseBatteryReply(r, 17);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->raw, 300);
    EXPECT_EQ(b->level, 3);
    // 300 * 0.02 + 1.0 = 7.0.
    EXPECT_NEAR(b->Volts(), 7.0f, 1e-5);
    EXPECT_FALSE(ParseBatteryReply(r, 16).has_value());
    EXPECT_EQ(BatteryLevelText(3), "75%");
    EXPECT_EQ(BatteryLevelText(0), "0%");
    // Three significant digits are kept, so the decimals shrink as the voltage grows, and at 123
    // the separator goes too.
    EXPECT_EQ(BatteryVoltageText(7.234f, '.'), "7.23V");
    EXPECT_EQ(BatteryVoltageText(7.234f, ','), "7,23V");
    EXPECT_EQ(BatteryVoltageText(12.5f, ','), "12,5V");
    EXPECT_EQ(BatteryVoltageText(123.4f, ','), "123V");
}

TEST(BatteryCalibration, DefaultVoltagesInTheSettings)
{
    // U2 sits in the upper 16 bits and U1 in the lower; with no stored value both take their
    // defaults.
    EXPECT_EQ(CalVoltagesFromDefaultBat(std::nullopt), (770u << 16 | 570u));
    // U2 12.00 V is out of range and becomes 7.70 V; U1 8.00 V stays.
    EXPECT_EQ(CalVoltagesFromDefaultBat(int32_t(1200 << 16 | 800)), (770u << 16 | 800u));
    // Each half is checked by itself: U1 at 10.01 V falls back to 5.70 V while U2 keeps its 7.00
    // V.
    EXPECT_EQ(CalVoltagesFromDefaultBat(int32_t(700 << 16 | 1001)), (700u << 16 | 570u));
    EXPECT_EQ(DefaultBatFromVoltages(5.7, 7.7), 770 * 65536 + 570);
}

TEST(BatteryCalibration, VoltageTexts)
{
    struct Case {
        const char* typed;
        QChar sep;
        const char* filtered;
    };
    // Either separator is accepted and rewritten as the chosen one, a second one is dropped, and
    // at most three whole digits and two decimals remain.
    const Case cases[] = {
        {"7.705", ',', "7,70"}, {"7,7", '.', "7.7"},  {"12a3", ',', "123"}, {"1234", ',', "123"},
        {"1.2.3", '.', "1.23"}, {",5", ',', ",5"},    {"", ',', ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FilterVoltageText(c.typed, c.sep), c.filtered) << c.typed;
    // The caret moves back by the characters removed before it, here from 3 to 2.
    int caret = 3;  // after "7.x" with the x removed
    EXPECT_EQ(FilterVoltageText("7.x05", ',', &caret), "7,05");
    EXPECT_EQ(caret, 2);

    EXPECT_EQ(NormaliseVoltageText("7,70", ','), "7,7");
    EXPECT_EQ(NormaliseVoltageText("0,125", ','), "0,12");  // halves to even
    EXPECT_EQ(NormaliseVoltageText("0,135", ','), "0,14");
    EXPECT_EQ(NormaliseVoltageText("5", ','), "5");
    EXPECT_EQ(NormaliseVoltageText(",5", ','), "0,5");
    EXPECT_FALSE(NormaliseVoltageText("", ',').has_value());
    EXPECT_FALSE(NormaliseVoltageText(",", ',').has_value());
    EXPECT_EQ(VoltageValue("7,7", ',').value_or(0), 7.7);
}

TEST(BatteryCalibration, DialogTypingAndOk)
{
    // Must come before the dialog is built, since the expected texts use the Polish decimal comma.
    // The last line restores the C locale for later tests.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    DialogDriver drv;
    QString shown;
    bool okDisabledOnZero = false;
    // Both steps are registered before exec(), which blocks until the dialog closes.
    drv.Inspect([&](QWidget* d) { shown = DialogDriver::Texts(d).join("|"); });
    drv.Do([&](QWidget* d) {
        auto* dlg = static_cast<TFormBATtoCAL*>(d);
        QLineEdit* e = dlg->EditU();
        e->selectAll();
        QTest::keyClicks(e, "0");
        okDisabledOnZero = !dlg->BtnOK()->isEnabled();
        e->selectAll();
        QTest::keyClicks(e, "7.705");
        EXPECT_EQ(e->text(), "7,70");
        QTest::keyClick(e, Qt::Key_Return);  // leaves the edit and presses OK
    });
    TFormBATtoCAL dlg(nullptr, 5.7);
    EXPECT_EQ(dlg.EditU()->text(), "5,7");
    const int result = dlg.exec();
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(okDisabledOnZero);
    EXPECT_TRUE(shown.contains("5,7V")) << shown.toStdString();
    EXPECT_EQ(dlg.EditU()->text(), "7,7");
    EXPECT_DOUBLE_EQ(dlg.Voltage(), 7.7);
    QLocale::setDefault(QLocale::c());
}
