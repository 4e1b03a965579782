// ZEL40's clock and calibration dialogs on a main window without a meter: what they
// mark in the meter record, their refusals and their reading of the edits and replies.
#include "ConfBox.h"
#include "DialogDriver.h"
#include "LabelParam.h"
#include "LiveFixture.h"
#include "OtherObjects.h"
#include "QUBDateTimeEdit.h"
#include "TabWalk.h"
#include "ZEL40CAL.h"
#include "ZEL40SetDateTime.h"
#include "ZiruvavTime.h"

#include <QDateTime>
#include <QLocale>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace zel40;
using zel40test::MakeMainWindow;

namespace {

QByteArray Bytes(std::initializer_list<int> b)
{
    QByteArray r;
    for (int v : b)
        r.append(char(v));
    return r;
}

QByteArray Reply(uint8_t code, uint16_t status, const QByteArray& data)
{
    return MakeFrame(code, kDeviceTypeZel40, Bytes({status & 0xFF, status >> 8}) + data);
}

TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return ziruvav::FromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)));
}

QString ClockSent(const TMeterData& m)
{
    const auto& c = m.ClockRequest;
    return QString::asprintf("%d %04d-%02d-%02d %02d:%02d:%02d", c.Set, c.Year, c.Month, c.Day, c.Hour, c.Minute,
                             c.Second);
}

// A calibration reply: echo, stage and the three levels.
QByteArray CalReply(int echo, int stage, int ref = 9385, int af = 9397, int delta = 12, uint16_t status = 0x0002)
{
    QByteArray d = Bytes({echo, stage});
    for (int v : {ref, af, delta}) {
        d.append(char(v & 0xFF));
        d.append(char((v >> 8) & 0xFF));
    }
    return Reply(0x84, status, d);
}

// A number text with the system's decimal separator.
QString D(const char* text) { return QString::fromLatin1(text).replace('.', QLocale().decimalPoint()); }

} // namespace

TEST(Zel40ClockDialog, TheShownClockRunsOnToTheNearestSecond)
{
    auto form = MakeMainWindow();
    form->Scheduler().SetMeterClock(At(2026, 5, 4, 10, 15, 30, 400));
    struct Case {
        int elapsed;
        const char* sent;
    } cases[] = {
        {700, "1 2026-05-04 10:15:31"},   // 31.100
        {100, "1 2026-05-04 10:15:30"},   // exactly .500 stays
        {101, "1 2026-05-04 10:15:31"},
        {0, "1 2026-05-04 10:15:30"},
    };
    for (const Case& c : cases) {
        TFormSetDateTime dlg(*form);
        uint32_t tick = 1000;
        dlg.Tick = [&] { return tick; };
        dlg.ShowMeterClock(At(2026, 5, 4, 10, 15, 30, 400));
        tick += uint32_t(c.elapsed);
        form->Meter().ClockRequest = {};
        dlg.BtnOK()->click();
        EXPECT_TRUE(form->Meter().ClockRequest.Pending) << c.elapsed;
        EXPECT_EQ(ClockSent(form->Meter()), QString::fromLatin1(c.sent)) << c.elapsed;
    }
}

TEST(Zel40ClockDialog, AChangedFieldStopsFollowingWithThoseAboveIt)
{
    auto form = MakeMainWindow();
    form->Scheduler().SetMeterClock(At(2026, 5, 4, 10, 15, 30, 400));
    TFormSetDateTime dlg(*form);
    uint32_t tick = 5000;
    dlg.Tick = [&] { return tick; };
    dlg.PcClock = [] { return At(2027, 1, 2, 3, 4, 5, 900); };
    ASSERT_TRUE(ShowActive(dlg));
    // The year typed: the time of day keeps running, later clocks keep the year.
    TSpecEdit* year = dlg.Editor()->FieldEdit(qubdt::fYear);
    year->setFocus();
    year->selectAll();
    QTest::keyClicks(year, "2031");
    QTest::keyClick(year, Qt::Key_Tab);
    dlg.ShowMeterClock(At(2026, 5, 4, 10, 15, 31, 400));
    tick += 2000;
    dlg.BtnOK()->click();
    EXPECT_EQ(ClockSent(form->Meter()), "1 2031-05-04 10:15:33");
    // The seconds typed: the whole value is sent as it stands.
    TSpecEdit* sec = dlg.Editor()->FieldEdit(qubdt::fSecond);
    sec->setFocus();
    sec->selectAll();
    QTest::keyClicks(sec, "10");
    QTest::keyClick(sec, Qt::Key_Tab);
    dlg.ShowMeterClock(At(2026, 5, 4, 10, 16, 0, 0));
    tick += 3000;
    dlg.BtnOK()->click();
    EXPECT_EQ(ClockSent(form->Meter()), "1 2031-05-04 10:15:10");
    // "with meter" asks for the clock and follows it whole again.
    form->Meter().ClockRequest = {};
    dlg.BtnSyncMeter()->click();
    EXPECT_TRUE(form->Meter().ClockRequest.Pending);
    EXPECT_EQ(form->Meter().ClockRequest.Set, 0);
    dlg.ShowMeterClock(At(2026, 5, 4, 10, 17, 0, 0));
    dlg.BtnOK()->click();
    EXPECT_EQ(ClockSent(form->Meter()), "1 2026-05-04 10:17:00");
    // "with PC": the PC's clock, with the same rule, also on later hand-ins.
    dlg.BtnSyncSystem()->click();
    EXPECT_TRUE(dlg.PcClockMode());
    dlg.ShowMeterClock(At(2026, 5, 4, 10, 18, 0, 0));
    tick += 100;
    dlg.BtnOK()->click();
    EXPECT_EQ(ClockSent(form->Meter()), "1 2027-01-02 03:04:06");
}

// The focus starts on the day; Tab runs through the date, the time, the synchronise pair,
// Close and Set and round again; Shift+Tab the other way.
TEST(Zel40ClockDialog, TabRunsTheDateTheTimeAndTheButtons)
{
    auto form = MakeMainWindow();
    form->Scheduler().SetMeterClock(At(2026, 5, 4, 10, 15, 30));
    TFormSetDateTime dlg(*form);
    ASSERT_TRUE(ShowActive(dlg));
    const TQUBDateTimeEdit* ed = dlg.Editor();
    EXPECT_EQ(zeltest::FocusName(ed, QApplication::focusWidget()), "day");
    EXPECT_EQ(zeltest::WalkTabs(ed, 11),
              "month, year, hour, minute, second, with meter, with PC, Close, Set, day, month");
    EXPECT_EQ(zeltest::WalkTabs(ed, 11, true),
              "day, Set, Close, with PC, with meter, second, minute, hour, year, month, day");
}

TEST(Zel40ClockDialog, NoSetWhileAHistoryRecordsOrWithoutAClock)
{
    auto form = MakeMainWindow(1045);
    form->Scheduler().SetMeterClock(At(2026, 5, 4, 10, 15, 30));
    TFormSetDateTime dlg(*form);
    dlg.show();
    TMeterData& m = form->Meter();
    m.StatusKnown = true;
    m.Status = 0x0004;
    DialogDriver drv;
    QStringList seen;
    drv.Inspect([&](QWidget* box) { seen = DialogDriver::Texts(box); }).Key(Qt::Key_Return);
    dlg.BtnOK()->click();
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.join('\n').contains(QString::fromUtf8("Ustawienie daty/czasu nie jest możliwe.")))
        << seen.join('|').toStdString();
    EXPECT_FALSE(m.ClockRequest.Pending);
    EXPECT_TRUE(dlg.isVisible());
    // The same click without a known status word sends.
    m.StatusKnown = false;
    dlg.BtnOK()->click();
    EXPECT_TRUE(m.ClockRequest.Pending);
    // No clock: the editor shows nothing and "Set" is off until a valid one comes.
    dlg.ShowMeterClock(0);
    EXPECT_FALSE(dlg.BtnOK()->isEnabled());
    dlg.ShowMeterClock(At(2026, 5, 4, 10, 15, 40));
    EXPECT_TRUE(dlg.BtnOK()->isEnabled());
    // A read answer leaves the dialog open, the answer to a set closes it with OK.
    dlg.ClockReply({}, false);
    EXPECT_TRUE(dlg.isVisible());
    dlg.ClockReply({}, true);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("ZEL40 Ustaw datę/czas"));
}

TEST(Zel40CalDialog, ReadsBothSeparatorsAndClampsWhenAnEditIsLeft)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"94,5", true, 9450}, {"94.5", true, 9450}, {"-0,155", true, -16}, {"", false, 0},
                 {"x", false, 0},      {"327.67", false, 0}, {"-327.67", true, -32767}};
    for (const Case& c : cases) {
        int16_t v = 0;
        EXPECT_EQ(ParseLevel(QString::fromLatin1(c.text), &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int32_t big = 0;
    EXPECT_TRUE(ParseHundredths(QStringLiteral("327.67"), &big));
    EXPECT_EQ(big, 32767);

    auto form = MakeMainWindow();
    form->Settings().LevelCAL = 9400;
    form->Settings().LevelMicCorr = -15;
    TFormCAL dlg(*form);
    EXPECT_EQ(dlg.ValueLabel(0)->Text(), D("93.85 dB"));
    struct Exit {
        int edit;
        const char* typed;
        const char* shown;
    } exits[] = {{0, "96", "95.00"}, {0, "92,1", "93.00"}, {0, "abc", "93.00"}, {0, "94,5", "94.50"},
                 {1, "-1", "-0.50"}, {1, "0.7", "0.50"},   {1, "x", "0.00"},    {1, "0,25", "0.25"}};
    for (const Exit& e : exits) {
        QLineEdit* edit = e.edit == 0 ? dlg.EditCalLevel() : dlg.EditMicCorr();
        edit->setText(QString::fromLatin1(e.typed));
        dlg.EditExit(edit);
        EXPECT_EQ(edit->text(), D(e.shown)) << e.typed;
    }
    // The third button of the correction row steps 0.01 dB past the range until the
    // edit is left; a text that is no number blocks the step.
    dlg.EditMicCorr()->setText(QStringLiteral("0.50"));
    dlg.UpDown(1, 2)->Up()->click();
    EXPECT_EQ(dlg.EditMicCorr()->text(), D("0.51"));
    dlg.UpDown(0, 0)->Down()->click();
    EXPECT_EQ(dlg.EditCalLevel()->text(), D("93.50"));
    dlg.UpDown(0, 1)->Up()->click();
    EXPECT_EQ(dlg.EditCalLevel()->text(), D("93.60"));
    dlg.EditCalLevel()->setText(QStringLiteral("9x"));
    dlg.UpDown(0, 0)->Up()->click();
    EXPECT_EQ(dlg.EditCalLevel()->text(), "9x");
    EXPECT_FALSE(dlg.InputValid());
}

TEST(Zel40CalDialog, RefusesToOpenWhileTheMeterIsBusy)
{
    struct Case {
        uint16_t status;
        const char* text;
    } cases[] = {
        {0x00C3, "Waiting for instrument readiness to operation."},   // bit 6 first
        {0x0083, "Calibration procedure was not finished."},
        {0x0081, "Measure in progress."},
        {0x0080, "Service mode is active."},
    };
    auto form = MakeMainWindow();
    for (const Case& c : cases) {
        form->Meter().StatusKnown = true;
        form->Meter().Status = c.status;
        DialogDriver drv;
        QString seen;
        drv.Inspect([&](QWidget* box) { seen = DialogDriver::Texts(box).join('\n'); }).Key(Qt::Key_Return);
        form->MenuCALClick();   // returns once the abandoned dialog is gone
        EXPECT_TRUE(drv.Finished()) << c.text;
        EXPECT_TRUE(seen.contains(QString::fromLatin1(c.text))) << seen.toStdString();
        EXPECT_FALSE(form->CalibrationDialogOpen());
    }
}

TEST(Zel40CalDialog, StartFollowsTheStagesAndTheResultChoiceSendsItsRequest)
{
    auto form = MakeMainWindow();
    form->Settings().LevelCAL = 9400;
    form->Settings().LevelMicCorr = -15;
    TMeterData& m = form->Meter();
    m.StatusKnown = true;
    m.Status = 0;
    struct Case {
        int stage;
        const char* button;   // the choice clicked ("" closes the box)
        int type;             // the request it sends
    } cases[] = {
        {2, "Confirm result", 3},     {2, "Discard result", 2},          {2, "", 2},
        {3, "Repeat calibration", 1}, {4, "Abort calibration", 2},       {5, "Reset calibration factor", 3},
        {6, "", 2},
    };
    for (const Case& c : cases) {
        m.Status = 0;
        TFormCAL dlg(*form);
        dlg.show();
        QApplication::processEvents();   // the first state query
        EXPECT_TRUE(m.CalRequest.Pending);
        EXPECT_EQ(m.CalRequest.Type, 0);
        EXPECT_FALSE(dlg.BtnStart()->isEnabled());   // no reply yet
        dlg.HandleCalReply(CalReply(0, 0, -32768, -32768, -32768, 0));
        ASSERT_TRUE(dlg.BtnStart()->isEnabled());
        dlg.Weighting(1)->setChecked(true);
        dlg.BtnStart()->click();
        EXPECT_FALSE(dlg.PanelTop()->isEnabled());
        EXPECT_EQ(m.CalRequest.Type, 1);
        EXPECT_EQ(m.CalRequest.CalLevel, 9400);
        EXPECT_EQ(m.CalRequest.MicCorr, -15);
        EXPECT_EQ(m.CalRequest.Weighting, 1);
        m.Status = 0x0002;
        m.CalRequest = {};
        dlg.HandleCalReply(CalReply(1, 0));   // taken, not running yet: ask again
        EXPECT_EQ(m.CalRequest.Type, 0);
        EXPECT_TRUE(m.CalRequest.Pending);
        dlg.HandleCalReply(CalReply(0, 1));
        dlg.HandleCalReply(CalReply(0, 1, 9385, 32767, -32768));
        EXPECT_EQ(dlg.Progress()->value(), 2);
        EXPECT_TRUE(dlg.BtnStop()->isEnabled());
        EXPECT_EQ(dlg.ValueLabel(1)->Text(), LevelText(2, false, -32768) + " dB");
        m.CalRequest = {};
        DialogDriver drv;
        QString text;
        bool levelsInSight = false;
        drv.Inspect([&](QWidget* box) {
            text = DialogDriver::Texts(box).join('\n');
            levelsInSight = !box->frameGeometry().intersects(ScreenAreaOf({dlg.NameLabel(0), dlg.ValueLabel(2)}));
        });
        if (*c.button)
            drv.Click(QString::fromUtf8(c.button)).Click(QStringLiteral("OK"));
        else
            drv.Key(Qt::Key_Escape);
        dlg.HandleCalReply(CalReply(0, c.stage));
        EXPECT_TRUE(WaitUntil([&] { return drv.Finished() && !dlg.ChoiceShown(); })) << c.stage;
        EXPECT_TRUE(m.CalRequest.Pending) << c.stage << c.button;
        EXPECT_EQ(m.CalRequest.Type, c.type) << c.stage << c.button;
        EXPECT_EQ(text.contains("successful"), c.stage == 2) << text.toStdString();
        EXPECT_TRUE(levelsInSight) << c.stage;   // the box leaves the level rows in sight
        // The echo of a discard or an abort closes with Cancel, that of a confirmation with OK.
        if (c.type != 1) {
            dlg.HandleCalReply(CalReply(c.type, 0));
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(dlg.result(), c.type == 3 ? QDialog::Accepted : QDialog::Rejected);
        }
    }
}

TEST(Zel40CalDialog, AbortTheMeterClosingTheBoxAndTheLevelsKept)
{
    auto form = MakeMainWindow();
    form->Settings().LevelCAL = 9400;
    form->Settings().LevelMicCorr = -15;
    TMeterData& m = form->Meter();
    m.StatusKnown = true;
    m.Status = 0;
    {
        TFormCAL dlg(*form);
        dlg.show();
        dlg.HandleCalReply(CalReply(0, 0, -32768, -32768, -32768, 0));
        dlg.EditCalLevel()->setText(QStringLiteral("94,5"));
        dlg.EditMicCorr()->setText(QStringLiteral("0.1"));
        dlg.BtnStartClick();
        dlg.HandleCalReply(CalReply(0, 1));
        // Abort: the next reply is not shown but answered with an abort.
        dlg.BtnStop()->click();
        m.CalRequest = {};
        dlg.HandleCalReply(CalReply(0, 1, 1, 2, 3));
        EXPECT_EQ(m.CalRequest.Type, 2);
        EXPECT_EQ(dlg.Progress()->value(), 1);
        // A stage 1 while a result box is shown closes the box and sends nothing for it.
        m.CalRequest = {};
        DialogDriver drv;
        drv.Do([&](QWidget* box) {
            EXPECT_EQ(box, dlg.ChoiceBox());
            dlg.HandleCalReply(CalReply(0, 1));
        });
        dlg.HandleCalReply(CalReply(0, 3));
        EXPECT_TRUE(WaitUntil([&] { return drv.Finished() && !dlg.ChoiceShown(); }));
        EXPECT_EQ(m.CalRequest.Type, 0);   // only the state query of the running reply
        // A state answer that crossed the choice shows no second box: the choice,
        // dropped with it by the main window, goes out again.
        {
            DialogDriver box;
            box.Click(QStringLiteral("Reset calibration factor")).Click(QStringLiteral("OK"));
            dlg.HandleCalReply(CalReply(0, 4));
            EXPECT_TRUE(WaitUntil([&] { return box.Finished() && !dlg.ChoiceShown(); }));
        }
        m.CalRequest = {};
        dlg.HandleCalReply(CalReply(0, 4));
        EXPECT_FALSE(dlg.ChoiceShown());
        QApplication::processEvents();
        EXPECT_EQ(dlg.ChoiceBox(), nullptr);
        EXPECT_TRUE(m.CalRequest.Pending);
        EXPECT_EQ(m.CalRequest.Type, 3);
        // The meter stops calibrating on its own: the dialog goes with Cancel.
        dlg.CancelByMeter();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    EXPECT_EQ(form->Settings().LevelCAL, 9450);
    EXPECT_EQ(form->Settings().LevelMicCorr, 10);
    {
        // Without START the levels stay as they were.
        TFormCAL dlg(*form);
        dlg.EditCalLevel()->setText(QStringLiteral("93"));
    }
    EXPECT_EQ(form->Settings().LevelCAL, 9450);
}
