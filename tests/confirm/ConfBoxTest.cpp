// The confirmation dialog, answered live as a user would.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <type_traits>
#include <vector>

#include "ConfBox.h"
#include "DialogDriver.h"
#include "OtherObjects.h"

namespace {

// Fixture for the dialog tests. The dialog takes its language, modes, lists and beep from globals,
// so they are put back to known values both before and after each test; a test may change them
// freely and even stop at a failed ASSERT without affecting the next one.
class ConfBox : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Language 21 gives the Polish captions that most tests click by text. The index and mask
    // pointers must return to null because tests aim them at their own local variables, which are
    // gone once the test ends.
    static void Reset()
    {
        ConfirmLanguage = 21;
        ConfirmCenterOnParent = false;
        ConfirmOKMode = false;
        ConfirmOKSkipMode = false;
        ConfirmRadioCaptions.clear();
        ConfirmRadioIndex = nullptr;
        ConfirmCheckCaptions.clear();
        ConfirmCheckMask = nullptr;
        // An empty beep function keeps the tests silent. It also replaces the recorder that the
        // icon test installs, which holds a reference to a local vector.
        SetConfirmBeep([](uint32_t) {});
    }
};

const QString kText = QStringLiteral("Zapisać zmiany?");
const QString kCaption = QStringLiteral("ZEL Ziruvav");

// --- Button sets: which buttons show, in which order and rows -------------------

struct SetCase {
    const char* name;
    int language;
    std::function<void()> call;       // opens the dialog
    QStringList buttons;              // visible buttons in tab order
    bool twoRows;
};

// The show functions do not return until the dialog is answered, so each case queues its steps on
// the driver first: one step reads the buttons from the live dialog, then Esc closes it.
// Expectations on the collected values follow after the call.
TEST_F(ConfBox, ButtonSetsAndCaptions)
{
    // Builds the call for a row of the table. Both flags are captured by value because the
    // returned closure runs later, in the loop, when the factory's parameters no longer exist.
    const auto dlg = [](bool ok, bool all) {
        return [ok, all] { ConfirmDlg(nullptr, kText, kCaption, ok, all, MB_ICONQUESTION); };
    };
    // Targets for the reference parameters of ConfirmOkSkipCheck. The table's closures refer to
    // them, so they must live as long as the table; their values are not looked at here.
    bool chk = false, skipped = false;
    const std::vector<SetCase> cases = {
        {"plain", 21, dlg(false, false), {"Tak", "Nie", "Anuluj"}, false},
        {"to-all", 21, dlg(false, true),
         {"Tak", "Nie", "Pomiń", "Tak na wszystkie", "Nie na wszystkie", "Anuluj"}, true},
        {"to-all wins over OK-only", 21, dlg(true, true),
         {"Tak", "Nie", "Pomiń", "Tak na wszystkie", "Nie na wszystkie", "Anuluj"}, true},
        {"OK only", 21, dlg(true, false), {"OK"}, false},
        {"OK only English", 9, dlg(true, false), {"OK"}, false},
        {"plain English", 9, dlg(false, false), {"Yes", "No", "Cancel"}, false},
        {"to-all English", 9, dlg(false, true),
         {"Yes", "No", "Skip", "Yes to all", "No to all", "Cancel"}, true},
        {"language 1045 is Polish", 1045, dlg(false, false), {"Tak", "Nie", "Anuluj"}, false},
        {"yes/no", 21, [] { ConfirmYesNo(nullptr, kText, kCaption, 0); }, {"Tak", "Nie"}, false},
        {"OK mode", 21,
         [] {
             // Set and put back inside the call itself, so that the rows after this one run in the
             // normal mode. In this mode No takes Cancel's caption while Cancel stays visible,
             // which is why "Anuluj" is expected twice.
             ConfirmOKMode = true;
             ConfirmDlg(nullptr, kText, kCaption, false, false, 0);
             ConfirmOKMode = false;
         },
         {"OK", "Anuluj", "Anuluj"}, false},
        {"OK/Skip with check", 21,
         [&] { ConfirmOkSkipCheck(nullptr, kText, kCaption, QStringLiteral("Zawsze"), chk, skipped, 0); },
         {"OK", "Pomiń", "Zawsze"}, false},
        {"OK/Skip English", 9,
         [&] { ConfirmOkSkipCheck(nullptr, kText, kCaption, QStringLiteral("Always"), chk, skipped, 0); },
         {"OK", "Skip", "Always"}, false},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConfirmLanguage = c.language;
        // Starts empty, so a dialog that was never inspected fails the comparison with the
        // expected buttons.
        QStringList seen;
        bool rowsSeen = false;
        DialogDriver drv;
        drv.Inspect([&](QWidget* d) {
               auto* f = qobject_cast<TConfirmForm*>(d);
               // ASSERT leaves just this lambda, not the test; it keeps the lines below from using
               // a null form.
               ASSERT_NE(f, nullptr);
               seen = DialogDriver::ButtonTexts(d);
               EXPECT_EQ(d->windowTitle(), kCaption);
               // The position is read even when Cancel is hidden, so in a one-row set a hidden
               // Cancel may not lie below Yes. The stricter check, the same y, is made when Cancel
               // can be seen.
               rowsSeen = f->BtnCancel()->y() > f->BtnYes()->y();
               if (!c.twoRows && f->BtnCancel()->isVisible()) {
                   EXPECT_EQ(f->BtnCancel()->y(), f->BtnYes()->y());
               }
           })
            .Key(Qt::Key_Escape);
        c.call();
        EXPECT_TRUE(drv.Finished());
        EXPECT_EQ(seen, c.buttons);
        EXPECT_EQ(rowsSeen, c.twoRows);
    }
}

// --- Result codes: each button, Esc and the title-bar close ---------------------

struct CodeCase {
    const char* name;
    bool okOnly, toAll;
    // Queues the user's steps on the driver; it is called before the dialog is opened.
    std::function<void(DialogDriver&)> answer;
    uint8_t code;
};

// Runs each way of answering through ConfirmDlg and compares the returned code. Esc and the
// title-bar close give Cancel's code in each set tried, also in the OK-only set, which has no
// Cancel button, and there the OK button itself gives Yes's code.
TEST_F(ConfBox, ResultCodesOfEveryAnswer)
{
    // Keeps the bare pointer, which is fine for the string literals passed here. The captions hold
    // Polish letters, so they are converted from UTF-8 explicitly.
    const auto click = [](const char* t) { return [t](DialogDriver& d) { d.Click(QString::fromUtf8(t)); }; };
    const auto key = [](int k) { return [k](DialogDriver& d) { d.Key(k); }; };
    const std::vector<CodeCase> cases = {
        {"Yes", false, false, click("Tak"), crYes},
        {"No", false, false, click("Nie"), crNo},
        {"Cancel", false, false, click("Anuluj"), crCancel},
        {"Skip", false, true, click("Pomiń"), crSkip},
        {"Yes to all", false, true, click("Tak na wszystkie"), crYesToAll},
        {"No to all", false, true, click("Nie na wszystkie"), crNoToAll},
        {"Cancel of to-all", false, true, click("Anuluj"), crCancel},
        {"OK only gives Yes", true, false, click("OK"), crYes},
        {"Esc in plain set", false, false, key(Qt::Key_Escape), crCancel},
        {"Esc in to-all set", false, true, key(Qt::Key_Escape), crCancel},
        {"Esc in OK-only set", true, false, key(Qt::Key_Escape), crCancel},
        {"Enter presses the focused (first) button", false, false, key(Qt::Key_Return), crYes},
        {"Tab then space presses No", false, false,
         [](DialogDriver& d) { d.Key(Qt::Key_Tab).Key(Qt::Key_Space); }, crNo},
        {"title-bar close leaves 6", false, false,
         [](DialogDriver& d) { d.Do([](QWidget* w) { w->close(); }); }, crCancel},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        DialogDriver drv;
        c.answer(drv);
        EXPECT_EQ(ConfirmDlg(nullptr, kText, kCaption, c.okOnly, c.toAll, MB_ICONQUESTION), c.code);
        EXPECT_TRUE(drv.Finished());
    }
}

// One driver serves several dialogs in a row: the steps queued before a call are used up by that
// call's dialog, and Finished at the end confirms that none is left over.
TEST_F(ConfBox, ModesMapButtonsToTheirCodes)
{
    {
        ConfirmOKMode = true;
        DialogDriver drv;
        drv.Click("OK");
        EXPECT_EQ(ConfirmDlg(nullptr, kText, kCaption, false, false, 0), crOK);
        drv.Click("Anuluj"); // the No button, reading Cancel's caption
        EXPECT_EQ(ConfirmDlg(nullptr, kText, kCaption, false, false, 0), crCancel);
        // Yes in the OK mode is code 0, which the yes/no variants count as yes.
        drv.Click("OK");
        EXPECT_TRUE(ConfirmYesNo(nullptr, kText, kCaption, 0));
        EXPECT_TRUE(drv.Finished());
        ConfirmOKMode = false;
    }
    {
        DialogDriver drv;
        // Starts at 99 and not at 0, because 0 is itself a code (OK), and a code that was never
        // written should not pass for an answer.
        uint8_t code = 99;
        drv.Click("Tak");
        EXPECT_TRUE(ConfirmYesNoCode(nullptr, kText, kCaption, 0, code));
        EXPECT_EQ(code, crYes);
        drv.Click("Nie");
        EXPECT_FALSE(ConfirmYesNoCode(nullptr, kText, kCaption, 0, code));
        EXPECT_EQ(code, crNo);
        // No and Esc both return false; the caller can tell them apart by the code alone.
        drv.Key(Qt::Key_Escape);
        EXPECT_FALSE(ConfirmYesNoCode(nullptr, kText, kCaption, 0, code));
        EXPECT_EQ(code, crCancel);
        EXPECT_TRUE(drv.Finished());
    }
}

// Esc and the title-bar close count as a refusal even though OK is the button being offered. The
// button reads "OK" in both languages, so the same click serves both passes.
TEST_F(ConfBox, ConfirmOKTrueOnlyForOK)
{
    for (int lang : {21, 9}) {
        ConfirmLanguage = lang;
        DialogDriver drv;
        drv.Click("OK");
        EXPECT_TRUE(ConfirmOK(nullptr, kText, kCaption, MB_ICONINFORMATION));
        drv.Key(Qt::Key_Escape);
        EXPECT_FALSE(ConfirmOK(nullptr, kText, kCaption, MB_ICONINFORMATION));
        drv.Do([](QWidget* w) { w->close(); });
        EXPECT_FALSE(ConfirmOK(nullptr, kText, kCaption, MB_ICONINFORMATION));
        EXPECT_TRUE(drv.Finished());
    }
}

// --- The check box: value written back or not ----------------------------------

struct CheckCase {
    const char* name;
    // The caller's value on entry, which the box must show when the dialog opens.
    bool start;
    bool toggle;                       // the user clicks the box first
    std::function<void(DialogDriver&)> answer;
    bool toAll;
    bool result;
    uint8_t code;
    // Differs from start when the box was toggled and the answer was not a cancel: start false,
    // toggled, then "Nie" gives true, although the function itself returns false.
    bool after;                        // the caller's value afterwards
};

// The code variants take the code last, after the icon flags, as the yes/no one does.
static_assert(std::is_same_v<decltype(&ConfirmDlgCheckCode),
                             bool (*)(QWidget*, const QString&, const QString&, const QString&, bool, bool,
                                      bool&, uint32_t, uint8_t&)>);
static_assert(std::is_same_v<decltype(&ConfirmYesNoCode),
                             bool (*)(QWidget*, const QString&, const QString&, uint32_t, uint8_t&)>);

// The returned bool tells whether the answer was a yes, the code tells which answer it was, and
// the box's state goes back to the caller separately from both. Yes, No, Skip and the two to-all
// answers write it back; Cancel, Esc and closing the window leave the caller's value alone.
TEST_F(ConfBox, CheckValueWrittenBackUnlessCancelled)
{
    const QString box = QStringLiteral("Nie pytaj więcej");
    const auto click = [](const char* t) { return [t](DialogDriver& d) { d.Click(QString::fromUtf8(t)); }; };
    const auto esc = [](DialogDriver& d) { d.Key(Qt::Key_Escape); };
    const std::vector<CheckCase> cases = {
        {"Esc keeps the caller's value", false, true, esc, false, false, crCancel, false},
        {"Cancel keeps it", true, true, click("Anuluj"), false, false, crCancel, true},
        {"close keeps it", false, true, [](DialogDriver& d) { d.Do([](QWidget* w) { w->close(); }); },
         false, false, crCancel, false},
        {"No writes it back", false, true, click("Nie"), false, false, crNo, true},
        {"Yes writes it back", true, true, click("Tak"), false, true, crYes, false},
        {"Yes untouched", true, false, click("Tak"), false, true, crYes, true},
        {"Yes to all is true", false, true, click("Tak na wszystkie"), true, true, crYesToAll, true},
        {"No to all is false", false, true, click("Nie na wszystkie"), true, false, crNoToAll, true},
        {"Skip writes it back", false, true, click("Pomiń"), true, false, crSkip, true},
        // Tab past Yes, No and Cancel to the box: Enter there presses no button.
        {"Enter on the box answers nothing", false, false,
         [](DialogDriver& d) {
             // Enter must leave the dialog open, so the Esc after it is what ends the run. Had
             // Enter pressed a button, the code would be that button's and not crCancel.
             d.Key(Qt::Key_Tab).Key(Qt::Key_Tab).Key(Qt::Key_Tab).Key(Qt::Key_Return).Key(Qt::Key_Escape);
         },
         false, false, crCancel, false},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool checked = c.start;
        // Starts as the opposite of the expected value, so the check below passes only if the
        // inspection really ran.
        bool seenStart = !c.start;
        DialogDriver drv;
        // Queued ahead of the toggle, so it sees the box as the dialog first shows it.
        drv.Inspect([&](QWidget* d) {
            seenStart = static_cast<TConfirmForm*>(d)->CheckBox()->isChecked();
        });
        if (c.toggle)
            drv.Toggle(box);
        c.answer(drv);
        uint8_t code = 99;
        EXPECT_EQ(ConfirmDlgCheckCode(nullptr, kText, kCaption, box, false, c.toAll, checked, 0, code),
                  c.result);
        EXPECT_TRUE(drv.Finished());
        EXPECT_EQ(seenStart, c.start);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(checked, c.after);
    }
    // ConfirmDlgCheck is the same without the code.
    bool checked = false;
    DialogDriver drv;
    // Two dialogs in turn with the same variable: toggled and left with Esc it stays false,
    // toggled and answered "Nie" it becomes true.
    drv.Toggle(box).Key(Qt::Key_Escape);
    EXPECT_FALSE(ConfirmDlgCheck(nullptr, kText, kCaption, box, false, false, checked, 0));
    EXPECT_FALSE(checked);
    drv.Toggle(box).Click("Nie");
    EXPECT_FALSE(ConfirmDlgCheck(nullptr, kText, kCaption, box, false, false, checked, 0));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(drv.Finished());
}

// ConfirmOkSkipCheck returns false for both OK and Skip, so the choice is read from the skipped
// parameter. It turns ConfirmOKSkipMode on for its own run and must leave it off afterwards, or
// later dialogs would come up with the wrong buttons.
TEST_F(ConfBox, OkSkipCheckReportsSkipAndRestoresTheMode)
{
    const QString box = QStringLiteral("Nie pokazuj ponownie");
    struct Case {
        const char* button;
        bool skipped;
    };
    for (const Case& c : {Case{"OK", false}, Case{"Pomiń", true}}) {
        SCOPED_TRACE(c.button);
        // Preset to the opposite of what is expected, so the function has to write it in both
        // cases.
        bool checked = false, skipped = !c.skipped;
        // Starts true, so a hidden Cancel has to be observed in the live dialog.
        bool cancelShown = true;
        DialogDriver drv;
        drv.Inspect([&](QWidget* d) { cancelShown = static_cast<TConfirmForm*>(d)->BtnCancel()->isVisible(); })
            .Toggle(box)
            .Click(QString::fromUtf8(c.button));
        EXPECT_FALSE(ConfirmOkSkipCheck(nullptr, kText, kCaption, box, checked, skipped, 0));
        EXPECT_TRUE(drv.Finished());
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_TRUE(checked);
        EXPECT_FALSE(cancelShown);
        EXPECT_FALSE(ConfirmOKSkipMode);
    }
    // Both start true to show what Esc does to each: the toggled box is not written back, so
    // checked stays true, while skipped is still set, to false.
    bool checked = true, skipped = true;
    DialogDriver drv;
    drv.Toggle(box).Key(Qt::Key_Escape);
    ConfirmOkSkipCheck(nullptr, kText, kCaption, box, checked, skipped, 0);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(skipped);
    EXPECT_FALSE(ConfirmOKSkipMode);
}

// --- Focus of the default button ------------------------------------------------

TEST_F(ConfBox, YesNoDefaultGivesTheFocus)
{
    struct Case {
        // 0 and -1 put the focus on Yes, 1 and 2 on No.
        int def;
        const char* focused;
        bool enterResult;
    };
    for (const Case& c : {Case{0, "Tak", true}, Case{1, "Nie", false}, Case{2, "Nie", false},
                          Case{-1, "Tak", true}}) {
        SCOPED_TRACE(c.def);
        QString focused;
        DialogDriver drv;
        // The focus is read before Return is pressed. Return then presses the focused button, so
        // the boolean result depends on the same default.
        drv.Inspect([&](QWidget* d) { focused = DialogDriver::FocusedButtonText(d); }).Key(Qt::Key_Return);
        EXPECT_EQ(ConfirmYesNoDefault(nullptr, kText, kCaption, c.def, 0), c.enterResult);
        EXPECT_TRUE(drv.Finished());
        EXPECT_EQ(focused, QString::fromUtf8(c.focused));
    }
}

// --- The form variable of the Ref and Busy variants -----------------------------

TEST_F(ConfBox, FormVariableLiveDuringTheRunAndClearedAfter)
{
    using Fn = uint8_t (*)(QWidget*, TConfirmForm*&, const QString&, const QString&, bool, bool, uint32_t);
    // Both functions have the same signature, so one set of checks covers them through a function
    // pointer.
    for (Fn fn : {&ConfirmDlgRef, &ConfirmDlgBusy}) {
        // A junk non-null address, so that the null expected after the call must have been written
        // by the function. It has to be replaced by the live dialog before the timer below follows
        // it.
        TConfirmForm* form = reinterpret_cast<TConfirmForm*>(0x1);
        TConfirmForm* seen = nullptr;
        bool formWasLive = false;
        // Another part of the program closes the dialog through the variable.
        DialogDriver drv;
        drv.Do([&](QWidget* d) {
            seen = form;
            formWasLive = form == d;
            // A zero timer puts the close off until the event loop runs again, after the driver's
            // step has returned. The variable is tested then, not now, since the dialog may
            // already be gone and the variable cleared.
            QTimer::singleShot(0, [&] {
                if (form)
                    form->close();
            });
        });
        EXPECT_EQ(fn(nullptr, form, kText, kCaption, false, true, 0), crCancel);
        EXPECT_TRUE(drv.Finished());
        EXPECT_TRUE(formWasLive) << static_cast<void*>(seen);
        EXPECT_EQ(form, nullptr);

        // The same variable, now null, is used for a second run that ends with a button: its code
        // comes back and the variable is cleared again.
        drv.Click("Nie na wszystkie");
        EXPECT_EQ(fn(nullptr, form, kText, kCaption, false, true, 0), crNoToAll);
        EXPECT_EQ(form, nullptr);
        // A button pressed before an outside close keeps its code.
        TConfirmForm f(nullptr);
        f.SetMessage(kText);
        // No modal run is needed here: the click on a form that was never shown already stores the
        // code, and the close that follows must not replace it with Cancel's.
        f.BtnNo()->click();
        f.close();
        EXPECT_EQ(f.ResultCode(), crNo);
    }
}

TEST_F(ConfBox, BusyVariantKeepsTheProgramRunning)
{
    TConfirmForm* form = nullptr;
    bool timerFound = false;
    DialogDriver drv;
    // findChild searches the whole tree of children, so a timer owned by any part of the dialog
    // counts. What the test proves is that the timer exists, not what it does.
    drv.Inspect([&](QWidget* d) { timerFound = d->findChild<QTimer*>() != nullptr; }).Click("Tak");
    EXPECT_EQ(ConfirmDlgBusy(nullptr, form, kText, kCaption, false, false, 0), crYes);
    EXPECT_TRUE(timerFound);
    EXPECT_EQ(form, nullptr);
}

// --- Layout ---------------------------------------------------------------------

int LabelCentre(const TConfirmForm& f) { return f.LabelTxt()->y() + f.LabelTxt()->height() / 2; }

TEST_F(ConfBox, ShortMessageKeepsTheDesignRow)
{
    TConfirmForm f(nullptr);
    f.SetMessage(QStringLiteral("Krótko"));
    EXPECT_EQ(f.width(), 354); // right edge of the Skip place (341) + 13
    // The buttons stand 114 pixels apart: 13, 127 and 241.
    EXPECT_EQ(f.BtnYes()->x(), 13);
    EXPECT_EQ(f.BtnNo()->x(), 127);
    EXPECT_EQ(f.BtnSkip()->x(), 241);
    // The one-line label is centred on the 32-pixel icon.
    EXPECT_LT(f.LabelTxt()->height(), 32);
    // The icon starts at 13 and is 32 high, so its middle is at 29; one pixel is allowed for
    // halving odd heights.
    EXPECT_NEAR(LabelCentre(f), 13 + 16, 1);
    // Two rows: 6 pixels between them, half a label top under the last.
    EXPECT_EQ(f.BtnYesAll()->y(), f.BtnYes()->y() + 22 + 6);
    EXPECT_EQ(f.height(), f.BtnYesAll()->y() + 22 + f.LabelTxt()->y() / 2);
    // The icon ends at 13 + 32 = 45, so the buttons stay 13 pixels clear of it even when the label
    // is a single short line.
    EXPECT_GE(f.BtnYes()->y(), 58);
}

TEST_F(ConfBox, LongLinesWidenTheDialogAndMoveTheButtons)
{
    const QString wide = QString(60, QLatin1Char('W'));
    // The widest line stands in the middle, so a measurement that took just the first or the last
    // line would come out too small.
    const QString text = QStringLiteral("pierwsza\r\n") + wide + QStringLiteral("\r\nkoniec");
    struct Case {
        const char* name;
        bool yesNo;
        // Yes to Cancel is 2 * 114 plus a width of 100, which makes 328; Yes to No is 114 plus
        // 101, which makes 215.
        int span; // right edge of the row's last button minus Yes's left, in design
        // The free width is divided by this to get the left margin. With three buttons a dialog
        // 628 wide puts Yes at (628 - 328) / 3 = 100; the pair in a dialog 615 wide starts at (615
        // - 215) / 2 = 200, in the middle.
        int parts;
    };
    for (const Case& c : {Case{"three-button row", false, 328, 3}, Case{"yes/no pair", true, 215, 2}}) {
        SCOPED_TRACE(c.name);
        TConfirmForm f(nullptr);
        if (c.yesNo) {
            f.SetToAll(false);
            f.SetYesNoOnly(true);
        } else {
            f.SetToAll(false);
        }
        // The button set is chosen before the message, because the sizes and positions checked
        // below are read straight after SetMessage.
        f.SetMessage(text);
        const int w = TConfirmForm::MeasureText(wide, f.LabelTxt()->font());
        EXPECT_NEAR(w, QFontMetrics(f.LabelTxt()->font()).horizontalAdvance(wide), 1);
        // Exact equality, unlike the line above it: the label must be as wide as MeasureText says
        // for the widest line, with no slack that would move the dialog's edge.
        EXPECT_EQ(f.LabelTxt()->width(), w);
        EXPECT_EQ(f.width(), 52 + w + 13);
        EXPECT_EQ(f.BtnYes()->x(), (f.width() - c.span) / c.parts);
        EXPECT_EQ(f.BtnNo()->x(), f.BtnYes()->x() + 114);
        // Three lines, no wrap: the label is three lines high and sits at the design top.
        const QFontMetrics fm(f.LabelTxt()->font());
        EXPECT_GE(f.LabelTxt()->height(), 3 * fm.height());
        // Together with the lower bound this rules out both a lost line and a wrapped one.
        EXPECT_LT(f.LabelTxt()->height(), 4 * fm.height());
        // Three lines are taller than the icon, so the label is not centred on it as a one-line
        // label is.
        EXPECT_EQ(f.LabelTxt()->y(), 13);
        if (!c.yesNo) {
            // The form is never shown here, so isVisible would be false for each button.
            // isVisibleTo asks whether the button would appear once the form does.
            EXPECT_TRUE(f.BtnCancel()->isVisibleTo(&f));
            EXPECT_EQ(f.BtnCancel()->x(), f.BtnYes()->x() + 228);
            EXPECT_EQ(f.BtnCancel()->y(), f.BtnYes()->y());
            EXPECT_FALSE(f.BtnSkip()->isVisibleTo(&f));
        }
    }
}

TEST_F(ConfBox, AmpersandShowsOnce)
{
    TConfirmForm f(nullptr);
    f.SetMessage(QStringLiteral("R&D"));
    // MessageText keeps the ampersand doubled, while the label receives it single. The width
    // checks below make sure that the measurement used the text as drawn and not the longer
    // doubled form.
    EXPECT_EQ(f.MessageText(), QStringLiteral("R&&D"));
    EXPECT_EQ(f.LabelTxt()->text(), QStringLiteral("R&D"));
    EXPECT_EQ(f.LabelTxt()->buddy(), nullptr); // no mnemonic: "&" drawn literally
    EXPECT_EQ(f.LabelTxt()->textFormat(), Qt::PlainText);
    EXPECT_EQ(f.LabelTxt()->width(), TConfirmForm::MeasureText("R&D", f.LabelTxt()->font()));
    EXPECT_LT(f.LabelTxt()->width(), TConfirmForm::MeasureText("R&&D", f.LabelTxt()->font()));
}

TEST_F(ConfBox, OkOnlyButtonCentred)
{
    ConfirmLanguage = 9;
    TConfirmForm f(nullptr);
    f.SetToAll(false);
    f.SetOKOnly(true);
    f.SetMessage(QString(80, QLatin1Char('x')));
    EXPECT_EQ(f.BtnYes()->text(), QStringLiteral("OK"));
    // 101 is the width of the one button left, so equal space remains on both sides.
    EXPECT_EQ(f.BtnYes()->x(), (f.width() - 101) / 2);
}

TEST_F(ConfBox, TheWholeCaptionFitsTheTitleBar)
{
    // Short texts under long captions: the box takes the caption's width, its buttons
    // stay centred; a short caption leaves the width to the text and the buttons.
    const QString caption = QStringLiteral("ZEL Ziruvav - Pobierz dane z pamięci miernika ZEL-20");
    struct Case {
        const char* name;
        std::function<void(TConfirmForm&)> set;
        QString caption;
    };
    const Case cases[] = {
        {"OK only", [](TConfirmForm& f) { f.SetToAll(false); f.SetOKOnly(true); }, caption},
        {"yes/no", [](TConfirmForm& f) { f.SetToAll(false); f.SetYesNoOnly(true); }, caption},
        {"to all", [](TConfirmForm&) {}, caption + QStringLiteral(" i ZEL-40, RTM-6x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TConfirmForm f(nullptr);
        c.set(f);
        f.setWindowTitle(c.caption);
        f.SetMessage(QStringLiteral("Krótko"));
        // The width the title bar needs for this caption; the form must reach it although the
        // message is short.
        const int need = TitleBarWidthFor(c.caption);
        // Guards the test itself: a caption that fitted into the normal 354 pixels would prove
        // nothing about widening.
        EXPECT_GT(need, 354);
        EXPECT_GE(f.width(), need);
        // Finds the rightmost visible button of the first row. Skip is asked first because in the
        // to-all set it ends that row, while Cancel stands in the second one.
        const QPushButton* last = f.BtnSkip()->isVisibleTo(&f) ? f.BtnSkip() : f.BtnCancel()->isVisibleTo(&f) ? f.BtnCancel()
                                : f.BtnNo()->isVisibleTo(&f)   ? f.BtnNo()
                                                               : f.BtnYes();
        // The margin left of Yes must equal the margin right of the last button; one pixel is
        // allowed for an odd remainder.
        EXPECT_NEAR(f.BtnYes()->x(), f.width() - (last->x() + last->width()), 1);
    }
    TConfirmForm plain(nullptr);
    plain.setWindowTitle(kCaption);
    plain.SetMessage(QStringLiteral("Krótko"));
    EXPECT_EQ(plain.width(), 354);

    // The show functions put the caption in place before the layout.
    DialogDriver drv;
    int width = 0;
    // The width is read while the dialog is open, since the form is not reachable after ConfirmOK
    // returns.
    drv.Inspect([&](QWidget* d) { width = d->width(); }).Click("OK");
    ConfirmOK(nullptr, kText, caption, MB_ICONINFORMATION);
    ASSERT_TRUE(drv.Finished());
    EXPECT_GE(width, TitleBarWidthFor(caption));
}

TEST_F(ConfBox, CheckBoxUnderTheButtons)
{
    TConfirmForm f(nullptr);
    f.SetToAll(false);
    f.SetMessage(kText);
    // Taken before the check box is added, so that the height it adds can be checked on its own.
    const int h = f.height();
    const QString cap = QStringLiteral("Nie pytaj ponownie o to samo w bieżącej operacji kopiowania plików");
    f.SetCheckBox(cap);
    QCheckBox* cb = f.CheckBox();
    EXPECT_TRUE(cb->isVisibleTo(&f));
    EXPECT_EQ(cb->x(), 13);
    EXPECT_EQ(cb->y(), f.BtnYes()->y() + 22 + f.LabelTxt()->y() / 2);
    EXPECT_EQ(f.height(), h + cb->height() + f.LabelTxt()->y() / 2);
    // The caption is measured with a space in front of it, and the box must also have room for its
    // check mark, or the end of the text would be cut off.
    EXPECT_GE(cb->width(), QFontMetrics(cb->font()).horizontalAdvance(" " + cap) + TConfirmForm::CheckGlyphWidth());
    // The dialog grows just when the box with a 13-pixel margin on each side needs more than the
    // normal width: a box 400 wide gives 426, one 300 wide leaves 354.
    EXPECT_EQ(f.width(), std::max(354, 2 * 13 + cb->width()));
    EXPECT_EQ(f.BtnYes()->x(), 13); // the buttons do not move
}

// --- Icons and the beep ---------------------------------------------------------

TEST_F(ConfBox, IconAndBeepFollowTheFlags)
{
    struct Case {
        uint32_t flags;
        QStyle::StandardPixmap icon;
    };
    const std::vector<Case> cases = {
        {0, QStyle::SP_MessageBoxQuestion},           {MB_ICONQUESTION, QStyle::SP_MessageBoxQuestion},
        {MB_ICONSTOP, QStyle::SP_MessageBoxCritical}, {MB_ICONEXCLAMATION, QStyle::SP_MessageBoxWarning},
        {MB_ICONINFORMATION, QStyle::SP_MessageBoxInformation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        std::vector<uint32_t> beeps;
        // The recorder refers to this pass's vector, so a new one is installed on each pass before
        // a dialog opens.
        SetConfirmBeep([&](uint32_t t) { beeps.push_back(t); });
        int icon = -1;
        QSize iconSize;
        DialogDriver drv;
        drv.Inspect([&](QWidget* d) {
               auto* f = static_cast<TConfirmForm*>(d);
               icon = f->StandardIcon();
               // The size in device-independent pixels stays 32 by 32 whatever the scale of the
               // screen.
               iconSize = f->ImageIcon()->pixmap().deviceIndependentSize().toSize();
           })
            .Click("Tak");
        ConfirmDlg(nullptr, kText, kCaption, false, false, c.flags);
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(iconSize, QSize(32, 32));
        EXPECT_EQ(beeps, std::vector<uint32_t>{c.flags});
    }
}

// --- Placing --------------------------------------------------------------------

TEST_F(ConfBox, PlacedOnTheWorkAreaOrTheParent)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    {
        TConfirmForm f(nullptr);
        f.SetMessage(kText);
        // SetMessage alone already places the form, so the position can be checked without showing
        // it.
        EXPECT_EQ(f.x(), work.x() + (work.width() - f.width()) / 2);
        EXPECT_EQ(f.y(), work.y() + (work.height() - f.height()) / 2);
    }
    QMainWindow parent;
    parent.setGeometry(work.x() + 40, work.y() + 30, 500, 400);
    parent.show();
    // The outer frame, title bar included, is what the dialog is centred on; it is read after
    // show, when the window has its frame.
    const QRect pr = parent.frameGeometry();
    {
        // Without the setting the parent does not count.
        TConfirmForm f(&parent);
        f.SetMessage(kText);
        EXPECT_EQ(f.x(), work.x() + (work.width() - f.width()) / 2);
    }
    {
        // Shown, the dialog belongs to its parent's window and stays on top.
        QWindow* owner = nullptr;
        bool onTop = false;
        DialogDriver drv;
        drv.Inspect([&](QWidget* d) {
               // The window handle exists once the native window has been created, hence the test
               // for null and the look at a live dialog.
               owner = d->windowHandle() ? d->windowHandle()->transientParent() : nullptr;
               onTop = d->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
           })
            .Click("OK");
        ConfirmOK(&parent, kText, kCaption, 0);
        EXPECT_TRUE(drv.Finished());
        EXPECT_EQ(owner, parent.windowHandle());
        EXPECT_TRUE(onTop);
    }
    {
        // Without a parent, the window of another program that it is shown for owns it
        // (here a window of this process stands in for it); the next dialog has none.
        QWindow* owner = nullptr;
        DialogDriver drv;
        const auto inspect = [&](QWidget* d) { owner = d->windowHandle() ? d->windowHandle()->transientParent() : nullptr; };
        drv.Inspect(inspect).Click("OK");
        {
            // The foreign owner applies while this object lives. The inner scope ends it before
            // the next dialog, which must then come up with no owner.
            TConfirmForeignOwner foreign(parent.windowHandle());
            ConfirmOK(nullptr, kText, kCaption, 0);
        }
        EXPECT_EQ(owner, parent.windowHandle());
        drv.Inspect(inspect).Click("OK");
        ConfirmOK(nullptr, kText, kCaption, 0);
        EXPECT_TRUE(drv.Finished());
        EXPECT_EQ(owner, nullptr);
    }
    // Switched on here because the blocks above need the default. It stays on to the end of the
    // test, and TearDown switches it off.
    ConfirmCenterOnParent = true;
    {
        TConfirmForm f(&parent);
        f.SetMessage(kText);
        EXPECT_EQ(f.x(), pr.x() + (pr.width() - f.width()) / 2);
        EXPECT_EQ(f.y(), pr.y() + (pr.height() - f.height()) / 2);
    }
    {
        // A parent at the work area's right edge: the dialog is kept inside.
        parent.move(work.x() + work.width() - 200, work.y() + 10);
        TConfirmForm f(&parent);
        f.SetMessage(kText);
        // The parent is 500 wide and starts 200 before the edge, so its middle lies 50 pixels
        // outside the work area. A centred dialog would stick out, so its right edge is expected
        // exactly on the limit.
        EXPECT_EQ(f.x() + f.width(), work.x() + work.width());
    }
    {
        // Wider than the work area: the left edge stays on it.
        TConfirmForm f(&parent);
        // Half as many letters as the area has pixels overflow it as soon as each letter is wider
        // than two pixels. Both edges cannot be kept inside then, and the left one wins.
        f.SetMessage(QString(work.width() / 2, QLatin1Char('W')));
        EXPECT_GT(f.width(), work.width());
        EXPECT_EQ(f.x(), work.x());
    }
}

// --- Radio and check lists ------------------------------------------------------

TEST_F(ConfBox, RadioListInAndOut)
{
    ConfirmRadioCaptions = {"COM1", "COM2", "COM3 (USB)"};
    int32_t index = 1;
    // The dialog reads its starting choice through this pointer and writes each click back through
    // it, so the variable must outlive the dialog.
    ConfirmRadioIndex = &index;
    ConfirmOKMode = true;
    QStringList seen;
    int checkedSeen = -1;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) {
           auto* f = static_cast<TConfirmForm*>(d);
           // The position in the vector matches the position in the caption list, and it is the
           // value stored in the index.
           for (size_t i = 0; i < f->RadioButtons().size(); ++i) {
               QRadioButton* rb = f->RadioButtons()[i];
               seen << rb->text();
               if (rb->isChecked())
                   checkedSeen = int(i);
               // Stacked under the text, above the buttons.
               EXPECT_LT(rb->y() + rb->height(), f->BtnYes()->y());
               EXPECT_EQ(rb->x(), 13);
           }
       })
        .Toggle("COM3 (USB)")
        .Click("Anuluj");
    // Cancel does not undo the click: the caller restores the old value itself.
    EXPECT_EQ(ConfirmDlg(nullptr, kText, kCaption, false, false, 0), crCancel);
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(seen, ConfirmRadioCaptions);
    EXPECT_EQ(checkedSeen, 1);
    // The click moved the index from 1 to 2, and it stays there despite the Cancel code.
    EXPECT_EQ(index, 2);

    // An index outside the list checks no radio button.
    for (int32_t bad : {-1, 3}) {
        index = bad;
        TConfirmForm f(nullptr);
        f.SetMessage(kText);
        for (QRadioButton* rb : f.RadioButtons())
            EXPECT_FALSE(rb->isChecked());
        EXPECT_EQ(index, bad);
    }
}

TEST_F(ConfBox, YesNoWithTheFormPublishedAndAChoice)
{
    // The live dialog is published while shown; Yes and No only.
    TConfirmForm* form = nullptr;
    bool seenLive = false;
    QStringList buttons;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) {
           seenLive = form == d;
           buttons = DialogDriver::ButtonTexts(d);
       })
        .Click("Tak");
    EXPECT_TRUE(ConfirmYesNoRef(nullptr, form, kText, MB_ICONQUESTION, kCaption));
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seenLive);
    EXPECT_EQ(buttons, (QStringList{"Tak", "Nie"}));
    EXPECT_EQ(form, nullptr);

    // The choice index is clamped into the list first; No gives back the entry value.
    const QStringList choices{"Ponów", "Zakończ", "Zatwierdź"};
    // With three choices 7 is shown as 2 and -3 as 0, yet No returns the 7 or -3 that came in,
    // even after another choice was clicked. Yes returns the choice checked at the end: 1 with
    // "Ponów" clicked becomes 0.
    struct Case {
        int32_t index;
        int checkedFirst;
        const char* click;      // a choice clicked first, or none
        const char* answer;
        bool result;
        int32_t after;
    } cases[] = {
        {7, 2, nullptr, "Nie", false, 7},
        {-3, 0, "Zatwierdź", "Nie", false, -3},
        {1, 1, "Ponów", "Tak", true, 0},
        {2, 2, nullptr, "Tak", true, 2},
    };
    for (const Case& c : cases) {
        int32_t index = c.index;
        // Stays at -1 when no radio button is checked, which none of the rows expects.
        int checked = -1;
        DialogDriver d2;
        d2.Inspect([&](QWidget* d) {
            auto* f = static_cast<TConfirmForm*>(d);
            for (size_t i = 0; i < f->RadioButtons().size(); ++i)
                if (f->RadioButtons()[i]->isChecked())
                    checked = int(i);
        });
        if (c.click)
            d2.Toggle(QString::fromUtf8(c.click));
        d2.Click(c.answer);
        EXPECT_EQ(ConfirmYesNoRefChoice(nullptr, form, kText, MB_ICONQUESTION, index, choices, kCaption), c.result)
            << c.index;
        EXPECT_TRUE(d2.Finished());
        EXPECT_EQ(checked, c.checkedFirst) << c.index;
        EXPECT_EQ(index, c.after) << c.index;
        // The list and the index reference are cleared in every case.
        EXPECT_TRUE(ConfirmRadioCaptions.isEmpty());
        EXPECT_EQ(ConfirmRadioIndex, nullptr);
    }
}

TEST_F(ConfBox, CheckListMaskAndLimit)
{
    for (int i = 0; i < 40; ++i)
        ConfirmCheckCaptions << QStringLiteral("Kanał %1").arg(i + 1);
    // Bits 0 and 31 are set, the first and the last that a 32-bit mask can hold, so both ends of
    // the mapping from bit to box are tried.
    uint32_t mask = 0x80000001u;
    ConfirmCheckMask = &mask;
    {
        TConfirmForm f(nullptr);
        f.SetMessage(kText);
        // Forty captions were given, but a box without a bit in the mask could not be stored, so
        // the list stops at 32. ASSERT is used because the lines below index up to box 31.
        ASSERT_EQ(f.CheckBoxes().size(), 32u);
        EXPECT_TRUE(f.CheckBoxes()[0]->isChecked());
        EXPECT_FALSE(f.CheckBoxes()[1]->isChecked());
        EXPECT_TRUE(f.CheckBoxes()[31]->isChecked());
    }
    ConfirmCheckCaptions = ConfirmCheckCaptions.mid(0, 3);
    mask = 0x1;
    DialogDriver drv;
    drv.Toggle("Kanał 1").Toggle("Kanał 3").Click("Tak");
    EXPECT_EQ(ConfirmDlg(nullptr, kText, kCaption, false, false, 0), crYes);
    EXPECT_TRUE(drv.Finished());
    // From 0x1, the click on the first box clears bit 0 and the click on the third sets bit 2,
    // which leaves 0x4.
    EXPECT_EQ(mask, 0x4u);
}

TEST_F(ConfBox, ListsWidenTheDialog)
{
    const QString longCaption = QStringLiteral("Bardzo długi opis pozycji listy wyboru ") + QString(40, 'M');
    ConfirmRadioCaptions = {longCaption};
    TConfirmForm f(nullptr);
    f.SetMessage(QStringLiteral("Krótko"));
    QRadioButton* rb = f.RadioButtons().at(0);
    const int r = 2 * 13 + rb->width();
    EXPECT_GT(r, 354);
    EXPECT_EQ(f.width(), r);
    // The buttons keep their spacing and the group moves by half of the added width: a dialog 554
    // wide puts Yes at 13 + 200 / 2 = 113. A wide check box, in contrast, leaves them at 13.
    EXPECT_EQ(f.BtnYes()->x(), 13 + (r - 354) / 2);
}

} // namespace
