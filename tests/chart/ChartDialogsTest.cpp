// The chart's dialogs: the viewing range, the skip threshold and the set-cursors dialog
// in its cursor and range modes.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "ChartFixtures.h"
#include "DialogDriver.h"
#include "DualTrackBar.h"
#include "QUB1.h"
#include "QUBDateTimeEdit.h"
#include "ZiruvavChartValues.h"
#include "ZiruvavLevels.h"
#include "ZiruvavSetMark.h"
#include "ZiruvavSetShowRange.h"
#include "ZiruvavTime.h"
#include "ZiruvavValToCut.h"

using namespace ziruvav;
using namespace chartfix;

namespace {

// Levels from 42.3 to 97.0 dB, the last record (120 dB) skipped.
std::unique_ptr<TData> RangedHistory()
{
    // The levels are tenths of a decibel, one per record for the single parameter code 8, so 423
    // stands for 42.3 dB.
    auto unit = fixture::Processed(History(0, {8}, 5, [](int r, int, int) -> int16_t {
        static const int16_t v[5] = {423, 600, 970, 800, 1200};
        return v[r];
    }), 1);
    // Skipping the 120 dB record is what tells the two automatic fits apart. A fit over everything
    // must reach 120, a fit over the used records only 97.0.
    unit->SetRecordUsed(4, false);
    return unit;
}

// Compares the state of each direct child with whether it is the cancel button, so a disabled
// cancel button fails the check just as an enabled other widget does. Widgets nested deeper are
// not looked at.
bool OnlyCancelEnabled(const QWidget* dlg, const QWidget* cancel)
{
    for (const QWidget* w : dlg->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isEnabled() != (w == cancel))
            return false;
    return true;
}

} // namespace

TEST(ShowRangeDialog, EditsKeepAStepApartAndFitsFollowTheData)
{
    fixture::Language en(1);
    auto unit = RangedHistory();
    TFormSetShowRange dlg(nullptr, 1, unit.get());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("ZEL Ziruvav   Viewing range"));
    EXPECT_EQ(dlg.LabelUserName->text(), QStringLiteral("brak"));
    EXPECT_EQ(dlg.MinEdit->Value(), unit->ShowRangeLow());
    EXPECT_EQ(dlg.MaxEdit->Value(), unit->ShowRangeHigh());
    EXPECT_TRUE(dlg.RBDefault->text().endsWith(QStringLiteral(" (%1 ÷ %2dB)")
                                                   .arg(unit->DefaultShowRangeLow())
                                                   .arg(unit->DefaultShowRangeHigh())));
    // A minimum at or above the maximum is kept a step below it.
    dlg.MinEdit->SetValue(dlg.MaxEdit->Value() + 20);
    // The step is 5 dB. With a maximum of 100, for example, the 120 asked for here would end as
    // 95. The edit and the stored RangeMin must both take the corrected value.
    EXPECT_EQ(dlg.MinEdit->Value(), dlg.MaxEdit->Value() - 5);
    EXPECT_EQ(dlg.RangeMin, dlg.MinEdit->Value());

    struct Case {
        QRadioButton* button;
        int16_t low, high;
    };
    // Automatic fits round outwards to whole scale values: 42.3 goes down to 40, 97.0 up to 100,
    // and 120.0 stays 120. The default range comes from the unit and ignores the levels.
    const Case cases[] = {{dlg.RBAutoAll, 40, 120}, {dlg.RBAutoUse, 40, 100},
                          {dlg.RBDefault, unit->DefaultShowRangeLow(), unit->DefaultShowRangeHigh()}};
    for (const Case& c : cases) {
        c.button->click();
        EXPECT_TRUE(c.button->isChecked());
        EXPECT_EQ(dlg.RangeMin, c.low);
        EXPECT_EQ(dlg.RangeMax, c.high);
        EXPECT_EQ(dlg.MinEdit->Value(), c.low);
        EXPECT_EQ(dlg.MaxEdit->Value(), c.high);
    }
    // Editing a value after a fit clears the radio buttons.
    dlg.MaxEdit->SetValue(dlg.MaxEdit->Value() + 5);
    EXPECT_FALSE(dlg.RBAutoAll->isChecked() || dlg.RBAutoUse->isChecked() || dlg.RBDefault->isChecked());
    // Esc in an edit cancels the dialog.
    DialogDriver drv;
    // The steps are queued before exec(), since that call blocks until the dialog closes. Focus
    // goes to the inner edit first, so that Escape arrives there and not at the dialog itself.
    drv.Do([&](QWidget*) { dlg.MinEdit->Edit()->setFocus(); }).Key(Qt::Key_Escape);
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_TRUE(drv.Finished());
}

TEST(ShowRangeDialog, AFitWithoutLevelsKeepsTheRangeAndOtherUnitsOnlyCancel)
{
    fixture::Language pl(0);
    // Every level is -32768, the unset mark, so a fit finds neither a minimum nor a maximum.
    auto empty = fixture::Processed(History(0, {8}, 3, [](int, int, int) -> int16_t { return -32768; }), 1);
    empty->SetUserName(QStringLiteral("Pomiar"));
    TFormSetShowRange dlg(nullptr, 0, empty.get());
    EXPECT_EQ(dlg.LabelUserName->text(), QStringLiteral("Pomiar"));
    const int low = dlg.MinEdit->Value(), high = dlg.MaxEdit->Value();
    dlg.RBAutoAll->click();
    EXPECT_EQ(dlg.MinEdit->Value(), low);
    EXPECT_EQ(dlg.MaxEdit->Value(), high);
    EXPECT_EQ(dlg.RangeMin, low);
    // The button does not stay checked, because the range shown is not the result of a fit.
    EXPECT_FALSE(dlg.RBAutoAll->isChecked());

    // A single measurement is no history to set a range for: the dialog holds no data, falls back
    // to 10 to 100 and leaves the user only the way out.
    auto single = fixture::Processed(fixture::Meas(0), 0);
    TFormSetShowRange none(nullptr, 0, single.get());
    EXPECT_EQ(none.Data(), nullptr);
    EXPECT_TRUE(OnlyCancelEnabled(&none, none.BtnCancel));
    EXPECT_EQ(none.RangeMin, 10);
    EXPECT_EQ(none.RangeMax, 100);
    EXPECT_TRUE(none.LabelUserName->text().isEmpty());
}

TEST(ThresholdDialog, StartsAtTheRangeAndTakesOnlyNumbers)
{
    // The flag selects skipping above the threshold, which starts at the upper end, 130. Skipping
    // below starts at the lower end, 30. The last argument is a limit level, and -32768 means
    // unset, hence the disabled limit button.
    TFormValToCut above(nullptr, 1, true, 30.0, 130.0, int16_t(-32768));
    EXPECT_EQ(above.LCaption->text(), QStringLiteral("Skip samples greater than: "));
    EXPECT_EQ(above.EditdB->text(), FormatFixed(130.0, 4, 1));
    EXPECT_DOUBLE_EQ(above.Value, 130.0);
    EXPECT_TRUE(above.BtnOK->isEnabled());
    EXPECT_FALSE(above.BtnSetLimit->isEnabled());
    above.EditdB->setText(QStringLiteral("x"));
    EXPECT_FALSE(above.BtnOK->isEnabled());
    above.EditdB->setText(QString(DecimalSeparator()));
    EXPECT_FALSE(above.BtnOK->isEnabled());
    above.BtnSetMin->click();
    EXPECT_DOUBLE_EQ(above.Value, 30.0);

    // This time the limit is set: 655 tenths, which the limit button turns into 65.5 dB.
    TFormValToCut below(nullptr, 0, false, 30.0, 130.0, int16_t(655));
    EXPECT_EQ(below.LCaption->text(), QString::fromUtf8("Pomijaj próbki poniżej wartości: "));
    EXPECT_DOUBLE_EQ(below.Value, 30.0);
    below.BtnSetLimit->click();
    EXPECT_DOUBLE_EQ(below.Value, 65.5);
    // Enter in the edit closes the dialog with OK.
    DialogDriver drv;
    // The comma must be read as a decimal mark. The value also lies outside 30 to 130, which shows
    // that the range supplies starting values and does not bound what is typed.
    drv.Do([](QWidget* d) {
           auto* e = d->findChild<QLineEdit*>();
           e->setFocus();
           e->setText(QStringLiteral("-12,5"));
       })
        .Key(Qt::Key_Return);
    EXPECT_EQ(below.exec(), QDialog::Accepted);
    EXPECT_TRUE(drv.Finished());
    EXPECT_DOUBLE_EQ(below.Value, -12.5);
}

TEST(SetMarkDialog, CursorModeMovesTheChartsCursors)
{
    Harness h(1, QSize(700, 500));
    TData* d = h.Show(fixture::Processed(History(0, {8}, 10, [](int r, int, int) { return int16_t(500 + r); }), 1));
    ASSERT_EQ(h.frame->ChartKind(), 1);
    TFormSetMark dlg(nullptr, 1, h.frame.get());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("ZEL Ziruvav  Set markers"));
    // Cursor mode has no OK button because each edit acts on the chart at once, as the checks
    // below rely on.
    EXPECT_FALSE(dlg.BtnOK->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.LeftNumberEdit->Value(), 0);   // off
    // One second in days, the unit of the date and time values. It is also the distance between
    // two records here.
    const double p = 1000 / MsPerDay;
    // By number: the left cursor on the third record.
    dlg.LeftNumberEdit->SetValue(3);
    // The dialog counts records from 1 and uses 0 for off, while the unit counts from 0 and uses
    // -1. Number 3 is therefore cursor 2.
    EXPECT_EQ(d->CursorA(), 2);
    EXPECT_EQ(h.frame->CursorBar->LeftIndex(), 2);
    EXPECT_EQ(dlg.LeftNumberEdit->Value(), 3);
    // The left time before the first record switches it off.
    dlg.LeftDateTimeEdit->SetDateTime(d->StartTime() - p);
    EXPECT_EQ(d->CursorA(), -1);
    EXPECT_EQ(dlg.LeftNumberEdit->Value(), 0);
    // With the right cursor off, its number stepped down from 0 puts it on the last record.
    EXPECT_EQ(dlg.RightNumberEdit->Value(), 0);
    dlg.RightNumberEdit->SetValue(-1);
    EXPECT_EQ(d->CursorB(), 9);
    EXPECT_EQ(dlg.RightNumberEdit->Value(), 10);
    // The right time past the last record switches it off.
    dlg.RightDateTimeEdit->SetDateTime(d->EndTime() + p);
    EXPECT_EQ(d->CursorB(), -1);
    // The full range, then "Hide".
    dlg.BtnAllHistory->click();
    EXPECT_EQ(d->CursorA(), 0);
    EXPECT_EQ(d->CursorB(), 9);
    dlg.BtnRightOFF->click();
    EXPECT_EQ(d->CursorB(), -1);
    EXPECT_EQ(dlg.RightNumberEdit->Value(), 0);
    // A locked unit refuses: the dialog shows the cursor that stayed.
    fixture::Boxes boxes;
    d->SetLocked(1);
    dlg.LeftNumberEdit->SetValue(5);
    QApplication::processEvents();
    EXPECT_EQ(d->CursorA(), 0);
    // Number 1 is record 0, where the full range had put the left cursor, and not the refused 5.
    EXPECT_EQ(dlg.LeftNumberEdit->Value(), 1);
}

TEST(SetMarkDialog, HiddenSkippedSamplesAreSteppedOver)
{
    Harness h(1, QSize(700, 500));
    auto unit = fixture::Processed(History(0, {8}, 10, [](int r, int, int) { return int16_t(500 + r); }), 1);
    // Record 5 lies between shown records and tests stepping over. Record 9 is the last one, so
    // nothing shown follows record 8.
    for (int r : {5, 9})
        unit->SetRecordUsed(r, false);
    unit->SetShowSkipped(0);
    unit->SetCursorA(4);
    // The unit is moved into the harness, so from here on it is reached only through d.
    TData* d = h.Show(std::move(unit));
    TFormSetMark dlg(nullptr, 1, h.frame.get());
    const double p = 1000 / MsPerDay;
    // Later from record 4 onto the hidden record 5: the cursor goes on to record 6.
    dlg.LeftDateTimeEdit->SetDateTime(dlg.LeftDateTimeEdit->Value + p);
    EXPECT_EQ(d->CursorA(), 6);
    // Earlier onto record 5 again: back to record 4.
    dlg.LeftDateTimeEdit->SetDateTime(dlg.LeftDateTimeEdit->Value - p);
    EXPECT_EQ(d->CursorA(), 4);
    // The right cursor on the last shown record (8): one step later switches it off.
    dlg.RightNumberEdit->SetValue(9);
    // Numbers go on counting hidden records: 9 is record 8, although only eight records up to
    // there are shown.
    ASSERT_EQ(d->CursorB(), 8);
    dlg.RightDateTimeEdit->SetDateTime(dlg.RightDateTimeEdit->Value + p);
    EXPECT_EQ(d->CursorB(), -1);
}

TEST(SetMarkDialog, ClosesItselfWhenTheMainWindowCloses)
{
    Harness h(0, QSize(600, 400));
    h.Show(fixture::Processed(History(0, {8}, 10, [](int r, int, int) { return int16_t(500 + r); }), 1));
    TFormSetMark dlg(nullptr, 0, h.frame.get());
    EXPECT_EQ(dlg.BtnClose->text(), QStringLiteral("Zamknij"));
    // The timer is started before exec() and fires inside its event loop. If the dialog ignored
    // the signal, exec() would not return and the test would hang.
    QTimer::singleShot(50, [] { emit ViewerEvents().MainClosing(); });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
}

TEST(SetMarkDialog, RangeModeKeepsTheFirstBeforeTheLast)
{
    Harness h(1, QSize(600, 400));
    h.Show(fixture::Processed(History(0, {8}, 10, [](int r, int, int) { return int16_t(500 + r); }), 1));
    // The last two arguments are record indexes counted from 0. No unit or frame is passed; the
    // full range of 0 to 9 expected below matches the unit shown in the harness.
    TFormSetMark dlg(nullptr, 1, 1, 2, 5);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("ZEL Ziruvav  Data range"));
    EXPECT_TRUE(dlg.BtnOK->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.BtnLeftOFF->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.LeftSample(), 2);
    EXPECT_EQ(dlg.RightSample(), 5);
    // Number 2 is record 1, which lies before the first record, 2.
    dlg.RightNumberEdit->SetValue(2);
    EXPECT_EQ(dlg.RightSample(), 2);   // raised to the first
    // Number 8 is record 7, beyond the last record, now 2. The edit being changed gives way and
    // the other end stays.
    dlg.LeftNumberEdit->SetValue(8);
    EXPECT_EQ(dlg.LeftSample(), 2);    // lowered to the last
    // The right number is set twice because the first attempt can be held back by the old left
    // end. In the first pass, number 1 is raised to record 2, then the left end drops to 0, and
    // only then can the right end reach 0. The full range must open up from there, and from 0 to 3
    // in the second pass.
    for (int right : {1, 4}) {
        dlg.RightNumberEdit->SetValue(right);
        dlg.LeftNumberEdit->SetValue(1);
        dlg.RightNumberEdit->SetValue(right);
        dlg.BtnAllHistory->click();
        EXPECT_EQ(dlg.LeftSample(), 0) << right;
        EXPECT_EQ(dlg.RightSample(), 9) << right;
    }
}

TEST(SetMarkDialog, AsksARangeOfTheGivenUnit)
{
    fixture::Language en(1);
    auto unit = fixture::Processed(History(0, {8}, 10, [](int r, int, int) { return int16_t(500 + r); }), 1);
    // These serve as both input and result: the dialog opens with them, and OK writes the chosen
    // range back.
    int32_t first = 1, last = 3;
    DialogDriver drv;
    drv.Do([](QWidget* d) {
           auto* m = qobject_cast<TFormSetMark*>(d);
           // A failed assertion leaves only this lambda and not the whole test.
           ASSERT_NE(m, nullptr);
           EXPECT_EQ(m->LeftSample(), 1);
           m->RightNumberEdit->SetValue(8);
       })
        .Click("OK");
    EXPECT_TRUE(AskSampleRange(nullptr, unit.get(), 1, first, last));
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(first, 1);
    // Number 8 comes back as index 7.
    EXPECT_EQ(last, 7);
}
