// The mode tabs and "View" items against the simulated ZEL-40: what is asked before a
// mode change goes out, and that the tabs, the screens and the window height follow
// only the meter's reply.
#include "LiveFixture.h"

#include "ConfBox.h"
#include "DialogDriver.h"
#include "LabelParam.h"
#include "QUBTabSet.h"
#include "ZEL40FormCommon.h"
#include "ZEL40Fun.h"
#include "ZEL40Hist.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

using namespace zel40;
using namespace zel40test;

namespace {

void ClickTab(TMainForm& f, int tab)
{
    TQUBTabSet* tabs = f.TabSetMode();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->TabRect(tab).center());
}

bool ScreenShown(TMainForm& f, int mode)
{
    for (int k = 0; k < 4; ++k)
        if (f.Screen(k)->Widget()->isVisible() != (k == mode))
            return false;
    return true;
}

} // namespace

TEST(ModeTabs, APermissionMissingShowsTheMessageAndSendsNothing)
{
    LiveFixture fx;
    ASSERT_TRUE(fx.Start({"--functions", "0x19"}));   // no octave analyser
    ASSERT_TRUE(fx.Polls(1));
    QStringList texts;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); }).Click("OK");
    int from = fx.Mark();
    ClickTab(*fx.form, 1);
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(texts.join(' ').contains("No permissions to this mode.")) << texts.join('|').toStdString();
    EXPECT_LT(fx.Sent("07 1A", from, 1000), 0);
    EXPECT_EQ(fx.form->TabSetMode()->TabIndex(), 0);
    // An offered one goes out; the tab and the screen follow the meter's answer.
    from = fx.Mark();
    ClickTab(*fx.form, 2);
    EXPECT_EQ(fx.form->TabSetMode()->TabIndex(), 0);
    ASSERT_GE(fx.Sent("07 1A 01 02", from), 0);
    ASSERT_TRUE(WaitUntil([&] { return fx.form->TabSetMode()->TabIndex() == 2; }));
    EXPECT_TRUE(ScreenShown(*fx.form, 2));
    EXPECT_TRUE(fx.form->Action("MenuMode2")->isChecked());
    EXPECT_FALSE(fx.form->Action("MenuMode0")->isChecked());
}

TEST(ModeTabs, StopFirstWhileMeasuringAndSilenceWhileCalibrating)
{
    LiveFixture fx;
    ASSERT_TRUE(fx.Start());
    fx.Ctl("measuring 1");
    ASSERT_TRUE(fx.Polls(1));
    QStringList texts;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); }).Click("OK");
    int from = fx.Mark();
    ClickTab(*fx.form, 3);
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(texts.contains("First stop the measure")) << texts.join('|').toStdString();
    EXPECT_LT(fx.Sent("07 1A", from, 1000), 0);
    // While calibrating nothing is shown and nothing asked for.
    fx.Ctl("measuring 0");
    ASSERT_TRUE(fx.Polls(1));
    int boxes = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            ++boxes;
            m->close();
        }
    });
    watch.start(20);
    fx.form->Meter().Status |= stCalibrating;
    bool allow = true;
    fx.form->TabSetModeChange(3, allow);
    RunEventsFor(100);
    EXPECT_EQ(boxes, 0);
    EXPECT_FALSE(allow);
    EXPECT_FALSE(fx.form->Meter().ModeRequest.Pending);
}

TEST(ModeTabs, ResultsAreClearedOnlyAfterTheQuestion)
{
    LiveFixture fx;
    ASSERT_TRUE(fx.Start());
    fx.Ctl("results 1");
    ASSERT_TRUE(fx.Polls(1));
    ASSERT_TRUE(fx.form->ModeHasResults(0));
    QStringList texts;
    QString focused;
    DialogDriver no;
    no.Inspect([&](QWidget* d) {
          texts = DialogDriver::Texts(d);
          focused = DialogDriver::FocusedButtonText(d);
      })
        .Click("No");
    int from = fx.Mark();
    ClickTab(*fx.form, 3);
    EXPECT_TRUE(no.Finished());
    const QString question = texts.join(' ');
    EXPECT_TRUE(question.contains("Change the operating mode to") && question.contains("Infra G filter?") &&
                question.contains("The results will be cleared!"))
        << question.toStdString();
    EXPECT_EQ(focused, "No");
    EXPECT_LT(fx.Sent("07 1A", from, 1000), 0);
    EXPECT_TRUE(ScreenShown(*fx.form, 0));
    // Yes: 7 with 1 and the mode; the screens follow the meter.
    DialogDriver yes;
    yes.Click("Yes");
    from = fx.Mark();
    ClickTab(*fx.form, 3);
    EXPECT_TRUE(yes.Finished());
    ASSERT_GE(fx.Sent("07 1A 01 03", from), 0);
    ASSERT_TRUE(WaitUntil([&] { return ScreenShown(*fx.form, 3); }));
    EXPECT_EQ(fx.form->TabSetMode()->TabIndex(), 3);
    EXPECT_FALSE(fx.form->ModeHasResults(0));
}

TEST(ModeTabs, ARefusedRequestChangesNothing)
{
    LiveFixture fx;
    ASSERT_TRUE(fx.Start());
    ASSERT_TRUE(fx.Polls(1));
    fx.Ctl("fault refuse 7");
    const int from = fx.Mark();
    // Through the "View" item this time.
    fx.form->Action("MenuMode1")->trigger();
    ASSERT_GE(fx.Sent("07 1A 01 01", from), 0);
    ASSERT_GE(fx.sim->WaitMatch("^TX 68 .. .. 7F ", 20000, from), 0);
    ASSERT_TRUE(WaitUntil([&] { return !fx.form->Meter().ModeRequest.Pending; }));
    ASSERT_TRUE(fx.Polls(1));
    EXPECT_EQ(fx.form->TabSetMode()->TabIndex(), 0);
    EXPECT_TRUE(ScreenShown(*fx.form, 0));
    EXPECT_TRUE(fx.form->Action("MenuMode0")->isChecked());
    EXPECT_FALSE(fx.form->Action("MenuMode1")->isChecked());
}

// The window opens before the meter names its mode and grows when it does: it stands
// centred in the work area with the meter's readings.
TEST(ModeTabs, TheWindowStandsCentredOnceTheMetersReadingsShow)
{
    LiveFixture fx;
    ASSERT_TRUE(fx.Start());
    ASSERT_TRUE(fx.Polls(1));
    ASSERT_TRUE(ScreenShown(*fx.form, 0));
    QApplication::processEvents();
    const QRect area = zel40::WorkArea(fx.form.get());
    const QRect shown = fx.form->frameGeometry();
    // Placed before the window manager's frame is known: off by at most half of it.
    const int dy = (shown.height() - fx.form->height()) / 2 + 1, dx = (shown.width() - fx.form->width()) / 2 + 1;
    EXPECT_LE(std::abs(shown.center().y() - area.center().y()), dy) << shown.top() << " " << shown.bottom();
    EXPECT_LE(std::abs(shown.center().x() - area.center().x()), dx);
}

// Taller with the meter's screen, the main window standing at the foot of the screen moves
// up; the history window, taller with the meter mode's six parameter rows, does the same.
TEST(ModeTabs, WindowsGrownByTheModeStayOnTheScreen)
{
    LiveFixture fx;
    ASSERT_TRUE(fx.Start());
    fx.Ctl("mode 3");
    ASSERT_TRUE(fx.Polls(1));
    ASSERT_TRUE(WaitUntil([&] { return fx.form->ScreenMode() == 3; }));
    fx.form->MenuHistClick();
    auto* hist = dynamic_cast<TFormHist*>(fx.form->HistoryWindow());
    ASSERT_NE(hist, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return hist->isVisible() && hist->Editable() && hist->RowCount() == 3; }));
    const QRect area = zel40::WorkArea(fx.form.get());
    const auto toFoot = [&](QWidget* w, bool right) {
        QRect r = w->frameGeometry();
        r.moveBottom(area.bottom());
        if (right)
            r.moveRight(area.right());
        else
            r.moveLeft(area.left());
        w->move(r.topLeft());
        return r;
    };
    const QRect mainWas = toFoot(fx.form.get(), false), histWas = toFoot(hist, true);
    fx.Ctl("mode 0");
    ASSERT_TRUE(WaitUntil([&] { return fx.form->ScreenMode() == 0 && hist->RowCount() == 6 && !fx.form->Meter().HistSetupReadPending; }));
    // Both grown (and placed) by the mode's screen and rows.
    ASSERT_TRUE(WaitUntil([&] {
        return fx.form->frameGeometry().height() > mainWas.height() && hist->frameGeometry().height() > histWas.height();
    }));
    for (const auto& [w, was] : {std::pair<QWidget*, QRect>{fx.form.get(), mainWas}, {hist, histWas}}) {
        const QRect now = w->frameGeometry();
        const std::string what = w->objectName().toStdString();
        EXPECT_GT(now.height(), was.height()) << what;
        EXPECT_EQ(now.bottom(), area.bottom()) << what;
        EXPECT_TRUE(area.contains(now)) << what << " " << now.top() << "-" << now.bottom();
        EXPECT_EQ(now.left(), was.left()) << what;
    }
}

TEST(ModeTabs, TheWindowHeightFollowsTheModeAndModesWithoutAScreen)
{
    LiveFixture fx;
    ASSERT_TRUE(fx.Start());
    ASSERT_TRUE(fx.Polls(1));
    auto* common = dynamic_cast<TFormCommon*>(fx.form->CommonPanel());
    const int meterHeight = fx.form->height();
    const int settingsTop = common->BtnSettings()->y();
    fx.Ctl("mode 3");
    ASSERT_TRUE(fx.Polls(1));
    const int infraHeight = fx.form->height();
    EXPECT_LT(infraHeight, meterHeight);
    EXPECT_EQ(fx.form->TabSetMode()->TabIndex(), 3);
    // The FFT mode has no screen and no tab: the common panel alone, the window
    // shrinks to it, the tabs stay and the mode items are all unchecked.
    fx.Ctl("mode 4");
    ASSERT_TRUE(fx.Polls(1));
    EXPECT_TRUE(ScreenShown(*fx.form, -1));
    EXPECT_TRUE(common->isVisible());
    EXPECT_LT(fx.form->height(), infraHeight);
    EXPECT_EQ(common->y(), 4);
    EXPECT_EQ(fx.form->TabSetMode()->TabIndex(), 3);
    for (int m = 0; m < 4; ++m)
        EXPECT_FALSE(fx.form->Action(QStringLiteral("MenuMode%1").arg(m).toLatin1().constData())->isChecked()) << m;
    // Rows 0 and 5 and the reset choice hidden, the other rows spread over the panel.
    EXPECT_EQ(common->LaidOutMode(), 4);
    EXPECT_FALSE(common->NameLabel(0)->isVisible());
    EXPECT_FALSE(common->NameLabel(5)->isVisible());
    EXPECT_FALSE(common->ChBResetPrevMeas()->isVisible());
    EXPECT_TRUE(common->NameLabel(1)->isVisible());
    EXPECT_EQ(common->BtnSettings()->y(), settingsTop);
    // The history row's text is not shown, the overloads read "NO".
    ASSERT_TRUE(fx.Polls(1));
    EXPECT_EQ(common->ValueLabel(0)->Text(), "NO");
    EXPECT_EQ(common->ValueLabel(1)->Text(), "NO");
    // Back to the meter: its height again.
    fx.Ctl("mode 0");
    ASSERT_TRUE(fx.Polls(1));
    EXPECT_EQ(fx.form->height(), meterHeight);
    EXPECT_EQ(fx.form->TabSetMode()->TabIndex(), 0);
    EXPECT_TRUE(fx.form->Action("MenuMode0")->isChecked());
    ASSERT_TRUE(fx.Polls(1));
    EXPECT_TRUE(fx.form->Action("MenuMode0")->isChecked());   // polls keep it checked
    // A mode reply with a mode that is not offered unchecks the items only.
    fx.form->ChangeMode(kModeNone);
    EXPECT_FALSE(fx.form->Action("MenuMode0")->isChecked());
    EXPECT_TRUE(ScreenShown(*fx.form, 0));
}
