#pragma once
// The suite's own modal message and question box.
//
// Every question and warning of the programs goes through the free show functions
// below: each builds one TConfirmForm, lays it out for the text and the button set,
// shows it modally and returns the confirmation result:
//   0 OK, 1 Yes, 2 No, 3 Skip, 4 Yes to all, 5 No to all, 6 Cancel.
// Button captions follow ConfirmLanguage (9 English, anything else Polish).
// Main thread only.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

class QCheckBox;
class QWindow;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

// Confirmation results.
constexpr uint8_t crOK = 0;
constexpr uint8_t crYes = 1;
constexpr uint8_t crNo = 2;
constexpr uint8_t crSkip = 3;
constexpr uint8_t crYesToAll = 4;
constexpr uint8_t crNoToAll = 5;
constexpr uint8_t crCancel = 6;

// Message-box icon flags (they also choose the beep).
constexpr uint32_t MB_ICONNONE = 0;
constexpr uint32_t MB_ICONSTOP = 16;
constexpr uint32_t MB_ICONQUESTION = 32;
constexpr uint32_t MB_ICONEXCLAMATION = 48;
constexpr uint32_t MB_ICONINFORMATION = 64;

// Unit settings, read by every dialog at construction or layout.
extern int32_t ConfirmLanguage;       // primary language number; 9 English captions, else Polish (21)
extern bool ConfirmCenterOnParent;    // centre on the parent window instead of the work area
extern bool ConfirmOKMode;            // Yes reads "OK" (code 0), No takes Cancel's caption (code 6)
extern bool ConfirmOKSkipMode;        // Yes reads "OK" (code 0), No takes Skip's caption (code 3)
// A screen area the dialogs leave visible (empty: none): a dialog that would cover it
// stands below it, or above it when there is no room below.
extern QRect ConfirmKeepClear;
// The screen area (in screen pixels) that the widgets take together.
QRect ScreenAreaOf(std::initializer_list<const QWidget*> widgets);
// The window (another program's) that a dialog without a parent belongs to (null: none):
// the desktop keeps the dialog above it.
extern QWindow* ConfirmForeignOwner;
// Sets ConfirmForeignOwner for as long as it lives.
class TConfirmForeignOwner {
public:
    explicit TConfirmForeignOwner(QWindow* owner) : before_(ConfirmForeignOwner) { ConfirmForeignOwner = owner; }
    ~TConfirmForeignOwner() { ConfirmForeignOwner = before_; }
    TConfirmForeignOwner(const TConfirmForeignOwner&) = delete;
    TConfirmForeignOwner& operator=(const TConfirmForeignOwner&) = delete;

private:
    QWindow* before_;
};
// Sets ConfirmKeepClear for as long as it lives.
class TConfirmKeepClear {
public:
    explicit TConfirmKeepClear(const QRect& area);
    ~TConfirmKeepClear();
    TConfirmKeepClear(const TConfirmKeepClear&) = delete;
    TConfirmKeepClear& operator=(const TConfirmKeepClear&) = delete;

private:
    QRect before_;
};
// Radio-button list under the message. ConfirmRadioIndex: in, the button checked
// first; out, the button last clicked (written at the click).
extern QStringList ConfirmRadioCaptions;
extern int32_t* ConfirmRadioIndex;
// Check-box list under the radio buttons (at most 32 used). Bit i of *ConfirmCheckMask:
// in, box i checked first; out, the state after each click (written at the click).
// A caller that fills a list empties it again itself.
extern QStringList ConfirmCheckCaptions;
extern uint32_t* ConfirmCheckMask;

// The message beep played when a dialog is laid out; the type is the icon flags.
// By default it rings the desktop's bell. Replace it (e.g. to hear it in a test);
// an empty function restores the default.
using TConfirmBeep = std::function<void(uint32_t type)>;
void SetConfirmBeep(TConfirmBeep beep);

class TConfirmForm : public QDialog {
    Q_OBJECT
public:
    // parentWnd: the window the dialog belongs to (may be null); the dialog stays above
    // all normal windows.
    explicit TConfirmForm(QWidget* parentWnd = nullptr);
    ~TConfirmForm() override;

    // Button set and icon; set before SetMessage.
    bool ToAll() const { return toAll_; }
    void SetToAll(bool on) { toAll_ = on; }
    bool OKOnly() const { return okOnly_; }
    void SetOKOnly(bool on) { okOnly_ = on; }
    bool YesNoOnly() const { return yesNoOnly_; }
    void SetYesNoOnly(bool on) { yesNoOnly_ = on; }
    uint32_t IconFlags() const { return iconFlags_; }
    void SetIconFlags(uint32_t flags) { iconFlags_ = flags; }

    uint8_t ResultCode() const { return resultCode_; }
    QWidget* ParentWnd() const { return parentWnd_; }
    // Showing makes the dialog a transient window of its parent's window.
    void setVisible(bool visible) override;
    // The message with every "&" doubled, as kept by the dialog.
    QString MessageText() const { return messageText_; }

    // Lays the dialog out for the message, chooses the icon, places the dialog and beeps.
    void SetMessage(const QString& text);
    // Shows the single check box under the buttons (after SetMessage).
    void SetCheckBox(const QString& caption);
    // Puts a button first in the tab order, so it has the focus when the dialog opens.
    void MoveFirstInTabOrder(QWidget* w);
    // A 100 ms timer that processes pending events on each tick.
    void StartBusyTimer();
    // Centres the dialog on the work area (or on the parent) and keeps it inside.
    void CenterDialog();

    // Width an auto-sized label in the font needs for the text (tabs expanded).
    static int MeasureText(const QString& text, const QFont& font);
    // Width of the check glyph: the check-box glyph plus 3 pixels, measured once.
    static int CheckGlyphWidth();

    QLabel* ImageIcon() const { return imageIcon_; }
    QLabel* LabelTxt() const { return labelTxt_; }
    QPushButton* BtnYes() const { return btnYes_; }
    QPushButton* BtnNo() const { return btnNo_; }
    QPushButton* BtnSkip() const { return btnSkip_; }
    QPushButton* BtnYesAll() const { return btnYesAll_; }
    QPushButton* BtnNoAll() const { return btnNoAll_; }
    QPushButton* BtnCancel() const { return btnCancel_; }
    QCheckBox* CheckBox() const { return checkBox_; }
    const std::vector<QRadioButton*>& RadioButtons() const { return radios_; }
    const std::vector<QCheckBox*>& CheckBoxes() const { return checks_; }
    // The standard icon shown (QStyle::StandardPixmap value).
    int StandardIcon() const { return standardIcon_; }

    // Ends the modal run; the busy timer stops with it.
    void done(int r) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BtnClick(QPushButton* button);
    void RadioClick(int index);
    void CheckClick(int index, bool checked);
    void BusyTimerTick();
    void ApplyTabOrder();
    void SetClientSize(int w, int h);
    void MoveButtons(int dx);
    QList<QPushButton*> Buttons() const;

    QPointer<QWidget> parentWnd_;
    QString messageText_;
    QTimer* busyTimer_ = nullptr;
    bool toAll_ = true;
    bool okOnly_ = false;
    bool yesNoOnly_ = false;
    uint32_t iconFlags_ = 0;
    uint8_t resultCode_ = crCancel;
    int standardIcon_ = 0;
    int clientWidth_ = 353;
    int clientHeight_ = 161;

    QLabel* imageIcon_ = nullptr;
    QLabel* labelTxt_ = nullptr;
    QPushButton* btnYes_ = nullptr;
    QPushButton* btnNo_ = nullptr;
    QPushButton* btnSkip_ = nullptr;
    QPushButton* btnYesAll_ = nullptr;
    QPushButton* btnNoAll_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QCheckBox* checkBox_ = nullptr;
    std::vector<QRadioButton*> radios_;
    std::vector<QCheckBox*> checks_;
    std::vector<QWidget*> tabOrder_;
};

// Show functions. parent: the window the dialog belongs to (may be null).
// okOnly: one OK button; toAll: Yes, No, Skip over Yes to all, No to all, Cancel
// (wins over okOnly); neither: Yes, No, Cancel in one row.
uint8_t ConfirmDlg(QWidget* parent, const QString& text, const QString& caption, bool okOnly,
                   bool toAll, uint32_t iconFlags);
// As ConfirmDlg; `form` holds the live dialog from its construction until its modal
// run returns (other code may close it through it) and is null afterwards.
uint8_t ConfirmDlgRef(QWidget* parent, TConfirmForm*& form, const QString& text,
                      const QString& caption, bool okOnly, bool toAll, uint32_t iconFlags);
// As ConfirmDlgRef, with a 100 ms timer that processes pending events while shown.
uint8_t ConfirmDlgBusy(QWidget* parent, TConfirmForm*& form, const QString& text,
                       const QString& caption, bool okOnly, bool toAll, uint32_t iconFlags);
// With a check box that starts at `checked`; `checked` is written back when the code is
// below 6 (not after Cancel, Esc or closing). True for Yes and Yes to all.
bool ConfirmDlgCheck(QWidget* parent, const QString& text, const QString& caption,
                     const QString& checkCaption, bool okOnly, bool toAll, bool& checked,
                     uint32_t iconFlags);
// As ConfirmDlgCheck, and the code.
bool ConfirmDlgCheckCode(QWidget* parent, const QString& text, const QString& caption,
                         const QString& checkCaption, bool okOnly, bool toAll, bool& checked,
                         uint32_t iconFlags, uint8_t& code);
// OK and Skip with a check box; `skipped` tells Skip. The result is never true (OK gives
// code 0): read `skipped`.
bool ConfirmOkSkipCheck(QWidget* parent, const QString& text, const QString& caption,
                        const QString& checkCaption, bool& checked, bool& skipped,
                        uint32_t iconFlags);
// One OK button; true when OK was pressed, false after Esc or closing.
bool ConfirmOK(QWidget* parent, const QString& text, const QString& caption, uint32_t iconFlags);
// Yes and No; true for Yes (or OK in the OK mode).
bool ConfirmYesNo(QWidget* parent, const QString& text, const QString& caption, uint32_t iconFlags);
// defaultButton: 0 Yes, 1 No (below 0 counts as 0, above 1 as 1) has the focus first.
bool ConfirmYesNoDefault(QWidget* parent, const QString& text, const QString& caption,
                         int32_t defaultButton, uint32_t iconFlags);
// As ConfirmYesNoDefault; `form` holds the live dialog while it is shown (other code may
// close it through it, which counts as No) and is null afterwards.
bool ConfirmYesNoDefaultRef(QWidget* parent, TConfirmForm*& form, const QString& text, uint32_t iconFlags,
                            int32_t defaultButton, const QString& caption);
// Yes and No with a check box under the message that starts at `checked` (written back
// when the code is below 6); defaultButton as above. True for Yes (or OK in the OK mode).
bool ConfirmYesNoDefaultCheck(QWidget* parent, const QString& text, const QString& caption,
                              const QString& checkCaption, bool& checked, int32_t defaultButton,
                              uint32_t iconFlags, uint8_t& code);
bool ConfirmYesNoCode(QWidget* parent, const QString& text, const QString& caption,
                      uint32_t iconFlags, uint8_t& code);
// Yes and No (no "to all" row); `form` holds the live dialog while it is shown and is
// null afterwards. True for Yes (or OK in the OK mode).
bool ConfirmYesNoRef(QWidget* parent, TConfirmForm*& form, const QString& text, uint32_t iconFlags,
                     const QString& caption);
// As ConfirmYesNoRef with one radio button per choice under the message: the choice at
// `index` (clamped into the choices first) is checked, a click writes its index there at
// once; any answer but Yes gives `index` back the value it had on entry.
bool ConfirmYesNoRefChoice(QWidget* parent, TConfirmForm*& form, const QString& text, uint32_t iconFlags,
                           int32_t& index, const QStringList& choices, const QString& caption);
