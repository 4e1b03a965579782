// RTM6x's choice questions and the about-the-meter box, answered and read as a user would.
#include "Rtm6xSimFixture.h"

#include "ConfBox.h"
#include "DialogDriver.h"
#include "RTM6xAboutMeter.h"
#include "RTM6xConfBox.h"
#include "RTM6xWindowSet.h"

#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

using namespace rtm6x;
using namespace rtm6xtest;

namespace {

// The result is the button's position among the radio buttons that findChildren returns, or -1
// when none is checked or the dialog has none.
int CheckedRadio(QWidget* dialog)
{
    const auto radios = dialog->findChildren<QRadioButton*>();
    for (int i = 0; i < radios.size(); ++i)
        if (radios[i]->isChecked())
            return i;
    return -1;
}

// The tests find buttons by captions such as "Cancel" and "Yes", so the language is set before
// each one. TearDown sets 21 whatever the value was before the test.
class Rtm6xChoice : public ::testing::Test {
protected:
    void SetUp() override { ConfirmLanguage = 9; }
    void TearDown() override { ConfirmLanguage = 21; }
};

} // namespace

TEST_F(Rtm6xChoice, TheIndexIsClampedFollowsTheClicksAndStaysAfterCancel)
{
    const QStringList two{"Append", "Overwrite"};
    struct Case {
        int32_t index;
        const char* click;    // a radio button to click first, or null
        const char* answer;   // the button, or null for Escape
        bool result;
        int shown;            // the radio checked when the box came up
        int32_t after;
    };
    // With two choices the valid indexes are 0 and 1, so -1 comes up as 0 and 5 as 1. The clamped
    // or clicked index is handed back even when the answer is Cancel or Escape: the third row
    // starts at 0, clicks "Overwrite", cancels and still ends with 1.
    const Case cases[] = {
        {-1, nullptr, "OK", true, 0, 0},
        {5, nullptr, "Cancel", false, 1, 1},
        {0, "Overwrite", "Cancel", false, 0, 1},
        {0, "Overwrite", "OK", true, 0, 1},
        {1, nullptr, nullptr, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        int32_t index = c.index;
        // -2 is neither an index nor CheckedRadio's -1, so a box that was never inspected can't
        // match an expected value.
        int shown = -2;
        QStringList buttons;
        DialogDriver d;
        // The driver's steps are set up before the call that shows the box, since that call
        // returns only once the box is answered. The inspection goes ahead of the click so that it
        // reads the initial choice, not the clicked one.
        d.Inspect([&](QWidget* w) {
            shown = CheckedRadio(w);
            buttons = DialogDriver::ButtonTexts(w);
        });
        if (c.click)
            d.Click(c.click);
        if (c.answer)
            d.Click(c.answer);
        else
            d.Key(Qt::Key_Escape);
        EXPECT_EQ(ConfirmYesNoChoice(nullptr, "text", "RTM6x", MB_ICONEXCLAMATION, index, two), c.result);
        EXPECT_TRUE(d.Finished());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(index, c.after);
        EXPECT_TRUE(buttons.contains("OK") && buttons.contains("Cancel")) << buttons.join("|").toStdString();
    }
    // The mode ends with the box: a plain question has Yes and No again, and no choices.
    QStringList buttons;
    // Starting at -1 makes the later check for 0 prove that the box was looked at and had no radio
    // buttons.
    int radios = -1;
    DialogDriver d;
    d.Inspect([&](QWidget* w) {
        buttons = DialogDriver::ButtonTexts(w);
        radios = int(w->findChildren<QRadioButton*>().size());
    }).Click("No");
    EXPECT_FALSE(ConfirmYesNo(nullptr, "text", "RTM6x", MB_ICONQUESTION));
    EXPECT_TRUE(buttons.contains("Yes")) << buttons.join("|").toStdString();
    EXPECT_EQ(radios, 0);
}

TEST_F(Rtm6xChoice, TheDefaultButtonTheCheckBoxAndAPublishedBox)
{
    const QStringList two{"Append", "Overwrite"};
    int32_t index = 0;
    QString focused;
    DialogDriver d;
    // Return answers with the focused button, so the default index 1 gives Cancel and a false
    // result.
    d.Inspect([&](QWidget* w) { focused = DialogDriver::FocusedButtonText(w); }).Key(Qt::Key_Return);
    EXPECT_FALSE(ConfirmYesNoDefaultChoice(nullptr, "text", "RTM6x", MB_ICONEXCLAMATION, 1, index, two));
    EXPECT_EQ(focused, "Cancel");

    // The check box's state comes back only with OK.
    for (const char* answer : {"Cancel", "OK"}) {
        bool checked = false;
        DialogDriver c;
        // The box starts unchecked and is toggled in both rounds, so "Cancel" must leave false and
        // "OK" must bring back true; that is why the state can be compared with the result.
        c.Toggle("Don't ask").Click(answer);
        const bool ok = ConfirmDlgCheckCodeChoice(nullptr, "text", "RTM6x", MB_ICONEXCLAMATION, checked, 1, index, two,
                                                  "Don't ask");
        EXPECT_TRUE(c.Finished());
        EXPECT_EQ(ok, QString(answer) == "OK");
        EXPECT_EQ(checked, ok) << answer;
    }

    // Closed from outside while it shows: No.
    TConfirmForm* box = nullptr;
    // The timer has to be started before the blocking call below. It fires while the box is up,
    // when the call has filled in the pointer, and the pointer must be null again once the call
    // returns.
    QTimer::singleShot(200, [&] {
        ASSERT_NE(box, nullptr);
        box->close();
    });
    EXPECT_FALSE(ConfirmYesNoDefaultRef(nullptr, box, "text", MB_ICONQUESTION, 1, "RTM6x"));
    EXPECT_EQ(box, nullptr);
}

namespace {

class Rtm6xAboutMeter : public Rtm6xSimFixture {
protected:
    // Puts the given values straight into the meter record and then builds the box from it. It
    // goes through the form, so Start must come first.
    std::unique_ptr<TFormAboutMeter> Box(const QString& info, const QString& firmware, uint16_t serial, uint16_t year,
                                         bool polled)
    {
        TRtmMeter& m = form->Requests().Meter();
        m.Name = "RTM-61 sound level meter";
        m.InfoLines = info;
        m.Firmware = firmware;
        m.Serial = serial;
        m.Year = year;
        m.PollSeen = polled;
        // The level is in hundredths: 9400 is shown as "94.00 dB". The factor's -32768 is the
        // lowest 16-bit value and is shown as dashes, not as a number.
        m.CalLevel = 9400;
        m.CalFactor = -32768;
        return std::make_unique<TFormAboutMeter>(*form);
    }
};

} // namespace

TEST_F(Rtm6xAboutMeter, ItShowsWhatTheMeterSaidOrMarksWhatIsMissing)
{
    // The expected "94.00 dB" needs a decimal point, which the C locale gives whatever the
    // machine's settings are.
    QLocale::setDefault(QLocale::c());
    Start({}, {}, false);
    auto a = Box("TAVORIX\r\nPoland", "1.9&0021", 421, 2009, true);
    EXPECT_EQ(a->MeterType()->text(), "RTM-61 sound level meter");
    EXPECT_TRUE(a->ProducerCaption()->text().startsWith("Manufacturer: "));
    EXPECT_EQ(a->Producer()->toPlainText(), "TAVORIX\nPoland");
    EXPECT_EQ(a->RowValue(0), "421");
    EXPECT_EQ(a->RowValue(1), "2009");
    EXPECT_EQ(a->RowValue(2), "1.9&0021");
    EXPECT_EQ(a->RowValue(3), "94.00 dB");
    EXPECT_EQ(a->RowValue(4), "---.-- dB");
    EXPECT_EQ(a->windowTitle(), "RTM6x About meter");
    // The captions are padded so that the values line up.
    const QFontMetrics fm(a->font());
    // Only the caption before the tab is measured. Padding with spaces can't be finer than one
    // space, hence the tolerance.
    const int w0 = fm.horizontalAdvance(a->Row(0)->text().section('\t', 0, 0));
    const int w4 = fm.horizontalAdvance(a->Row(4)->text().section('\t', 0, 0));
    EXPECT_LE(std::abs(w0 - w4), fm.horizontalAdvance(' '));

    // Text without the maker's name turns the caption to "Distributor". Serial 0 and year 0xFFFF
    // count as missing and give dashes, while empty firmware and an unpolled level give a question
    // mark.
    a = Box("Acme Distribution\r\nWarsaw", "", 0, 0xFFFF, false);
    EXPECT_TRUE(a->ProducerCaption()->text().startsWith("Distributor: "));
    EXPECT_EQ(a->RowValue(0), QString::fromUtf8("–––"));
    EXPECT_EQ(a->RowValue(1), QString::fromUtf8("––––"));
    EXPECT_EQ(a->RowValue(2), "?");
    EXPECT_EQ(a->RowValue(3), "?");

    // Empty text must not be taken for a distributor's: the caption stays "Manufacturer".
    a = Box("", "1.0", 1, 2000, false);
    EXPECT_TRUE(a->ProducerCaption()->text().startsWith("Manufacturer: "));
    EXPECT_EQ(a->Producer()->toPlainText(), "?");

    QStringList eleven;
    for (int i = 1; i <= 11; ++i)
        eleven << QStringLiteral("TAVORIX line %1").arg(i);
    a = Box(eleven.join("\r\n"), "1.0", 1, 2000, true);
    EXPECT_EQ(a->Producer()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Escape closes it.
    DialogDriver d;
    d.Key(Qt::Key_Escape);
    EXPECT_EQ(a->exec(), QDialog::Rejected);
    EXPECT_TRUE(d.Finished());
}

TEST_F(Rtm6xAboutMeter, TheMainWindowOpensItFromItsMenu)
{
    Start({}, {}, true, std::make_unique<TRtm6xWindowSet>());
    // The serial expected below is not set by this test, so polling must be running before the box
    // is opened.
    ASSERT_TRUE(Polling());
    QString type, serial;
    DialogDriver d;
    d.Inspect([&](QWidget* w) {
        auto* box = qobject_cast<TFormAboutMeter*>(w);
        // A failed assertion here leaves only the lambda; the strings then stay empty and the
        // comparisons at the end fail too.
        ASSERT_NE(box, nullptr);
        type = box->MeterType()->text();
        serial = box->RowValue(0);
    }).Click("OK");
    form->MenuAboutMeterClick();
    EXPECT_TRUE(d.Finished());
    EXPECT_EQ(type, "RTM-61 sound level meter");
    EXPECT_EQ(serial, "421");
}
