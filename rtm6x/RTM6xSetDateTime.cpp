/*
 * Fills and lays out the clock dialog, keeps its editor running and turns the shown value into a
 * clock-set block. ShowMeterClock refreshes the editor on each call; pcClock_ decides whether it
 * shows the value passed in or the PC's time. shownAt_ holds the tick of the last refresh or
 * synchronise click, and BtnOKClick uses it to add the time passed since then. Both requests go
 * through the main form's queue, and each is followed by a kick of the scheduler.
 */
#include "RTM6xSetDateTime.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "ConfBox.h"
#include "QUBDateTimeEdit.h"
#include "RTM6xDef.h"
#include "RTM6xMain.h"
#include "RTM6xMemory.h"
#include "ZEL40Fun.h"
#include "ZiruvavDefs.h"

namespace rtm6x {

namespace {
using ziruvav::TextPair;
const TextPair kLabelSetDT{"Ustaw datę i czas miernika:", "Set meter date/time:"};
const TextPair kLabelSync{"Synchronizuj:", "Synchronize:"};
const TextPair kSyncMeter{"z miernikiem", "with meter"};
const TextPair kSyncSystem{"z komputerem", "with PC"};
const TextPair kSet{"Ustaw", "Set"};
const TextPair kClose{"Zamknij", "Close"};
const TextPair kRecording{"Trwa rejestracja historii.\r\nUstawienie daty/czasu nie jest możliwe.",
                          "History registration in progress.\r\nSetting date/time is not possible."};
// TDateTime counts in days, so this factor turns it into milliseconds: 0.5 is 43200000 ms.
constexpr double kMsPerDay = 86400000.0;
} // namespace

TFormSetDateTime::TFormSetDateTime(TMainForm& main) : QDialog(&main), main_(main)
{
    setObjectName(QStringLiteral("FormSetDateTime"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The title reuses the menu item's text; without that action only the program name is left.
    QAction* item = main_.Action("MenuDateTime");
    setWindowTitle(QStringLiteral("RTM6x ") + zel40::StripAmpersands(item ? item->text() : QString()));
    labelSetDT_ = new QLabel(this);
    labelSetDT_->setObjectName(QStringLiteral("LabelSetDT"));
    labelSync_ = new QLabel(this);
    labelSync_->setObjectName(QStringLiteral("LabelSync"));
    editor_ = new TQUBDateTimeEdit(this);
    editor_->setObjectName(QStringLiteral("DateTimeEdit"));
    editor_->SetDateTimeOrder(orderDateTime);
    editor_->SetSetsAll(false);
    editor_->SetMSecVisible(false);
    QFont f = editor_->font();
    f.setPointSize(12);
    f.setBold(true);
    editor_->setFont(f);
    auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        // In a QDialog push buttons are auto-default, so Enter typed in the editor could press one
        // of them.
        b->setAutoDefault(false);
        return b;
    };
    btnSyncMeter_ = button("BtnSyncMeter");
    btnSyncSystem_ = button("BtnSyncSystem");
    btnOK_ = button("BtnOK");
    btnClose_ = button("BtnClose");
    // Must run before the layout below, which measures the buttons and labels by their texts.
    SetLanguage();
    connect(btnSyncMeter_, &QPushButton::clicked, this, &TFormSetDateTime::BtnSyncMeterClick);
    connect(btnSyncSystem_, &QPushButton::clicked, this, &TFormSetDateTime::BtnSyncSystemClick);
    connect(btnOK_, &QPushButton::clicked, this, &TFormSetDateTime::BtnOKClick);
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
    // The editor first, then the buttons as they stand: the synchronise pair, Close, Set.
    SetTabChain({editor_, btnSyncMeter_, btnSyncSystem_, btnClose_, btnOK_});

    // The editor gets the clock of the last reply; the next second's tick runs it on.
    ShowMeterClock(main_.Meter().ClockBase);

    // Layout: buttons of one size; the editor under its label, the synchronise buttons
    // right of it, Set under them and Close on its row at the left.
    int bw = 0, bh = 0;
    for (QPushButton* b : {btnSyncMeter_, btnSyncSystem_, btnOK_, btnClose_}) {
        bw = std::max(bw, b->fontMetrics().horizontalAdvance(b->text()) + 2 * 4 + 12);
        bh = std::max(bh, b->fontMetrics().height() + 11);
    }
    // All four take the widest text's size, but at least 81 pixels: a 50 pixel text gives 50 + 8 +
    // 12 = 70 and is raised to 81.
    for (QPushButton* b : {btnSyncMeter_, btnSyncSystem_, btnOK_, btnClose_})
        b->setFixedSize(std::max(bw, 81), bh);
    labelSetDT_->adjustSize();
    labelSync_->adjustSize();
    labelSetDT_->move(8, 8);
    editor_->adjustSize();
    // QRect::bottom() is the last row inside, hence the + 1. The last term makes room for a button
    // taller than the editor: with 30 against 24 the editor moves down by 3 and the button,
    // centred on it, starts 3 above it, still 8 below the label.
    const int edTop = labelSetDT_->geometry().bottom() + 1 + 8 + std::max(0, (bh - editor_->height()) / 2);
    editor_->move(8, edTop);
    const int bx = editor_->geometry().right() + 1 + 16;
    btnSyncMeter_->move(bx, edTop + (editor_->height() - bh) / 2);
    labelSync_->move(bx, 8);
    btnSyncSystem_->move(bx, btnSyncMeter_->geometry().bottom() + 1 + 8);
    btnOK_->move(bx, btnSyncSystem_->geometry().bottom() + 1 + 24);
    btnClose_->move(8, btnOK_->y());
    const int w = std::max({labelSetDT_->geometry().right(), labelSync_->geometry().right(),
                            btnSyncMeter_->geometry().right()}) + 1 + 8;
    setFixedSize(w, btnOK_->geometry().bottom() + 1 + 8);
    zel40::CenterOver(this, &main_);
    editor_->setFocus();
}

// Changes texts only; the sizes and positions stay as the constructor worked them out.
void TFormSetDateTime::SetLanguage()
{
    const int l = main_.Language();
    labelSetDT_->setText(kLabelSetDT.Pick(l));
    labelSync_->setText(kLabelSync.Pick(l));
    btnSyncMeter_->setText(kSyncMeter.Pick(l));
    btnSyncSystem_->setText(kSyncSystem.Pick(l));
    btnOK_->setText(kSet.Pick(l));
    btnClose_->setText(kClose.Pick(l));
}

// shownAt_ and the elapsed time in BtnOKClick must come from this same counter, or their
// difference means nothing.
uint32_t TFormSetDateTime::Tick() const { return main_.Requests().Now(); }

// With pcClock_ set the passed value is dropped and the call only serves as a beat for showing the
// PC's time. A value of 0 hides the editor's value and disables Set.
void TFormSetDateTime::ShowMeterClock(TDateTime value)
{
    if (pcClock_)
        value = ziruvav::FromQDateTime(QDateTime::currentDateTime());
    shownAt_ = Tick();
    // The handler is taken out while the value is set, so that a refresh does not count as the
    // user's edit, and is put back afterwards.
    auto keep = std::move(editor_->OnChange);
    editor_->OnChange = nullptr;
    editor_->SetValueVisible(value > 0);
    editor_->SetDateTime(value);
    editor_->OnChange = std::move(keep);
    btnOK_->setEnabled(value > 0);
}

void TFormSetDateTime::BtnSyncMeterClick()
{
    pcClock_ = false;
    editor_->ClearSelection();
    // The length is given because the second byte is zero. fromRawData does not copy, which is
    // fine for a literal, as it lives as long as the program.
    main_.Requests().EnqueueHead(QByteArray::fromRawData("\x05\x00", 2));
    main_.KickScheduler();
    shownAt_ = Tick();
}

// Shows the PC's time at once instead of at the next refresh, and enables Set even when no meter
// clock has been shown.
void TFormSetDateTime::BtnSyncSystemClick()
{
    pcClock_ = true;
    editor_->ClearSelection();
    editor_->SetValueVisible(true);
    editor_->SetDateTime(ziruvav::FromQDateTime(QDateTime::currentDateTime()));
    btnOK_->setEnabled(true);
    shownAt_ = Tick();
}

// Example: 10.000 s shown and 700 ms elapsed give 10.700, above the half, so 11.700 is returned
// and the block carries second 11. With 500 ms it stays 10.500 and second 10 is sent.
TDateTime TFormSetDateTime::ValueToSend(TDateTime shown, uint32_t elapsed, bool secondsFollow)
{
    if (!secondsFollow)
        return shown;
    // Whole milliseconds, so the half-second test is exact.
    int64_t ms = int64_t(std::llround(shown * kMsPerDay)) + elapsed;
    if (ms % 1000 > 500)
        ms += 1000;
    return double(ms) / kMsPerDay;
}

void TFormSetDateTime::BtnOKClick()
{
    const TRtmMeter& m = main_.Meter();
    // The recording status counts only while the meter is connected; otherwise the block is queued
    // without this check.
    if (m.Connected && (m.Status & stRecording)) {
        ConfirmOK(this, kRecording.Pick(main_.Language()), QStringLiteral("RTM6x"), MB_ICONEXCLAMATION);
        return;
    }
    // Unsigned subtraction stays right when the tick counter wraps: 0x10 - 0xFFFFFFF0 is 32.
    const uint32_t elapsed = Tick() - shownAt_;
    const TDateTime value = ValueToSend(editor_->GetDateTime(), elapsed, editor_->SelectedField() != 0);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    ziruvav::DecodeDateTime(value, &y, &mo, &d, &h, &mi, &s, &ms);
    QByteArray block;
    // Nine bytes: the command, 1, second, minute, hour, day, month and the year, low byte first. 5
    // March 2024 14:30:15 gives 15, 30, 14, 5, 3, 0xE8, 0x07 after the first two. The milliseconds
    // are dropped.
    block.append(char(cmdClock));
    block.append(char(1));
    for (int v : {s, mi, h, d, mo})
        block.append(char(v));
    PutLe16(block, uint16_t(y));
    main_.Requests().Enqueue(block);
    main_.KickScheduler();
}

} // namespace rtm6x
