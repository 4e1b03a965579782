#pragma once
// Answers live modal dialogs in a test, as a user would.
//
// A modal dialog's exec() blocks the test, so the answer has to be scheduled BEFORE
// the call that opens it. A DialogDriver holds a queue of steps; each step waits
// (polling every 10 ms, up to its deadline) until a modal widget is active and
// visible (and, for Click and WaitFor, until it shows the wanted button or state),
// then acts on it: looks at it, clicks a button, presses a key, toggles a check box. Steps run in order, each on whatever modal widget is active when its
// turn comes, so several steps can answer one dialog (tick a box, then press OK)
// or a chain of dialogs (the second step finds the next dialog).
//
//   DialogDriver drv;
//   drv.Inspect([&](QWidget* dlg) { seen = DialogDriver::Texts(dlg); });
//   drv.Toggle("Nie pytaj więcej");         // click the check box with that text
//   drv.Click("Nie");                         // click the button reading "Nie"
//   uint8_t code = ConfirmDlg(...);           // returns once the dialog is answered
//   EXPECT_TRUE(drv.Finished());              // every step ran, none timed out
//
// After the last step the driver keeps watching the dialog it acted on: when that
// dialog is still open after the default timeout (the answer did not close it), it
// fails the same way, so a dialog that ignores its answer cannot hang the test.
// When a step's deadline passes, the driver records a test failure (ADD_FAILURE),
// closes the active modal widget (if any) so the test does not hang, and drops the
// remaining steps (a Click whose button never shows, e.g. because it is hidden,
// fails this way). Clicks are real mouse press/release events at the
// control's centre; keys are sent to the dialog's focus widget and, unhandled, go
// up to the dialog. Main thread only; the driver must outlive the dialog call.
// A step whose action opens another modal dialog runs until that dialog closes, and the
// driver's timer does not fire again meanwhile: answer the inner dialog with a second
// driver made inside the step, before the action that opens it.
#include <QKeySequence>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

class QAbstractButton;

class DialogDriver {
public:
    explicit DialogDriver(int defaultTimeoutMs = 15000);
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // Clicks the visible button (push button, check box, radio button) whose text,
    // without "&" mnemonics, is `text`.
    DialogDriver& Click(const QString& text, int timeoutMs = -1);
    // Same as Click, named for check boxes and radio buttons.
    DialogDriver& Toggle(const QString& text, int timeoutMs = -1) { return Click(text, timeoutMs); }
    // Presses and releases a key (with modifiers) on the dialog's focus widget.
    DialogDriver& Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, int timeoutMs = -1);
    // Calls `look` with the active modal widget (read texts, states, geometry).
    DialogDriver& Inspect(std::function<void(QWidget* dialog)> look, int timeoutMs = -1);
    // Calls `act` with the active modal widget; use for anything else (e.g. close()).
    DialogDriver& Do(std::function<void(QWidget* dialog)> act, int timeoutMs = -1);
    // Waits until the active modal widget satisfies `ready` (e.g. a dialog of a given
    // class that opens over another one). Click waits the same way for its button.
    DialogDriver& WaitFor(std::function<bool(QWidget* dialog)> ready, int timeoutMs = -1);

    // True when every scheduled step has run and none failed.
    bool Finished() const { return steps_.empty() && !failed_; }
    bool Failed() const { return failed_; }

    // Helpers for Inspect:
    // The visible buttons' texts (mnemonic "&" removed), in tab-focus order.
    static QStringList ButtonTexts(QWidget* dialog);
    // Every visible label's text.
    static QStringList Texts(QWidget* dialog);
    // The visible button (any QAbstractButton) with the text, or null.
    static QAbstractButton* FindButton(QWidget* dialog, const QString& text);
    // Text of the button that has the keyboard focus (empty if none).
    static QString FocusedButtonText(QWidget* dialog);
    // Answers a file dialog as a user who types the file's path: its folder opened, no file
    // of the list selected, the name typed into the name field, then accepted (queued, after
    // the step). QFileDialog::selectFile is no way to do it: it leaves a name field that has
    // the focus as it is (the dialog may be made active just before the step or just after)
    // and selects nothing in a folder whose listing has not come yet.
    static void TypeFileName(QWidget* fileDialog, const QString& file);

private:
    struct Step {
        std::function<bool(QWidget*)> run; // false: the step failed
        int timeoutMs;
        QString what;
        std::function<bool(QWidget*)> ready = {}; // the step waits until this holds
    };
    void Add(Step step);
    void Poll();
    void Fail(const QString& why);

    int defaultTimeoutMs_;
    std::deque<Step> steps_;
    QTimer timer_;
    qint64 stepStartMs_ = -1;
    QPointer<QWidget> lastDialog_; // watched after the last step until it closes
    bool failed_ = false;
};

namespace zeltest {
// Calls f and tells whether a modal box came up meanwhile (it is closed at once).
bool ShowsModal(const std::function<void()>& f);
// From the shared test main: a modal dialog that stays open for `ms` with nothing to
// answer it fails the test with its texts and is closed, instead of holding the test
// until CTest ends it without a word.
void WatchUnansweredDialogs(int ms = 90000);
} // namespace zeltest

// Answers every modal box that shows an OK button with OK while it lives, and keeps each
// box's texts (joined by blanks) in the order the boxes came: for boxes that come at a
// time the test does not know (the end of a download, of a link).
struct ModalAnswers {
    QStringList texts;
    QTimer timer;
    ModalAnswers();
};
