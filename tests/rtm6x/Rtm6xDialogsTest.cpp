// The clock, calibration and history dialogs of RTM6x against the simulated RTM-6x,
// answered with DialogDriver; the request bytes are read in the simulator's log.
#include "Rtm6xSimFixture.h"

#include "ConfBox.h"
#include "DialogDriver.h"
#include "LabelParam.h"
#include "OtherObjects.h"
#include "QUBDateTimeEdit.h"
#include "RTM6xCAL.h"
#include "RTM6xHist.h"
#include "RTM6xSetDateTime.h"
#include "RTM6xWindowSet.h"
#include "TabWalk.h"
#include "ZiruvavTime.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace rtm6x;
using namespace rtm6xtest;

namespace {

// Each test scripts a modal dialog before it opens: steps are queued on a DialogDriver, the form's
// menu handler is called, and it returns once the script has ended the dialog. What the script
// sees is copied into locals of the test and compared after the call. The fixture's Open must come
// first, because the dialogs work from a meter that is polled and whose clock is known. Traffic is
// judged by the frames the simulator logged, and refusals by the texts of the message box. The
// arithmetic of the sent clock value is tested on its own, without a meter.
class Rtm6xDialogs : public Rtm6xSimFixture {
protected:
    // The strings in before are handed to Start, so a test can have the meter recording or a
    // calibration result prepared before the first dialog. Returning from here means that polling
    // runs and the meter's clock has been read.
    void Open(const QStringList& before = {})
    {
        Start({}, before, true, std::make_unique<TRtm6xWindowSet>());
        ASSERT_TRUE(Polling()) << sim->Dump().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return form->Meter().ClockKnown; }));
    }
    // Waits in a driver step until the simulator took the frame.
    static void AwaitRx(DialogDriver& d, Rtm6xDialogs* t, const QString& hex)
    {
        // The condition runs long after this helper has returned, so hex is captured by value. The
        // fixture pointer stays good because the driver is a local of the test body.
        d.WaitFor([t, hex](QWidget*) { return t->CountRx(hex) > 0; }, 20000);
    }
    // Answers a choice box: the choice's radio button, then OK.
    static void Choose(DialogDriver& d, QStringList* texts, const QString& choice)
    {
        // The result box appears some time after START, and until then the step would be handed
        // the calibration form itself. Waiting for the box's type keeps the next steps off the
        // wrong window.
        d.WaitFor([](QWidget* w) { return qobject_cast<TConfirmForm*>(w) != nullptr; }, 8000);
        // The list is filled when the step runs, so it must belong to the caller and outlive the
        // driver.
        d.Inspect([texts](QWidget* w) {
            *texts = DialogDriver::Texts(w);
            // A star marks the preselected button, so "Confirm result*" in the list proves both
            // the choice and that it is the default.
            for (QRadioButton* r : w->findChildren<QRadioButton*>())
                *texts << r->text() + (r->isChecked() ? "*" : "");
        });
        d.Click(choice).Click("OK");
    }
};

// Gives null for a window of another type, which lets the wait conditions use it as a test while a
// different window is in front.
template <class T> T* As(QWidget* w) { return qobject_cast<T*>(w); }

} // namespace

// With the seconds following, the elapsed milliseconds are added, and a sum whose fraction is
// beyond .500 gains a further second. So 30.000 plus 1501 ms is 31.501 and goes out as 32.501,
// while 31.500 stays.
TEST(Rtm6xClock, TheSentValueRunsOnWhileTheSecondsFollow)
{
    // The date is fixed at 2009-05-01. A TDateTime counts days, so the midnight case gets its next
    // day by adding 1.
    const auto at = [](int h, int m, int s, int ms) {
        return ziruvav::FromQDateTime(QDateTime(QDate(2009, 5, 1), QTime(h, m, s, ms)));
    };
    struct Case {
        TDateTime shown;
        uint32_t elapsed;
        bool follow;
        TDateTime sent;
    };
    const Case cases[] = {
        {at(10, 15, 30, 400), 700, true, at(10, 15, 31, 100)},    // .100 after the sum
        {at(10, 15, 30, 0), 1500, true, at(10, 15, 31, 500)},     // exactly .500: no more
        {at(10, 15, 30, 0), 1501, true, at(10, 15, 32, 501)},
        {at(23, 59, 59, 0), 1200, true, at(0, 0, 0, 200) + 1},    // across midnight
        {at(10, 15, 30, 400), 5000, false, at(10, 15, 30, 400)},  // the seconds typed: as shown
    };
    // The tolerance is half a millisecond expressed in days, enough for the rounding of a
    // floating-point date but too little to hide a wrong millisecond.
    for (const Case& c : cases)
        EXPECT_NEAR(TFormSetDateTime::ValueToSend(c.shown, c.elapsed, c.follow), c.sent, 0.5 / 86400000.0);
}

TEST_F(Rtm6xDialogs, TheClockReadsAtTheHeadSetsAtTheTailAndCloses)
{
    Open();
    DialogDriver d;
    bool visible = false;
    d.Inspect([&](QWidget* w) {
        auto* dlg = As<TFormSetDateTime>(w);
        ASSERT_NE(dlg, nullptr);
        visible = dlg->SetButton()->isEnabled();
        dlg->BtnSyncMeterClick();
    });
    // The second byte is the length of the whole frame: 07 here for seven bytes. In the set
    // checked below, 0E is 14: five bytes of head, eight of data beginning with 01, and the
    // closing 16.
    AwaitRx(d, this, "68 07 00 05 07 00 16");
    d.Click("Set");
    form->MenuDateTimeClick();
    EXPECT_TRUE(d.Finished());
    EXPECT_TRUE(visible);
    // A set of 8 data bytes went out, and the meter's answer closed the dialog.
    EXPECT_EQ(TakenRx("68 0E 00 05 07 01"), 1);
}

// As in ZEL40's clock dialog: the focus starts on the day; Tab runs through the date, the
// time, the synchronise pair, Close and Set and round again; Shift+Tab the other way.
TEST_F(Rtm6xDialogs, TheClockDialogTabsDateFirstThenTheButtons)
{
    Open();
    std::string start, forth, back;
    QString typed, restored;
    bool stayed = false;
    DialogDriver d;
    // Before the window is active the focus widget may be null or lie elsewhere, and the starting
    // field would be misread.
    d.WaitFor([](QWidget* w) { return w->isActiveWindow() && w->isAncestorOf(QApplication::focusWidget()); });
    d.Do([&](QWidget* w) {
        const TQUBDateTimeEdit* ed = As<TFormSetDateTime>(w)->Editor();
        start = zeltest::FocusName(ed, QApplication::focusWidget());
        // The ring has ten stops, so eleven steps pass the day and reach the month again, which
        // proves the wrap. Eleven steps back from there end on the day, the field the typing below
        // uses.
        forth = zeltest::WalkTabs(ed, 11);
        back = zeltest::WalkTabs(ed, 11, true);
        // Esc first takes back what was typed into the field, and the dialog stays.
        auto* day = ed->FieldEdit(qubdt::fDay);
        // The whole text is selected so that the typed digit replaces the old day and is not added
        // to it.
        day->selectAll();
        QTest::keyClicks(day, "3");
        typed = day->text();
        QTest::keyClick(day, Qt::Key_Escape);
        restored = day->text();
        stayed = w->isVisible();
    });
    // With nothing to take back, Esc ends the dialog.
    d.Key(Qt::Key_Escape);
    form->MenuDateTimeClick();
    EXPECT_TRUE(d.Finished());
    EXPECT_EQ(typed, "3");
    EXPECT_NE(restored, typed);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(start, "day");
    EXPECT_EQ(forth, "month, year, hour, minute, second, with meter, with PC, Close, Set, day, month");
    EXPECT_EQ(back, "day, Set, Close, with PC, with meter, second, minute, hour, year, month, day");
}

TEST_F(Rtm6xDialogs, TheClockIsNotSetWhileAHistoryRecords)
{
    Open({"recording 1"});
    // The form learns of the recording through polling, so the status bit must have arrived before
    // the dialog is asked to refuse.
    ASSERT_TRUE(WaitUntil([&] { return (form->Meter().Status & stRecording) != 0; }));
    QStringList seen;
    DialogDriver d;
    d.Do([&](QWidget* w) {
        // The refusal comes up inside the click.
        DialogDriver inner;
        inner.WaitFor([](QWidget* x) { return As<TConfirmForm>(x) != nullptr; });
        inner.Inspect([&](QWidget* x) { seen = DialogDriver::Texts(x); }).Click("OK");
        // This click does not return until the refusal box is closed. The inner driver therefore
        // has to be loaded beforehand; the outer one is still busy with this step.
        As<TFormSetDateTime>(w)->SetButton()->click();
        EXPECT_TRUE(inner.Finished());
    });
    // The refusal leaves the clock dialog open, so the script has to close it or the menu call
    // would not return.
    d.Click("Close");
    form->MenuDateTimeClick();
    EXPECT_TRUE(d.Finished());
    EXPECT_TRUE(seen.join("\n").contains("History registration in progress.")) << seen.join("|").toStdString();
    EXPECT_EQ(TakenRx("68 0E 00 05 07 01"), 0);
}

TEST_F(Rtm6xDialogs, ACalibrationStartsWithTheSumAndAConfirmedResultIsKept)
{
    Open({"calsteps 2", "calresult 2"});
    // Levels are kept in hundredths of a dB: 9400 is 94.00 and the correction -15 is -0.15, which
    // gives the 93.85 dB shown at the start.
    form->Settings().LevelCAL = 9400;
    form->Settings().LevelMicCorr0 = -15;
    QString ref;
    QStringList box;
    DialogDriver d;
    d.Inspect([&](QWidget* w) {
        auto* cal = As<TFormCAL>(w);
        ASSERT_NE(cal, nullptr);
        ref = cal->LevelValue(0);
        cal->Edit(1)->setText("-0.20");   // a new correction, kept when confirmed
        // Setting the text does not move the focus, so the handler for leaving the field is called
        // directly.
        cal->EditExit(1);
    });
    d.WaitFor([](QWidget* w) { return As<TFormCAL>(w) && As<TFormCAL>(w)->StartButton()->isEnabled(); });
    d.Click("START");
    // The result box leaves the level rows in sight.
    QRect boxArea, levels;
    d.WaitFor([](QWidget* w) { return qobject_cast<TConfirmForm*>(w) != nullptr; }, 8000);
    d.Inspect([&](QWidget* w) {
        boxArea = w->frameGeometry();
        // The step is handed the result box, so the calibration form behind it has to be looked up
        // among the top-level windows.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* cal = As<TFormCAL>(top))
                levels = ScreenAreaOf({cal->LevelName(0), cal->LevelValueLabel(2)});
    });
    Choose(d, &box, "Confirm result");
    form->MenuCALClick();
    EXPECT_TRUE(d.Finished());
    // An empty rectangle intersects nothing, so without this check the next one would pass even if
    // the rows had not been found.
    EXPECT_FALSE(levels.isEmpty());
    EXPECT_FALSE(boxArea.intersects(levels));
    EXPECT_EQ(ref, "93.85 dB");
    // 9380 is 24A4 in hexadecimal and travels low byte first, hence A4 24.
    EXPECT_GE(Rx("68 09 00 04 07 01 A4 24 16"), 0);   // 94.00 - 0.20 = 93.80: 9380
    EXPECT_TRUE(box.join("\n").contains("Calibration was successful.")) << box.join("|").toStdString();
    EXPECT_TRUE(box.contains("Confirm result*"));
    EXPECT_GE(Rx("68 07 00 04 07 02 16"), 0);
    EXPECT_EQ(form->Settings().LevelMicCorr0, -20);
    // The meter gets the sum, but the two parts are stored apart: confirming changes the
    // correction and leaves the reference level as it was.
    EXPECT_EQ(form->Settings().LevelCAL, 9400);
}

TEST_F(Rtm6xDialogs, ADiscardedOrFailedCalibrationKeepsNothing)
{
    struct Case {
        const char* result;   // the simulator's result stage
        const char* choice;
        const char* sent;     // the request of the choice
        const char* message;
    };
    const Case cases[] = {
        {"calresult 2", "Discard result", "68 07 00 04 07 03 16", "Calibration was successful."},
        {"calresult 3", "Reset calibration factor", "68 07 00 04 07 04 16", "Unstable reading."},
        {"calresult 4", "Abort calibration", "68 07 00 04 07 03 16", "Value out of range."},
    };
    Open({"calsteps 1"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        Ctl(c.result);
        // Put back for each case, so that a correction kept by mistake would show as 10 instead of
        // -15.
        form->Settings().LevelMicCorr0 = -15;
        // Discard and abort send the same frame and the log runs through all the cases, so the
        // count is compared with the one before the case.
        const int before = TakenRx(c.sent);
        QStringList box;
        DialogDriver d;
        d.WaitFor([](QWidget* w) { return As<TFormCAL>(w) && As<TFormCAL>(w)->StartButton()->isEnabled(); });
        d.Do([](QWidget* w) { As<TFormCAL>(w)->Edit(1)->setText("0.10"); });
        d.Click("START");
        Choose(d, &box, c.choice);
        form->MenuCALClick();
        EXPECT_TRUE(d.Finished());
        EXPECT_TRUE(box.join("\n").contains(c.message)) << box.join("|").toStdString();
        EXPECT_EQ(TakenRx(c.sent), before + 1);
        EXPECT_EQ(form->Settings().LevelMicCorr0, -15);
    }
}

TEST_F(Rtm6xDialogs, TheCalibrationEditsAreNotClampedAndRefusalsComeFirst)
{
    Open();
    bool enabled = false;
    QString shown;
    DialogDriver d;
    d.WaitFor([](QWidget* w) { return As<TFormCAL>(w) && As<TFormCAL>(w)->StartButton()->isEnabled(); });
    d.Do([&](QWidget* w) {
        auto* cal = As<TFormCAL>(w);
        // A number outside the usual range is merely formatted to two decimals. Text that is no
        // number stays as typed and disables START.
        cal->Edit(0)->setText("120");
        cal->EditExit(0);
        shown = cal->Edit(0)->text();
        enabled = cal->StartButton()->isEnabled();
        cal->Edit(0)->setText("abc");
        cal->EditExit(0);
        shown += "|" + cal->Edit(0)->text();
        enabled = enabled && !cal->StartButton()->isEnabled();
    });
    d.Click("Close");
    form->MenuCALClick();
    EXPECT_TRUE(d.Finished());
    EXPECT_EQ(shown, "120.00|abc");
    EXPECT_TRUE(enabled);

    // A decimal comma is accepted as well as a point: "94,5" becomes 9450.
    int32_t h = 0;
    EXPECT_TRUE(TFormCAL::ParseHundredths("94,5", &h));
    EXPECT_EQ(h, 9450);
    // A level has to fit 16 bits with sign: 400 dB would be 40000 hundredths, above 32767.
    int16_t level = 0;
    EXPECT_FALSE(TFormCAL::ParseLevel("400", &level));

    Ctl("measuring 1");
    ASSERT_TRUE(WaitUntil([&] { return (form->Meter().Status & stMeasuring) != 0; }));
    QStringList seen;
    DialogDriver r;
    // While the meter measures, the first window to come up is the refusal, so no step for the
    // calibration form is queued.
    r.Inspect([&](QWidget* w) { seen = DialogDriver::Texts(w); }).Click("OK");
    form->MenuCALClick();
    EXPECT_TRUE(r.Finished());
    EXPECT_TRUE(seen.join("\n").contains("Measure in progress.")) << seen.join("|").toStdString();
}

TEST_F(Rtm6xDialogs, TheHistoryDialogTakesTheSetupOnceAndStartsWithIt)
{
    Open();
    QStringList shown;
    DialogDriver d;
    // The lists hold the meter's setup only after its answer has come, so nothing is read or
    // changed while the dialog waits.
    d.WaitFor([](QWidget* w) { return As<TFormHist>(w) && !As<TFormHist>(w)->Waiting(); });
    d.Do([&](QWidget* w) {
        auto* h = As<TFormHist>(w);
        EXPECT_GE(h->width(), TitleBarWidthFor(h->windowTitle(), 3));   // the whole title shows
        shown << h->HistoryNumber()->text() << h->Interval()->currentText() << h->Param(0)->currentText()
              << h->Param(1)->currentText() << QString::number(h->Param(2)->currentIndex());
        // None in list 2: 3 and 4 go to none and are disabled; none in list 1: no START.
        h->Param(2)->setCurrentIndex(2);
        h->Param(1)->setCurrentIndex(0);
        h->CascadeParameters(1);
        shown << QString::number(h->Param(2)->currentIndex()) << QString::number(h->Param(2)->isEnabled());
        h->Param(0)->setCurrentIndex(0);
        h->CascadeParameters(0);
        shown << QString::number(h->StartButton()->isEnabled()) << QString::number(h->StopButton()->isEnabled());
        // 5 s, autostart, Leq and Lmx.
        h->Interval()->setCurrentIndex(2);
        h->AutoStart()->setCurrentIndex(1);
        h->Param(0)->setCurrentIndex(4);
        h->CascadeParameters(0);
        h->Param(1)->setCurrentIndex(1);
        h->CascadeParameters(1);
    });
    d.Click("START");
    form->MenuHistClick();
    EXPECT_TRUE(d.Finished());
    EXPECT_EQ(shown, (QStringList{"3", "1s", "L|eq|", "L|mx|", "0", "0", "0", "0", "0"}));
    EXPECT_GE(Rx("68 07 00 09 07 02 16"), 0);
    // After the 01 of a start come interval index 2, the four parameter codes 04 01 00 00, and 01
    // for autostart. The last two codes are zero because those lists stand at none.
    EXPECT_GE(Rx("68 0D 00 09 07 01 02 04 01 00 00 01 16"), 0);   // closed by the meter's answer
}

TEST_F(Rtm6xDialogs, StopOnlyWhileTheMeterRecords)
{
    Open({"recording 1"});
    ASSERT_TRUE(WaitUntil([&] { return (form->Meter().Status & stRecording) != 0; }));
    bool stop = false;
    DialogDriver d;
    d.WaitFor([](QWidget* w) { return As<TFormHist>(w) && !As<TFormHist>(w)->Waiting(); });
    d.Inspect([&](QWidget* w) { stop = As<TFormHist>(w)->StopButton()->isEnabled(); });
    // No Close step follows: the stop itself must end the dialog, or the menu call would not
    // return.
    d.Click("STOP");
    form->MenuHistClick();
    EXPECT_TRUE(d.Finished());
    EXPECT_TRUE(stop);
    EXPECT_GE(Rx("68 07 00 09 07 00 16"), 0);
}
