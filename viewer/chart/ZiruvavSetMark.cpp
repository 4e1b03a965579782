/*
 * Shows a left and a right position in a history unit, each as a time and as a sample number
 * counted from 1, and keeps the two forms in step. With rangeMode_ 0 the positions are the chart's
 * markers and move at once; with 1 they are the ends of a range that the caller reads after OK. A
 * new number is turned into a time, the time handler works out the record and moves the marker,
 * and ShowSide then reads the unit's cursor back into both editors. SetNumber and SetDateTime
 * write without triggering the handlers, which would otherwise call each other.
 */
#include "ZiruvavSetMark.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "DualTrackBar.h"
#include "QUB1.h"
#include "QUBDateTimeEdit.h"
#include "ViewerServices.h"
#include "ZiruvavData.h"
#include "ZiruvavFrameChart.h"
#include "ZiruvavTime.h"
#include "ZiruvavWindows.h"

namespace ziruvav {

namespace {

QFont BoldFont()
{
    QFont f(QStringLiteral("MS Sans Serif"), 8);
    f.setBold(true);
    return f;
}

// Counts decimal digits to size the number fields: 9 gives 1, 10 gives 2, 1000 gives 4. Zero and
// negative values give 1.
int Digits(int64_t n)
{
    int d = 1;
    for (int64_t x = std::max<int64_t>(n, 0); x >= 10; x /= 10)
        ++d;
    return d;
}

} // namespace

// Marker mode: the two zeros for the range are not used there, and the unit comes from the
// selected node.
TFormSetMark::TFormSetMark(QWidget* owner, uint8_t language, TFrameChart* chart)
    : TFormSetMark(owner, language, 0, 0, 0, chart)
{
}

// Here first and last are record indexes from 0 and matter only in range mode. Any nonzero
// rangeMode is stored as 1, which the comparisons with 1 rely on.
TFormSetMark::TFormSetMark(QWidget* owner, uint8_t language, uint8_t rangeMode, int first, int last,
                           TFrameChart* chart, TData* unit)
    : QDialog(owner), language_(language), rangeMode_(rangeMode ? 1 : 0), chart_(chart)
{
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    const QFont bold = BoldFont();
    auto label = [&](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setFont(bold);
        return l;
    };
    LMarkLeft = label("Kursor lewy:");
    LMarkRight = label("Kursor prawy:");
    LDateTime = label("Czas, data:");
    LIndex = label("Numer próbki:");
    LeftDateTimeEdit = new TQUBDateTimeEdit(this);
    LeftNumberEdit = new TIntEdit(this);
    BtnLeftOFF = new QPushButton(QString::fromUtf8("wyłącz"), this);
    RightDateTimeEdit = new TQUBDateTimeEdit(this);
    RightNumberEdit = new TIntEdit(this);
    BtnRightOFF = new QPushButton(QString::fromUtf8("wyłącz"), this);
    BtnAllHistory = new QPushButton(QString::fromUtf8("pełny zapis historii"), this);
    BtnOK = new QPushButton(QStringLiteral("Ustaw"), this);
    BtnClose = new QPushButton(QStringLiteral("Zamknij"), this);
    for (QPushButton* b : {BtnLeftOFF, BtnRightOFF, BtnAllHistory, BtnClose})
        b->setAutoDefault(false);
    BtnOK->setDefault(true);
    // The captions must be final before PlaceControls measures them.
    ApplyLanguage();
    // Markers move as soon as a value changes, so that mode has nothing to confirm and gets the
    // two hide buttons instead of OK.
    BtnOK->setVisible(rangeMode_ == 1);
    BtnLeftOFF->setVisible(rangeMode_ == 0);
    BtnRightOFF->setVisible(rangeMode_ == 0);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnLeftOFF, &QPushButton::clicked, this, [this] { BtnOFFClick(BtnLeftOFF); });
    connect(BtnRightOFF, &QPushButton::clicked, this, [this] { BtnOFFClick(BtnRightOFF); });
    connect(BtnAllHistory, &QPushButton::clicked, this, [this] { BtnAllHistoryClick(); });

    // The unit of the selected node.
    TViewerServices& v = ViewerServices();
    TTreeNode* node = v.SelectedNode();
    // A unit passed in wins over the tree selection. Anything but a history unit ends as null; the
    // editors then get no limits and no handlers, and methods that need the unit return early.
    data_ = unit ? unit : v.GetNodeLevel(node) == 3 ? v.NodeData(node) : nullptr;
    if (data_ && !data_->IsHistory())
        data_ = nullptr;
    for (TQUBDateTimeEdit* e : {LeftDateTimeEdit, RightDateTimeEdit}) {
        e->SetButtonsVisible(true);
        e->SetFrameVisible(true);
        e->setEnabled(true);
    }
    if (data_) {
        const uint32_t interval = data_->IntervalMs();
        for (TQUBDateTimeEdit* e : {LeftDateTimeEdit, RightDateTimeEdit}) {
            e->SetMSecVisible(interval < 1000);
            // The step follows the recording interval: 250 ms gives 250 with milliseconds shown,
            // while 2500 ms gives 2, the whole seconds.
            e->SetdtButtonStep(interval < 1000 ? int(interval) : int(interval / 1000));
            e->SetTimeMode(data_->HasNoStartDate());
        }
        const int32_t n = data_->RecordCount();
        for (TIntEdit* e : {LeftNumberEdit, RightNumberEdit}) {
            // The bounds are exclusive: 1000 records still give 3 buttons and the narrow field,
            // 1001 give 4 and the wide one.
            e->SetSpinBtnNumber(n > 1000 ? 4 : n > 100 ? 3 : n > 10 ? 2 : 1);
            e->SetShowWidth(n > 1000 ? swWide : swNarrow);
            e->SetMaxLength(Digits(n));
        }
        // Times are counted in days, so this is one sample period as a fraction of a day.
        const double p = double(data_->SamplePeriodMs()) / MsPerDay;
        const double start = data_->StartTime(), end = data_->EndTime();
        if (rangeMode_) {
            for (TIntEdit* e : {LeftNumberEdit, RightNumberEdit}) {
                e->SetMaxValue(n);
                e->SetMinValue(1);
            }
            // The editors count from 1: a range of records 0 to 99 reads 1 to 100.
            LeftNumberEdit->SetValue(first + 1);
            RightNumberEdit->SetValue(last + 1);
            for (TQUBDateTimeEdit* e : {LeftDateTimeEdit, RightDateTimeEdit}) {
                e->MinValue = start;
                e->MaxValue = end;
            }
            // These are only starting values; ShowSide below replaces them with the times that
            // belong to the two sample numbers.
            LeftDateTimeEdit->SetDateTime(start);
            RightDateTimeEdit->SetDateTime(end);
            leftShown_ = start;
            rightShown_ = end;
        } else {
            LeftNumberEdit->SetMaxValue(n);
            // The left number reaches down to 0, which is what a hidden marker shows: cursor -1
            // plus 1.
            LeftNumberEdit->SetMinValue(0);
            RightNumberEdit->SetMaxValue(n + 1);
            // A hidden right marker also shows 0. The range goes on to -1 so that a step down from
            // there is possible; NumberEditChange takes it as the last sample.
            RightNumberEdit->SetMinValue(-1);
            // Each time range is one period longer on its outer side. That extra point is the time
            // shown for a hidden marker, before the start on the left and after the end on the
            // right.
            LeftDateTimeEdit->MinValue = start - p;
            LeftDateTimeEdit->MaxValue = end;
            RightDateTimeEdit->MinValue = start;
            RightDateTimeEdit->MaxValue = end + p;
            leftShown_ = data_->CursorA() < 0 ? LeftDateTimeEdit->MinValue : TimeOf(data_->CursorA());
            rightShown_ = data_->CursorB() < 0 ? RightDateTimeEdit->MaxValue : TimeOf(data_->CursorB());
        }
        // Both sides are filled before the handlers are attached, so opening the dialog moves no
        // marker.
        ShowSide(true);
        ShowSide(false);
        LeftNumberEdit->OnChange = [this](TIntEdit* e) { NumberEditChange(e); };
        RightNumberEdit->OnChange = [this](TIntEdit* e) { NumberEditChange(e); };
        LeftDateTimeEdit->OnChange = [this](TQUBDateTimeEdit* e) { DateTimeEditChange(e); };
        RightDateTimeEdit->OnChange = [this](TQUBDateTimeEdit* e) { DateTimeEditChange(e); };
    }
    RejectOnEscape(this);
    PlaceControls();
    setTabOrder(LeftDateTimeEdit, LeftNumberEdit);
    setTabOrder(LeftNumberEdit, BtnLeftOFF);
    setTabOrder(BtnLeftOFF, RightDateTimeEdit);
    setTabOrder(RightDateTimeEdit, RightNumberEdit);
    setTabOrder(RightNumberEdit, BtnRightOFF);
    setTabOrder(BtnRightOFF, BtnAllHistory);
    setTabOrder(BtnAllHistory, BtnOK);
    setTabOrder(BtnOK, BtnClose);
    LeftNumberEdit->setFocus();
    // The main window's close or a second start of the program closes this dialog first.
    if (rangeMode_ == 0)
        connect(&ViewerEvents(), &TViewerEvents::MainClosing, this, [this] {
            if (isVisible())
                reject();
        });
}

TFormSetMark::~TFormSetMark() = default;

void TFormSetMark::ApplyLanguage()
{
    const bool en = language_ == 1;
    auto tr = [en](const char* pl, const char* eng) { return QString::fromUtf8(en ? eng : pl); };
    setWindowTitle(QStringLiteral("ZEL Ziruvav  ") +
                   (rangeMode_ ? tr("Zakres danych", "Data range") : tr("Ustaw kursory", "Set markers")));
    if (rangeMode_) {
        LMarkLeft->setText(tr("Pierwsza próbka:", "First sample:"));
        LMarkRight->setText(tr("Ostatnia próbka:", "Last sample:"));
    } else {
        LMarkLeft->setText(tr("Kursor lewy:", "Left marker:"));
        LMarkRight->setText(tr("Kursor prawy:", "Right marker:"));
    }
    LDateTime->setText(tr("Czas, data:", "Date/Time:"));
    LIndex->setText(tr("Numer próbki:", "Sample number:"));
    BtnClose->setText(tr("Zamknij", "Close"));
    BtnLeftOFF->setText(tr("wyłącz", "Hide"));
    BtnRightOFF->setText(tr("wyłącz", "Hide"));
    BtnAllHistory->setText(tr("pełny zapis historii", "Full data range"));
    BtnOK->setText(tr("Ustaw", "OK"));
}

// Works out positions from the measured captions, column by column, then fixes the dialog size.
// The variable right holds the rightmost edge needed so far.
void TFormSetMark::PlaceControls()
{
    for (QLabel* l : {LMarkLeft, LMarkRight, LDateTime, LIndex})
        l->adjustSize();
    const QFontMetrics fm(BtnClose->font());
    auto captionW = [&](QPushButton* b) { return fm.horizontalAdvance(b->text()); };
    int bw = captionW(BtnClose) + 8 + 16;
    if (rangeMode_)
        bw = std::max(bw, captionW(BtnOK) + 8 + 16);
    const int bh = fm.height() + 10 + 6;
    BtnClose->resize(bw, bh);
    BtnOK->resize(bw, bh);
    const int x0 = 4;
    const int dtX = x0 + std::max(LMarkLeft->width(), LMarkRight->width()) + 16;
    LDateTime->move(dtX, 4);
    const int leftRow = LDateTime->y() + LDateTime->height() + 8;
    LeftDateTimeEdit->move(dtX, leftRow);
    const int numX = LeftDateTimeEdit->x() + LeftDateTimeEdit->width() + 24;
    LIndex->move(numX, LDateTime->y());
    LeftNumberEdit->move(numX, leftRow - 1);
    const int rightRow = LeftNumberEdit->y() + LeftNumberEdit->height() + 8;
    RightDateTimeEdit->move(dtX, rightRow);
    RightNumberEdit->move(numX, rightRow - 1);
    LMarkLeft->move(x0, LeftDateTimeEdit->y() + (LeftDateTimeEdit->height() - LMarkLeft->height()) / 2);
    LMarkRight->move(x0, RightDateTimeEdit->y() + (RightDateTimeEdit->height() - LMarkRight->height()) / 2);
    int right = std::max(LIndex->x() + LIndex->width(), numX + std::max(LeftNumberEdit->width(), RightNumberEdit->width()));
    if (rangeMode_ == 0) {
        const int offX = right + 16;
        const int ow = captionW(BtnLeftOFF) + 10 + 8;
        const int oh = fm.height() + 8;
        BtnLeftOFF->setGeometry(offX, LeftDateTimeEdit->y() + (LeftDateTimeEdit->height() - oh) / 2, ow, oh);
        BtnRightOFF->setGeometry(offX, RightDateTimeEdit->y() + (RightDateTimeEdit->height() - oh) / 2, ow, oh);
        right = offX + ow;
    }
    const int buttonsY = std::max(RightDateTimeEdit->y() + RightDateTimeEdit->height(),
                                  RightNumberEdit->y() + RightNumberEdit->height()) + 16;
    BtnAllHistory->setGeometry(x0, buttonsY, captionW(BtnAllHistory) + (bh - fm.height()), bh);
    // The bottom row may need more width than the editors. With a 150 wide history button and bw =
    // 80, its right edge is 4 + 150 + 8 + 80 = 242, or 324 with OK; Close then starts at 244 and
    // OK at 162.
    right = std::max(right, BtnAllHistory->x() + BtnAllHistory->width() + 8 + bw + (rangeMode_ ? bw + 2 : 0));
    BtnClose->move(right - bw, buttonsY);
    BtnOK->move(BtnClose->x() - 2 - bw, buttonsY);
    setFixedSize(right + x0, buttonsY + bh + LDateTime->y());
    CenterInWorkArea(this);
}

// ---------------------------------------------------------------- times and records

double TFormSetMark::TimeOf(int64_t record) const
{
    // No range check: record -1 gives the time one period before the start, which marker mode uses
    // for a hidden left marker.
    return data_->StartTime() + double(record) * data_->SamplePeriodMs() / MsPerDay;
}

int64_t TFormSetMark::RecordOf(double time) const
{
    // The lower bound of 1 avoids a division by zero when the unit reports no period.
    const double p = std::max<uint32_t>(1, data_->SamplePeriodMs());
    // Rounds to the nearest record, which also absorbs the floating-point error of TimeOf: with a
    // 1000 ms period, 2.6 s after the start gives record 3. The result may be negative or beyond
    // the last record, so callers must check it.
    return std::llround((time - data_->StartTime()) * MsPerDay / p);
}

// While this holds, a position in the chart and a record number are different things, and
// ShownIndexOf has to translate.
bool TFormSetMark::HidesSkipped() const { return data_ && data_->IsProcessed() && data_->ShowSkipped() == 0; }

// Back from the displayed count to record indexes from 0.
int TFormSetMark::LeftSample() const { return LeftNumberEdit->Value() - 1; }
int TFormSetMark::RightSample() const { return RightNumberEdit->Value() - 1; }

// The handler is taken off while the value is set, so that NumberEditChange does not run. The one
// found is put back, so a nested call leaves it off for the outer one.
void TFormSetMark::SetNumber(TIntEdit* edit, int value)
{
    auto keep = edit->OnChange;
    edit->OnChange = nullptr;
    edit->SetValue(value);
    edit->OnChange = keep;
}

void TFormSetMark::SetDateTime(TQUBDateTimeEdit* edit, double value)
{
    auto keep = edit->OnChange;
    edit->OnChange = nullptr;
    edit->SetDateTime(value);
    edit->OnChange = keep;
}

// The index counts the records shown in the chart, not those of the unit, and -1 hides the marker.
// Without a chart nothing happens.
void TFormSetMark::SetCursor(bool left, int shown)
{
    if (!chart_ || !chart_->CursorBar)
        return;
    if (left)
        chart_->CursorBar->SetLeftIndex(shown);
    else
        chart_->CursorBar->SetRightIndex(shown);
}

// ---------------------------------------------------------------- showing a side

void TFormSetMark::ShowSide(bool left)
{
    if (!data_)
        return;
    TQUBDateTimeEdit* dt = left ? LeftDateTimeEdit : RightDateTimeEdit;
    TIntEdit* number = left ? LeftNumberEdit : RightNumberEdit;
    int64_t record;
    // In range mode the number leads: the time is set from it, and the record is then taken from
    // the value the time editor holds.
    if (rangeMode_) {
        SetDateTime(dt, TimeOf(number->Value() - 1));
        record = RecordOf(dt->Value);
    } else {
        // In marker mode the unit's cursor leads, so the editors show where the marker really is,
        // not what was typed.
        const int32_t cursor = left ? data_->CursorA() : data_->CursorB();
        SetDateTime(dt, cursor >= 0 ? TimeOf(cursor) : (left ? dt->MinValue : dt->MaxValue));
        record = cursor;
    }
    (left ? leftShown_ : rightShown_) = dt->Value;
    // A hidden marker has record -1 and so reads 0. The clamp keeps a far-off 64-bit record within
    // int.
    SetNumber(number, int(std::clamp<int64_t>(record + 1, INT32_MIN, INT32_MAX)));
}

// ---------------------------------------------------------------- the editors

void TFormSetMark::NumberEditChange(TIntEdit* edit)
{
    if (!data_)
        return;
    const int32_t n = data_->RecordCount();
    if (edit == LeftNumberEdit) {
        // The first sample may not pass the last: typing 80 with the last at 50 gives 50. The
        // right side has the mirrored rule.
        if (rangeMode_ && LeftNumberEdit->Value() > RightNumberEdit->Value())
            SetNumber(LeftNumberEdit, RightNumberEdit->Value());
        // This goes to the editor itself, not to the muting SetDateTime, so that
        // DateTimeEditChange runs and moves the marker. The number is then read back, since the
        // marker may stand on another record than the one typed.
        LeftDateTimeEdit->SetDateTime(TimeOf(LeftNumberEdit->Value() - 1));
        if (!rangeMode_)
            SetNumber(LeftNumberEdit, data_->CursorA() + 1);
        return;
    }
    if (rangeMode_ && RightNumberEdit->Value() < LeftNumberEdit->Value())
        SetNumber(RightNumberEdit, LeftNumberEdit->Value());
    const int k = RightNumberEdit->Value();
    int64_t record = k - 1;
    // From a hidden right marker, which reads 0, the steps get their own meaning. With 100
    // records, -1 gives record 99, the last sample, and 1 gives record 100, while a typed 50 still
    // means record 49.
    if (!rangeMode_ && data_->CursorB() < 0) {
        if (k < 0)
            record = n - 1;
        else if (k <= 1)
            record = n;   // past the end: the cursor stays off
    }
    RightDateTimeEdit->SetDateTime(TimeOf(record));
    if (!rangeMode_)
        SetNumber(RightNumberEdit, data_->CursorB() + 1);
}

void TFormSetMark::DateTimeEditChange(TQUBDateTimeEdit* edit)
{
    if (!data_)
        return;
    const bool left = edit == LeftDateTimeEdit;
    const double t = edit->Value;
    const int64_t b = RecordOf(t);
    const int32_t n = data_->RecordCount();
    // True when the time falls on a record the chart leaves out. ShownIndexOf alone could then
    // leave the marker where it is or move it the wrong way, so the direction of the change
    // decides below.
    const bool skippedHidden = HidesSkipped() && b >= 0 && b < n && !data_->IsRecordUsed(int32_t(b));
    // Stays -1, a hidden marker, when the left time lies before the start or the right time beyond
    // the last record.
    int c = -1;
    if (left) {
        if (b >= 0 && !rangeMode_) {
            c = data_->ShownIndexOf(int32_t(std::min<int64_t>(b, n - 1)));
            if (skippedHidden && chart_ && chart_->CursorBar) {
                const int l = chart_->CursorBar->LeftIndex();
                // leftShown_ is the time shown before this change, so comparing with it gives the
                // direction. With the marker at 5 and a lookup that also gives 5, an earlier time
                // goes to 4 and a later one to 6; from 0 an earlier time gives -1 and hides it.
                if (t < leftShown_) {
                    if (c >= l)
                        c = l - 1;
                } else if (t == leftShown_) {
                    c = l;
                } else if (l >= c) {
                    c = l + 1;
                }
            }
        }
        if (!rangeMode_) {
            SetCursor(true, c);
        } else if (LeftNumberEdit->Value() != b + 1) {
            SetNumber(LeftNumberEdit, int(b + 1));
        }
    } else {
        if (b < n && !rangeMode_) {
            c = b < n ? data_->ShownIndexOf(int32_t(std::max<int64_t>(b, 0))) : -1;
            if (skippedHidden && chart_ && chart_->CursorBar) {
                const int o = chart_->CursorBar->RightIndex();
                // Index of the last record shown: 100 records with 10 skipped give 89.
                const int last = n - data_->SkippedRecordCount() - 1;
                // Going back from hidden lands on the last shown record, and going back from 0
                // stays there. Going forward from the last one hides the marker.
                if (t < rightShown_) {
                    if (o < 0)
                        c = last;
                    else if (o == 0)
                        c = 0;
                    else if (c >= o)
                        c = o - 1;
                } else if (t == rightShown_) {
                    c = o;
                } else if (o == last) {
                    c = -1;
                } else if (o >= c) {
                    c = o + 1;
                }
            }
        }
        if (!rangeMode_) {
            SetCursor(false, c);
        } else if (RightNumberEdit->Value() != b + 1) {
            SetNumber(RightNumberEdit, int(b + 1));
        }
    }
    // ShowSide also stores the new time as the base for the next comparison; range mode has no
    // cursor to read back and stores it directly.
    if (!rangeMode_)
        ShowSide(left);
    else
        (left ? leftShown_ : rightShown_) = t;
}

void TFormSetMark::BtnOFFClick(QPushButton* button)
{
    const bool left = button == BtnLeftOFF;
    // ShowSide then finds the cursor gone and displays 0 with the outer time limit.
    SetCursor(left, -1);
    if (!rangeMode_)
        ShowSide(left);
}

void TFormSetMark::BtnAllHistoryClick()
{
    if (!data_)
        return;
    const int32_t n = data_->RecordCount();
    // A right end at sample 1 is moved away first, so the left one is not sent to 1 while the
    // right one still stands there. The calls go to the editors themselves, so the handlers run as
    // they do for typed numbers.
    if (RightNumberEdit->Value() == 1) {
        RightNumberEdit->SetValue(n);
        LeftNumberEdit->SetValue(1);
    } else {
        LeftNumberEdit->SetValue(1);
        RightNumberEdit->SetValue(n);
    }
}

// Takes and returns record indexes from 0, both ends included. They are left as they were when the
// unit is not a history or the user cancels. No chart is passed, so the markers stay put.
bool AskSampleRange(QWidget* owner, TData* unit, int language, int32_t& first, int32_t& last)
{
    if (!unit || !unit->IsHistory())
        return false;
    TFormSetMark dialog(owner, uint8_t(language), 1, first, last, nullptr, unit);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    first = dialog.LeftSample();
    last = dialog.RightSample();
    return true;
}

} // namespace ziruvav
