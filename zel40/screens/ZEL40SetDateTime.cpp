/*
 * Lets the user edit a date and time, or take it from the meter or the PC, and marks it to be set
 * in the meter. Values arrive through ShowMeterClock() or the PC button, and ShowValue() puts them
 * in the editor. pcClock_ records which clock is followed, and shownAt_ the tick count when the
 * value was shown, so that BtnOKClick() can add the time passed since. The dialog does not close
 * on OK but when ClockReply() brings the confirmation.
 */
#include "ZEL40SetDateTime.h"

#include "ConfBox.h"
#include "QUBDateTimeEdit.h"
#include "System.h"
#include "ZEL40Cmd.h"
#include "ZEL40DialogFun.h"
#include "ZEL40Fun.h"
#include "ZEL40Main.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace zel40 {

namespace {

const TextPair kRecordingRefusal{"Trwa rejestracja historii.\r\nUstawienie daty/czasu nie jest możliwe.",
                                 "History registration in progress.\r\nSetting date/time is not possible."};

// A TDateTime counts days, so 0.5 becomes 43,200,000 ms. Rounding rather than truncating keeps a
// tiny floating-point error from costing a millisecond.
int64_t ToMs(TDateTime t) { return std::llround(t * ziruvav::MsPerDay); }

} // namespace

TFormSetDateTime::TFormSetDateTime(TMainForm& main) : QDialog(&main), main_(main)
{
    // Both clocks are set before FormCreate(), which already reads the tick count.
    Tick = [] { return plat::GetTickCount(); };
    PcClock = [] { return ziruvav::FromQDateTime(QDateTime::currentDateTime()); };
    try {
        FormCreate();
    } catch (...) {
        AbandonWindow(this);
    }
}

TFormSetDateTime::~TFormSetDateTime() = default;

void TFormSetDateTime::FormCreate()
{
    setObjectName(QStringLiteral("FormSetDateTime"));
    const QAction* menu = main_.Action("MenuDateTime");
    setWindowTitle(QStringLiteral("ZEL40 ") + StripAmpersands(menu ? menu->text() : QString()));

    labelSetDT_ = new QLabel(QString::fromUtf8("Ustaw datę i czas miernika:"), this);
    labelSync_ = new QLabel(QStringLiteral("Synchronizuj:"), this);
    btnSyncMeter_ = new QPushButton(QStringLiteral("z miernikiem"), this);
    btnSyncSystem_ = new QPushButton(QStringLiteral("z komputerem"), this);
    btnOK_ = new QPushButton(QStringLiteral("Ustaw"), this);
    btnClose_ = new QPushButton(QStringLiteral("Zamknij"), this);
    btnOK_->setDefault(true);
    for (QPushButton* b : {btnSyncMeter_, btnSyncSystem_, btnOK_, btnClose_})
        b->setAutoDefault(false);
    connect(btnSyncMeter_, &QPushButton::clicked, this, [this] { BtnSyncMeterClick(); });
    connect(btnSyncSystem_, &QPushButton::clicked, this, [this] { BtnSyncSystemClick(); });
    connect(btnOK_, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come after the labels and buttons exist and before Layout(), which sizes them by
    // their captions.
    SetLanguage();
    pcClock_ = false;

    editor_ = new TQUBDateTimeEdit(this);
    editor_->SetDateTimeOrder(orderDateTime);
    QFont f = editor_->font();
    f.setPointSize(12);
    f.setBold(true);
    editor_->setFont(f);
    editor_->SetSetsAll(false);
    editor_->SetMSecVisible(false);
    SetTabChain({editor_, btnSyncMeter_, btnSyncSystem_, btnClose_, btnOK_});
    ShowMeterClock(main_.Scheduler().RunningMeterClock());
    shownAt_ = Tick();
    Layout();
    CenterOver(this, &main_);
    editor_->setFocus();
}

void TFormSetDateTime::SetLanguage()
{
    // The Polish texts from FormCreate() stay for any language other than 1.
    if (main_.Language() != 1)
        return;
    labelSetDT_->setText(QStringLiteral("Set meter date/time:"));
    labelSync_->setText(QStringLiteral("Synchronize:"));
    btnSyncMeter_->setText(QStringLiteral("with meter"));
    btnClose_->setText(QStringLiteral("Close"));
    btnOK_->setText(QStringLiteral("Set"));
    btnSyncSystem_->setText(QStringLiteral("with PC"));
}

void TFormSetDateTime::Layout()
{
    SizeButtons({btnSyncMeter_, btnSyncSystem_, btnOK_, btnClose_});
    for (QLabel* l : {labelSetDT_, labelSync_})
        l->adjustSize();
    editor_->adjustSize();
    const int bh = btnOK_->height();
    labelSetDT_->move(8, 8);
    int editTop = labelSetDT_->y() + labelSetDT_->height() + 8;
    // When the buttons are taller than the editor, it moves down by half the difference, so the
    // first button, centred on it, keeps the gap below the label.
    if (bh > editor_->height())
        editTop += (bh - editor_->height()) / 2;
    editor_->move(8, editTop);
    btnSyncMeter_->move(editor_->x() + editor_->width() + 16, editor_->y() + (editor_->height() - bh) / 2);
    btnSyncSystem_->move(btnSyncMeter_->x(), btnSyncMeter_->y() + bh + 8);
    btnOK_->move(btnSyncMeter_->x(), btnSyncSystem_->y() + bh + 24);
    btnClose_->move(8, btnOK_->y());
    labelSync_->move(btnSyncMeter_->x(), 8);
    int right = 0;
    for (QWidget* w : {static_cast<QWidget*>(labelSetDT_), static_cast<QWidget*>(labelSync_),
                       static_cast<QWidget*>(btnSyncMeter_), static_cast<QWidget*>(btnSyncSystem_)})
        right = std::max(right, w->x() + w->width());
    FixClientSize(this, right + 8, btnOK_->y() + bh + 8);
}

void TFormSetDateTime::ShowValue(TDateTime value)
{
    // OnChange is taken out so that a value set by the program is not handled as the user's edit.
    auto onChange = std::move(editor_->OnChange);
    editor_->OnChange = nullptr;
    editor_->SetValueVisible(value > 0);
    editor_->SetDateTime(value);
    editor_->OnChange = std::move(onChange);
    // Zero or less means no valid time, so there is nothing to set.
    btnOK_->setEnabled(value > 0);
}

void TFormSetDateTime::ShowMeterClock(TDateTime value)
{
    // While the PC's clock is followed, a value from the meter is replaced by the PC's time.
    if (pcClock_)
        value = PcClock();
    shownAt_ = Tick();
    ShowValue(value);
}

void TFormSetDateTime::ClockReply(const QByteArray& /*frame*/, bool setConfirmed)
{
    // Replies to a plain clock read leave the dialog open.
    if (setConfirmed)
        accept();
}

void TFormSetDateTime::BtnSyncMeterClick()
{
    pcClock_ = false;
    editor_->ClearSelection();
    main_.HoldSending();
    TMeterData& m = main_.Meter();
    // Set at 0 makes this a read of the meter's clock; clearing pcClock_ above lets the answer
    // appear.
    m.ClockRequest.Set = 0;
    m.ClockRequest.Pending = true;
    shownAt_ = Tick();
    main_.ReleaseSending();
}

void TFormSetDateTime::BtnSyncSystemClick()
{
    pcClock_ = true;
    editor_->ClearSelection();
    ShowValue(PcClock());
    shownAt_ = Tick();
}

void TFormSetDateTime::BtnOKClick()
{
    TMeterData& m = main_.Meter();
    // The meter's clock is not changed while it records history; the user gets a message and the
    // dialog stays open.
    if (m.StatusKnown && (m.Status & stHistory)) {
        ConfirmOK(this, kRecordingRefusal.Pick(main_.Language()), QStringLiteral("ZEL40"), MB_ICONEXCLAMATION);
        return;
    }
    if (editor_->Value <= 0)
        return;
    int64_t ms = ToMs(editor_->Value);
    // While the seconds follow the shown clock, the time that passed since it was
    // shown counts, to the nearest second (half a second rounds down).
    if (editor_->SelectedField() != 0) {
        // The unsigned 32-bit difference stays right when the tick count wraps: shown at
        // 0xFFFFFF00 and now 0x00000100 gives 512 ms.
        ms += int64_t(uint32_t(Tick() - shownAt_));
        const int64_t part = ms % 1000;
        ms -= part;
        // A value of 12,300 ms shown 400 ms ago gives 12,700, part 700, and so 13,000; a part of
        // exactly 500 is dropped.
        if (part > 500)
            ms += 1000;
    }
    // Cuts to whole seconds also when the block above was skipped: 12,700 ms is sent as 12,000.
    MarkClockSet(main_, double(ms - ms % 1000) / ziruvav::MsPerDay);
}

} // namespace zel40
