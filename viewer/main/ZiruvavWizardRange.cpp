// The new-data wizard's second page: the measurement range (chosen from a list or typed
// in its panel), the start date and time, the duration of a measurement, the interval
// and sample count of a history and the exposure time.
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <limits>

#include "DateTimeFields.h"
#include "OtherObjects.h"
#include "QUBDateTimeEdit.h"
#include "QUBTimeEdit.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"
#include "ZiruvavResources.h"
#include "ZiruvavTime.h"
#include "ZiruvavWizardData.h"

namespace ziruvav {

namespace {

// Builds the page's fields and keeps three kinds of state behind them. The range lives only as the
// text of labelRange_: the menu and the entry panel both write it as "low÷high dB", and
// ParseRangeText turns it back into numbers. The interval and sample count are typed freely and
// reach interval_ and sampleCount_ only in RegFieldExit, which forces them into range. The start
// time follows the clock through TimerTimer until the user edits it. Changes to the range or
// duration end in NextRulePage2, which decides whether the wizard may go on.
const TextPair kRangeLabel = {"Zakres pomiarowy:", "Measurement range:"};
const TextPair kNotDefined = {"nie określono", "not defined"};
const TextPair kStartMeas = {"Data, czas zapisu:", "Date/Time:"};
const TextPair kDurationLabel = {"Czas pomiaru:", "Measurement duration:"};
const TextPair kSampleCountLabel = {"Ilość próbek:", "Sample count:"};
const TextPair kIntervalLabel = {"Okres rejestracji:", "Registration interval:"};
const TextPair kExposureLabel = {"Czas narażenia:", "Exposure time:"};
const TextPair kSysDateTime = {"ustaw datę i czas systemowy", "current system date/time"};
const TextPair kSelect = {"wybierz", "select"};
const TextPair kEnter = {"ustaw", "enter"};
const TextPair kPanelTitle = {"Zakres pomiarowy", "Measurement range"};
const TextPair kMinimum = {"minimum zakresu:", "minimum:"};
const TextPair kMaximum = {"maksimum zakresu:", "maximum:"};
const TextPair kSet = {"ustaw", "set"};
const TextPair kClose = {"zamknij", "close"};

const QChar kRangeSign(0x00F7);   // "÷", byte 0xF7 of code page 1250

QString RangeEntry(int low, int high)
{
    // Gives, for example, "15÷75 dB". ParseRangeText and the comparison with the menu's entries
    // rely on this form.
    return QString::number(low) + kRangeSign + QString::number(high) + QStringLiteral(" dB");
}

void SetTextColour(QWidget* w, bool red)
{
    QPalette p = w->palette();
    // Both colour roles are set because labels paint with WindowText and entry fields with Text.
    // Without red the application's own colours come back, not those the widget had before.
    const QColor c = red ? QColor(Qt::red) : QApplication::palette().color(QPalette::WindowText);
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, red ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text));
    w->setPalette(p);
}

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Keeps the digits of the field; the caret moves back by what was removed before it.
void KeepDigitsIn(QLineEdit* edit)
{
    int caret = edit->cursorPosition();
    const QString digits = qubdt::DigitsOnly(edit->text(), &caret);
    if (digits == edit->text())
        return;
    // setText raises textChanged again and moves the caret to the end. Callers therefore hold
    // digitsChanging_ during this call, and the caret is set afterwards.
    edit->setText(digits);
    edit->setCursorPosition(caret);
}

} // namespace

bool TFormWizardData::ParseRangeText(const QString& text, int16_t* low, int16_t* high)
{
    int16_t ends[2] = {0, 0};
    qsizetype i = 0;
    // Takes the first two runs of digits and skips everything else, so "15÷75 dB" gives 15 and 75.
    // A minus sign is skipped as well, and whether low is below high is left to the caller.
    for (int16_t& end : ends) {
        while (i < text.size() && !text[i].isDigit())
            ++i;
        // A text with fewer than two numbers, such as "not defined" or "80 dB", fails with both
        // results 0, even when the first number was read.
        if (i >= text.size()) {
            *low = *high = 0;
            return false;
        }
        qint64 v = 0;
        // Capping at 32767 after each digit keeps v small however long the run is, and makes the
        // cast to 16 bits below exact.
        for (; i < text.size() && text[i].isDigit(); ++i)
            v = std::min<qint64>(v * 10 + text[i].digitValue(), std::numeric_limits<int16_t>::max());
        end = int16_t(v);
    }
    *low = ends[0];
    *high = ends[1];
    return true;
}

QStringList TFormWizardData::RangeList(int mode, const QString& meterType)
{
    QStringList list;
    // Adds the entries from firstCode up to code 3: three when starting at 1, four when starting
    // at 0.
    const auto fromTable = [&list](int type, int firstCode) {
        for (int code = firstCode; code <= 3; ++code)
            list << RangeEntry(RangeLowDb(type, code), RangeHighDb(type, code));
    };
    switch (mode) {
    case 0:
        if (meterType == QLatin1String("TAV-20"))
            for (int high : {75, 95, 115, 135})
                list << RangeEntry(high - 60, high);
        else
            fromTable(0, 1);
        break;
    case 1:
    case 2:
        fromTable(1, 0);
        break;
    case 3:
        fromTable(3, 1);
        break;
    default:
        break;
    }
    return list;
}

QString TFormWizardData::RangeText() const { return labelRange_->text(); }

// Whatever differs from the "not defined" text counts as a range, so the label and language_ must
// be in the same language when this is asked.
bool TFormWizardData::RangeDefined() const { return RangeText() != kNotDefined.Pick(language_); }

void TFormWizardData::BuildRangeLists()
{
    // Slots 0 and 1 hold the lists of modes 0 and 1, slot 2 that of mode 3, and slot 3 that of
    // mode 0 for TAV-20. Mode 2 has no slot because its list equals that of mode 1.
    // UpdateRangeMenu depends on this layout.
    for (int mode = 0; mode < 3; ++mode)
        rangeLists_[size_t(mode)] = RangeList(mode == 2 ? 3 : mode, QString());
    rangeLists_[3] = RangeList(0, QStringLiteral("TAV-20"));
}

void TFormWizardData::BuildPage2()
{
    QWidget* page = page_widgets_[1];
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(12);
    QFont bold = font();
    bold.setBold(true);
    const auto label = [&](const QString& text, int row) {
        auto* l = new QLabel(text, page);
        grid->addWidget(l, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        return l;
    };
    const auto rowOf = [&](int row) {
        auto* lay = new QHBoxLayout;
        lay->setSpacing(6);
        grid->addLayout(lay, row, 1);
        return lay;
    };
    const auto button = [&](const char* name, const TextPair& text, QWidget* parent) {
        auto* b = new QPushButton(text.Pick(language_), parent);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };

    labelRangeCaption_ = label(kRangeLabel.Pick(language_), 0);
    auto* range = rowOf(0);
    labelRange_ = new QLabel(kNotDefined.Pick(language_), page);
    labelRange_->setObjectName(QStringLiteral("LabelRange"));
    labelRange_->setFont(bold);
    // Room for two ends of three digits, so the buttons beside the label do not shift as such
    // ranges change.
    labelRange_->setMinimumWidth(TextWidth(bold, QStringLiteral("888") + kRangeSign + QStringLiteral("888 dB")) + 8);
    range->addWidget(labelRange_);
    btnSetRangeList_ = button("BtnSetRangeList", kSelect, page);
    btnSetRangeList_->setIcon(QIcon(ToolGlyph(QStringLiteral("BtnSetRangeList"))));
    btnSetRange_ = button("BtnSetRange", kEnter, page);
    btnSetRange_->setIcon(QIcon(ToolGlyph(QStringLiteral("BtnSetRange"))));
    range->addWidget(btnSetRangeList_);
    range->addWidget(btnSetRange_);
    range->addStretch(1);
    menuRange_ = new QMenu(this);
    menuRange_->setObjectName(QStringLiteral("MenuRange"));
    connect(btnSetRangeList_, &QPushButton::clicked, this, &TFormWizardData::BtnSetRangeListClick);
    connect(btnSetRange_, &QPushButton::clicked, this, &TFormWizardData::BtnSetRangeClick);

    // The range entry panel opens in front of the page.
    panelSetRange_ = new QFrame(page);
    panelSetRange_->setObjectName(QStringLiteral("PanelSetRange"));
    panelSetRange_->setFrameShape(QFrame::Panel);
    panelSetRange_->setFrameShadow(QFrame::Raised);
    panelSetRange_->setAutoFillBackground(true);
    auto* panel = new QVBoxLayout(panelSetRange_);
    panel->setContentsMargins(2, 2, 2, 6);
    panel->setSpacing(4);
    panelTitle_ = new TPanelCaption(panelSetRange_);
    QFont titleFont = bold;
    panelTitle_->SetFont(titleFont);
    panelTitle_->SetCaption(kPanelTitle.Pick(language_));
    panelTitle_->setFixedHeight(FontHeight(titleFont) + 6);
    panel->addWidget(panelTitle_);
    auto* fields = new QGridLayout;
    fields->setContentsMargins(6, 2, 6, 2);
    const auto rangeField = [&](const char* name, const TextPair& caption, int row) {
        fields->addWidget(new QLabel(caption.Pick(language_), panelSetRange_), row, 0);
        auto* e = new QLineEdit(panelSetRange_);
        e->setObjectName(QLatin1String(name));
        // Three characters limit each end to 999, well within what ParseRangeText can read back.
        e->setMaxLength(3);
        e->setFixedWidth(TextWidth(font(), QStringLiteral("0000")) + 12);
        fields->addWidget(e, row, 1);
        fields->addWidget(new QLabel(QStringLiteral("dB"), panelSetRange_), row, 2);
        connect(e, &QLineEdit::textChanged, this, [this, e] { EditRangeChange(e); });
        e->installEventFilter(this);
        return e;
    };
    editRangeMin_ = rangeField("EditRangeMin", kMinimum, 0);
    editRangeMax_ = rangeField("EditRangeMax", kMaximum, 1);
    panel->addLayout(fields);
    auto* panelButtons = new QHBoxLayout;
    panelButtons->setContentsMargins(6, 0, 6, 0);
    btnSetRangeSet_ = button("BtnSetRangeSet", kSet, panelSetRange_);
    btnSetRangeCancel_ = button("BtnSetRangeCancel", kClose, panelSetRange_);
    panelButtons->addWidget(btnSetRangeSet_);
    panelButtons->addWidget(btnSetRangeCancel_);
    panel->addLayout(panelButtons);
    // With the two fields above, these buttons make up the ring of focus that RangeKey keeps
    // closed, so they need the event filter too.
    for (QPushButton* b : {btnSetRangeSet_, btnSetRangeCancel_})
        b->installEventFilter(this);
    connect(btnSetRangeSet_, &QPushButton::clicked, this, &TFormWizardData::BtnSetRangeSetClick);
    connect(btnSetRangeCancel_, &QPushButton::clicked, this, &TFormWizardData::HidePanelSetRange);
    panelSetRange_->hide();

    // Start date and time.
    labelStart_ = label(kStartMeas.Pick(language_), 1);
    auto* start = rowOf(1);
    dateTime_ = new TQUBDateTimeEdit(page);
    dateTime_->setObjectName(QStringLiteral("DateTimeEdit"));
    dateTime_->SetButtonsVisible(true);
    dateTime_->SetFrameVisible(true);
    dateTime_->SetMSecVisible(false);
    dateTime_->MaxValue = *qubdt::EncodeDateTime({9999, 12, 31, 23, 59, 59, 0});
    start->addWidget(dateTime_);
    chbSysDateTime_ = new QCheckBox(kSysDateTime.Pick(language_), page);
    chbSysDateTime_->setObjectName(QStringLiteral("ChBSysDateTime"));
    chbSysDateTime_->setChecked(true);
    start->addWidget(chbSysDateTime_);
    start->addStretch(1);
    // The first value is set before the handlers are attached, so it does not count as an edit and
    // the check box stays ticked.
    SetDateTimeSilently(FromQDateTime(QDateTime::currentDateTime()));
    dateTime_->OnChange = [this](TQUBDateTimeEdit*) { DateTimeEdited(); };
    dateTime_->OnEditing = [this](TQUBDateTimeEdit*) { DateTimeEdited(); };

    // Duration of a measurement.
    labelDuration_ = label(kDurationLabel.Pick(language_), 2);
    auto* dur = rowOf(2);
    duration_ = new TQUBTimeHMSEdit(page);
    duration_->setObjectName(QStringLiteral("DurationEdit"));
    // Times are fractions of a day, so this is one second. It is above zero, which NextRulePage2
    // asks of an enabled duration.
    duration_->SetTime(1.0 / 86400.0);
    duration_->OnChange = [this](TQUBDurationEdit*) { DurationChange(); };
    dur->addWidget(duration_);
    dur->addStretch(1);

    // Interval and sample count of a history.
    labelRegTime_ = label(kIntervalLabel.Pick(language_), 3);
    auto* reg = rowOf(3);
    editRegTime_ = new QLineEdit(page);
    editRegTime_->setObjectName(QStringLiteral("EditRegTime"));
    editRegTime_->setMaxLength(3);
    editRegTime_->setFixedWidth(TextWidth(font(), QStringLiteral("0000")) + 12);
    reg->addWidget(editRegTime_);
    labelRegUnit_ = new QLabel(QStringLiteral("s"), page);
    reg->addWidget(labelRegUnit_);
    reg->addStretch(1);
    labelSampleCount_ = label(kSampleCountLabel.Pick(language_), 4);
    auto* count = rowOf(4);
    editSampleCount_ = new QLineEdit(page);
    editSampleCount_->setObjectName(QStringLiteral("EditSampleCount"));
    // Ten digits hold the largest 32-bit count, 4294967295, but also larger numbers; RegFieldExit
    // cuts those down.
    editSampleCount_->setMaxLength(10);
    editSampleCount_->setFixedWidth(TextWidth(font(), QStringLiteral("00000000000")) + 12);
    count->addWidget(editSampleCount_);
    count->addStretch(1);
    for (QLineEdit* e : {editRegTime_, editSampleCount_}) {
        // textChanged also fires for texts set by code, so RegFieldChange runs for ShowRegFields
        // as well as for typing.
        connect(e, &QLineEdit::textChanged, this, [this, e] { RegFieldChange(e); });
        e->installEventFilter(this);
    }

    // Exposure time.
    labelExposure_ = label(kExposureLabel.Pick(language_), 5);
    auto* exp = rowOf(5);
    exposure_ = new TQUBTimeHMEdit(page);
    exposure_->setObjectName(QStringLiteral("ExposureEdit"));
    exposure_->MaxValue = 1.0;   // 24:00
    // Eight hours as a fraction of a day.
    exposure_->SetTime(8.0 / 24.0);
    exp->addWidget(exposure_);
    exp->addStretch(1);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);
    grid->setVerticalSpacing(14);

    // The tab order: the range panel, the date, its check box, then the duration.
    setTabOrder(btnSetRange_, editRangeMin_);
    setTabOrder(editRangeMin_, editRangeMax_);
    setTabOrder(editRangeMax_, btnSetRangeSet_);
    setTabOrder(btnSetRangeSet_, btnSetRangeCancel_);
    setTabOrder(btnSetRangeCancel_, dateTime_);
    setTabOrder(dateTime_, chbSysDateTime_);
    setTabOrder(chbSysDateTime_, duration_);
}

// ---- The range ----------------------------------------------------------------------------

void TFormWizardData::SetRangeText(const QString& text, bool red)
{
    labelRange_->setText(text);
    SetTextColour(labelRange_, red);
}

void TFormWizardData::UpdateRangeMenu()
{
    const int mode = CurrentMode();
    if (mode < 0)
        return;
    // Picks the slot filled by BuildRangeLists: mode 0 with TAV-20 uses 3, mode 3 uses 2, mode 2
    // shares 1, and modes 0 and 1 use their own number.
    const QStringList& list =
        rangeLists_[size_t(mode == 0 && meterType_ == QLatin1String("TAV-20") ? 3 : mode == 3 ? 2 : mode == 2 ? 1 : mode)];
    if (list.isEmpty())
        return;
    const QString none = kNotDefined.Pick(language_);
    // For these two types only a listed range may stand, so a range left from another type is
    // reset. Other types keep a range that was typed in the panel.
    if ((meterType_ == QLatin1String("ZEL-20") || meterType_ == QLatin1String("TAV-20")) &&
        !list.contains(RangeText()))
        labelRange_->setText(none);
    SetTextColour(labelRange_, RangeText() == none);
    QStringList shown;
    for (const QAction* a : menuRange_->actions())
        shown << a->text();
    // The menu is rebuilt only when its entries differ from the list.
    if (shown == list)
        return;
    menuRange_->clear();
    for (const QString& entry : list)
        connect(menuRange_->addAction(entry), &QAction::triggered, this,
                [this, entry] { RangeMenuItemClick(entry); });
}

void TFormWizardData::RangeMenuItemClick(const QString& caption)
{
    SetRangeText(caption, false);
    if (page_ == 2)
        NextRulePage2();
}

void TFormWizardData::BtnSetRangeListClick()
{
    // popup returns at once; the choice arrives later through RangeMenuItemClick. The point is the
    // button's lower left corner.
    menuRange_->popup(btnSetRangeList_->mapToGlobal(QPoint(0, btnSetRangeList_->height())));
}

void TFormWizardData::BtnSetRangeClick()
{
    // In front of the page, below the range text and its buttons.
    panelSetRange_->adjustSize();
    panelSetRange_->move(labelRange_->x(), btnSetRangeList_->geometry().bottom() + 2);
    panelSetRange_->show();
    panelSetRange_->raise();
    // The fields are filled before the first one takes the focus, so the panel opens with the
    // current range.
    PanelSetRangeEnter();
    editRangeMin_->setFocus();
    // If the first field did not become the focus widget, the panel does not stay open.
    if (focusWidget() != editRangeMin_)
        panelSetRange_->hide();
}

void TFormWizardData::PanelSetRangeEnter()
{
    int16_t low = 0, high = 0;
    // The result can be ignored because a failed parse sets both numbers to 0, which leaves the
    // fields empty and the Set button disabled.
    ParseRangeText(RangeText(), &low, &high);
    editRangeMin_->setText(low > 0 ? QString::number(low) : QString());
    editRangeMax_->setText(high > 0 ? QString::number(high) : QString());
    // Must come last: each setText above may run EditRangeChange while only one field is filled,
    // and a text that does not change raises no signal at all.
    btnSetRangeSet_->setEnabled(0 < low && low < high);
}

void TFormWizardData::HidePanelSetRange()
{
    if (panelSetRange_->isVisible())
        panelSetRange_->hide();
}

void TFormWizardData::EditRangeChange(QLineEdit* edit)
{
    if (digitsChanging_)
        return;
    // Removing characters changes the text and would call this method again from within itself;
    // the flag stops that inner call.
    digitsChanging_ = true;
    KeepDigitsIn(edit);
    digitsChanging_ = false;
    // An empty field reads as 0, so it fails the test below in any case.
    const int low = editRangeMin_->text().toInt(), high = editRangeMax_->text().toInt();
    btnSetRangeSet_->setEnabled(!editRangeMin_->text().isEmpty() && !editRangeMax_->text().isEmpty() &&
                                0 < low && low < high);
}

void TFormWizardData::BtnSetRangeSetClick()
{
    bool okLow = false, okHigh = false;
    const int low = editRangeMin_->text().toInt(&okLow), high = editRangeMax_->text().toInt(&okHigh);
    if (okLow && okHigh) {
        // The numbers are written anew, so a typed "075" is stored as 75. That low lies below high
        // rests on the button, which is enabled only for such a pair.
        SetRangeText(RangeEntry(low, high), false);
        if (page_ == 2)
            NextRulePage2();
    }
    HidePanelSetRange();
}

bool TFormWizardData::RangeKey(QObject* watched, int key, Qt::KeyboardModifiers mods)
{
    // The return value true means the key was dealt with here; false leaves it to the usual
    // handling.
    if (key == Qt::Key_Escape) {
        HidePanelSetRange();
        return true;
    }
    const auto focus = [](QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        return true;
    };
    if (IsEnter(key) && watched == editRangeMin_)
        return focus(editRangeMax_);
    // With an invalid pair the Set button is disabled and cannot take the focus, so Enter leads
    // back to the minimum instead.
    if (IsEnter(key) && watched == editRangeMax_)
        return focus(btnSetRangeSet_->isEnabled() ? static_cast<QWidget*>(btnSetRangeSet_) : editRangeMin_);
    // The focus stays inside the open panel.
    const bool back = key == Qt::Key_Backtab || (key == Qt::Key_Tab && (mods & Qt::ShiftModifier));
    if (watched == btnSetRangeCancel_ && key == Qt::Key_Tab && !back)
        return focus(editRangeMin_);
    // Only the ends of the ring are handled: Tab on the last button goes to the minimum, and going
    // back from the minimum goes to the last button. Steps in between follow the tab order set in
    // BuildPage2.
    if (watched == btnSetRangeCancel_ && back)
        return focus(btnSetRangeSet_->isEnabled() ? static_cast<QWidget*>(btnSetRangeSet_) : editRangeMax_);
    if (watched == editRangeMin_ && back)
        return focus(btnSetRangeCancel_);
    return false;
}

void TFormWizardData::NextRulePage2()
{
    if (page_ != 2)
        return;
    // A disabled duration field does not take part in the rule, so its value cannot hold up the
    // wizard.
    btnNext_->setEnabled(RangeDefined() && (!duration_->isEnabled() || duration_->Value > 0));
}

// ---- Start, duration, interval and sample count -----------------------------------------------

void TFormWizardData::SetDateTimeSilently(double value)
{
    // The handlers are taken off while the value is set, because DateTimeEdited would untick the
    // system time box and so end the following of the clock. They are cleared explicitly since a
    // moved-from function need not be empty.
    const auto change = std::move(dateTime_->OnChange);
    const auto editing = std::move(dateTime_->OnEditing);
    dateTime_->OnChange = nullptr;
    dateTime_->OnEditing = nullptr;
    dateTime_->SetDateTime(value);
    dateTime_->OnChange = change;
    dateTime_->OnEditing = editing;
}

void TFormWizardData::TimerTimer()
{
    if (!chbSysDateTime_->isChecked())
        return;
    const double now = FromQDateTime(QDateTime::currentDateTime());
    // The field is rewritten only when it is a full second or more away: 400 ms leaves it alone,
    // 1010 ms updates it. The absolute value also covers a clock that was set back.
    if (std::llabs(qubdt::ToLinearMSec(dateTime_->GetDateTime()) - qubdt::ToLinearMSec(now)) >= 1000)
        SetDateTimeSilently(now);
}

// Once the box is unticked, TimerTimer stops overwriting what the user entered.
void TFormWizardData::DateTimeEdited() { chbSysDateTime_->setChecked(false); }

void TFormWizardData::DurationChange()
{
    if (page_ == 2)
        NextRulePage2();
    // Zero or less is shown in red, matching the value that NextRulePage2 refuses.
    SetTextColour(duration_, duration_->Value <= 0);
}

void TFormWizardData::ShowRegFields()
{
    // Shows the stored values, replacing whatever was typed but not yet taken over by
    // RegFieldExit.
    editRegTime_->setText(QString::number(interval_));
    editSampleCount_->setText(QString::number(sampleCount_));
}

void TFormWizardData::RegFieldChange(QLineEdit* edit)
{
    if (!IsHistory() || digitsChanging_)
        return;
    // Only stray characters are removed while typing. Limits are not applied here, as an empty or
    // unfinished number must be allowed until the field is left.
    digitsChanging_ = true;
    KeepDigitsIn(edit);
    digitsChanging_ = false;
}

void TFormWizardData::RegFieldExit(QLineEdit* edit)
{
    if (!IsHistory())
        return;
    bool ok = false;
    const qulonglong v = edit->text().toULongLong(&ok);
    if (edit == editRegTime_) {
        // An empty text fails to convert and becomes 1, as does 0. The cap comes before the cast:
        // 300 becomes 255, whereas casting it directly would give 44.
        interval_ = uint8_t(!ok || v == 0 ? 1 : std::min<qulonglong>(v, 255));
        edit->setText(QString::number(interval_));
    } else {
        sampleCount_ = uint32_t(!ok || v == 0 ? 1 : std::min<qulonglong>(v, 4294967295ULL));
        // The accepted number is written back, so the field shows what was stored: 9999999999
        // turns into 4294967295.
        edit->setText(QString::number(sampleCount_));
    }
}

bool TFormWizardData::RegFieldKey(QLineEdit* edit, int key)
{
    if (IsEnter(key)) {
        if (edit == editRegTime_)
            editSampleCount_->setFocus(Qt::TabFocusReason);
        else if (exposure_->isEnabled() && exposure_->isVisible())
            exposure_->setFocus(Qt::TabFocusReason);
        else
            btnBack_->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (key == Qt::Key_Escape) {
        // Typing does not touch the stored values, so Esc can restore the last accepted number
        // from them.
        edit->setText(QString::number(edit == editRegTime_ ? uint32_t(interval_) : sampleCount_));
        edit->selectAll();
        return true;
    }
    return false;
}

} // namespace ziruvav
