// ZEL40's dialogs on the simulated ZEL-40, driven as a user drives them: the frames
// they lead to in the simulator's log and what they show.
#include "ConfBox.h"
#include "DialogDriver.h"
#include "LiveFixture.h"
#include "ZEL40CAL.h"
#include "ZEL40Hist.h"
#include "ZEL40SetDateTime.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QTimer>

using namespace zel40;
using zel40test::LiveFixture;

namespace {

} // namespace

TEST(Zel40DialogsLive, TheClockSetToThePcsAndClosedByTheMetersAnswer)
{
    // The log position is taken before the dialog opens, so the later search for the set frame
    // passes over whatever was sent while connecting. The driver's steps are laid down beforehand
    // too, because the menu call does not return until the dialog is gone.
    LiveFixture fx;
    ASSERT_TRUE(fx.Start());
    ASSERT_TRUE(WaitUntil([&] { return fx.form->Meter().ClockKnown; }));
    const int mark = fx.Mark();
    DialogDriver drv;
    QString title;
    drv.Inspect([&](QWidget* dlg) { title = dlg->windowTitle(); })
        .WaitFor([](QWidget* dlg) { return DialogDriver::FindButton(dlg, "Set") &&
                                           DialogDriver::FindButton(dlg, "Set")->isEnabled(); })
        .Click("with PC")
        .Click("Set");
    fx.form->MenuDateTimeClick();   // returns when the meter confirmed the set
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(title, "ZEL40 Set date/time");
    const int at = fx.Sent("05 1A 01", mark);
    // The log line reads "RX 68 ..", so the hex starts at character 3 and each byte takes three
    // characters; 14 bytes are cut out and fromHex skips the blanks. Bytes 0 to 5 are 68, two more
    // header bytes and 05 1A 01, which puts the second at 6, the day at 9 and the year, low byte
    // first, at 11 and 12.
    ASSERT_GE(at, 0);
    // second, minute, hour, day, month, year: the PC's date is in the frame.
    const QByteArray frame = QByteArray::fromHex(fx.sim->Line(at).mid(3, 3 * 14).toLatin1());
    const QDate today = QDate::currentDate();
    EXPECT_EQ(uint8_t(frame[9]), today.day());
    EXPECT_EQ(uint8_t(frame[10]), today.month());
    EXPECT_EQ(uint8_t(frame[11]) | (uint8_t(frame[12]) << 8), today.year());
    EXPECT_FALSE(fx.form->CalibrationDialogOpen());
}

TEST(Zel40DialogsLive, ACalibrationRunToEachStageAndTheChoiceSent)
{
    LiveFixture fx;
    ASSERT_TRUE(fx.Start());
    // Levels are in hundredths of a dB and go out low byte first: 9400 is 0x24B8, sent as B8 24,
    // and -15 is 0xFFF1, sent as F1 FF.
    fx.form->Settings().LevelCAL = 9400;
    fx.form->Settings().LevelMicCorr = -15;
    fx.Ctl("calsteps 2");
    struct Case {
        int stage;
        const char* text;     // part of the result message
        const char* choice;
        const char* sent;     // the request of the choice
        bool closes;          // the meter's echo closes the dialog
    } cases[] = {
        {2, "Calibration was successful.", "Confirm result", "04 1A 03", true},
        {3, "Unstable reading.", "Reset calibration factor", "04 1A 03", true},
        {4, "Value out of range.", "Abort calibration", "04 1A 02", true},
        {5, "Calibration aborted by user.", "Abort calibration", "04 1A 02", true},
        {6, "Overrange.", "Repeat calibration", "04 1A 01 B8 24 F1 FF 00", false},
    };
    for (const Case& c : cases) {
        fx.Ctl(QStringLiteral("calresult %1").arg(c.stage));
        const int mark = fx.Mark();
        // START once it is offered, then the result box answered with the choice (a
        // repeat is answered the second time with an abort).
        QString message;
        int boxes = 0;
        bool started = false;
        // A QPointer turns null when its box is destroyed, so a second box that happens to get the
        // same address still counts as new.
        QPointer<QWidget> lastBox;
        QTimer user;
        user.setInterval(20);
        // MenuCALClick blocks while the dialog is open, so the user's part runs from this timer
        // inside the nested event loop. Each tick looks at the active modal window and does at
        // most one step: answer a box, press START or press Close.
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* cal = dynamic_cast<TFormCAL*>(QApplication::activeModalWidget());
            if (!cal) {
                auto* box = qobject_cast<TConfirmForm*>(QApplication::activeModalWidget());
                if (box && box != lastBox) {
                    lastBox = box;
                    message = DialogDriver::Texts(box).join('\n');
                    // Only the first box gets the choice of the case. With stage 6 the repeated
                    // run ends in a second box, which is aborted; repeating again would never end.
                    const QString choice = QString::fromLatin1(boxes++ == 0 ? c.choice : "Abort calibration");
                    if (QAbstractButton* b = DialogDriver::FindButton(box, choice))
                        b->click();
                    if (QAbstractButton* ok = DialogDriver::FindButton(box, QStringLiteral("OK")))
                        ok->click();
                }
                return;
            }
            // The flag keeps START to one click per case, even if the button is enabled again
            // after the run.
            if (!started && cal->BtnStart()->isEnabled()) {
                started = true;
                cal->BtnStart()->click();
            }
            // Two boxes are expected only in the repeat case. If the dialog is still the active
            // window after the second one, Close ends it so that MenuCALClick can return.
            if (boxes == 2 && !cal->ChoiceShown())
                cal->BtnClose()->click();
        });
        user.start();
        fx.form->MenuCALClick();
        user.stop();
        EXPECT_EQ(boxes, c.closes ? 1 : 2) << c.stage;
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.text))) << message.toStdString();
        EXPECT_GE(fx.Sent("04 1A 01 B8 24 F1 FF 00", mark), 0) << c.stage;   // 94.00 dB, -0.15 dB, A
        EXPECT_GE(fx.Sent(QString::fromLatin1(c.sent), mark + 1), 0) << c.stage;
        EXPECT_FALSE(fx.form->CalibrationDialogOpen());
        // The next case opens the dialog again, so the status bit of value 2 has to be off first;
        // otherwise that run would begin with the state left by this one.
        ASSERT_TRUE(WaitUntil([&] { return fx.form->Meter().StatusKnown && !(fx.form->Meter().Status & 2); }))
            << c.stage;
    }
    EXPECT_EQ(fx.form->Settings().LevelCAL, 9400);
}

TEST(Zel40DialogsLive, AHistoryStartSendsTheSetupThenTheSwitch)
{
    LiveFixture fx;
    ASSERT_TRUE(fx.Start());
    fx.Ctl("histname old");
    fx.form->MenuHistClick();
    auto* hist = dynamic_cast<TFormHist*>(fx.form->HistoryWindow());
    ASSERT_NE(hist, nullptr);
    // Typing has to wait for the meter's own setup, recognised by the name "old": a setup reply
    // fills the name field and would overwrite text entered earlier.
    ASSERT_TRUE(WaitUntil([&] { return hist->isVisible() && hist->Editable() && hist->EditFileName()->text() == "old"; }));
    // Docked beside the main window (left of it when the right side has no room), bottoms level.
    const QRect main = fx.form->frameGeometry(), own = hist->frameGeometry();
    EXPECT_EQ(own.bottom(), main.bottom());
    // QRect::right() is the last column inside the frame, so the neighbour begins at right() + 1.
    // On the left side the position is held at 0: a main window at 300 and a dialog 400 wide give
    // 0, not -100.
    EXPECT_TRUE(own.left() == main.right() + 1 || own.left() == std::max(0, main.left() - own.width())) << own.left();
    hist->EditFileName()->selectAll();
    QTest::keyClicks(hist->EditFileName(), "Pomiar_7");
    hist->CBInterval()->setCurrentIndex(1);   // 1s
    hist->ChooseParameter(0, 8);
    ASSERT_TRUE(hist->BtnStart()->isEnabled());
    const int mark = fx.Mark();
    hist->BtnStart()->click();
    // The name field lowers the case and drops the underscore, so "Pomiar_7" is sent as "pomiar7"
    // with a closing NUL. One click causes both frames, and the setup must come first for the
    // recording to start under the new name.
    const int set = fx.Sent("08 1A 01 70 6F 6D 69 61 72 37 00", mark);
    const int on = fx.Sent("09 1A 01", mark);
    ASSERT_GE(set, 0);
    ASSERT_GE(on, 0);
    EXPECT_LT(set, on);
    ASSERT_TRUE(WaitUntil([&] { return hist->LabelValTimeHist()->text() == "Active"; }));
    EXPECT_FALSE(hist->BtnStart()->isEnabled());
    EXPECT_TRUE(WaitUntil([&] { return hist->BtnStop()->isEnabled(); }));
    hist->BtnStop()->click();
    // The same mark still serves, since the switch-on frame ends in 01 and cannot match 09 1A 00.
    EXPECT_GE(fx.Sent("09 1A 00", mark), 0);
    ASSERT_TRUE(WaitUntil([&] { return hist->LabelValTimeHist()->text() == "Inactive"; }));
    hist->BtnClose()->click();
    EXPECT_FALSE(hist->isVisible());
}
