/*
 * Two number edits bound each other, and three radio buttons fill both at once. A typed number
 * runs EditChange, which shifts the other edit's limit, copies the pair to RangeMin and RangeMax
 * and clears the radio buttons. A radio button runs RBRangeClick, which sets both edits and then
 * passes through the same EditChange. The chosen range is not written back to the unit here; it
 * stays in the two public fields. While data_ is null, EditChange and RBRangeClick return at once
 * and Cancel is the one button left enabled.
 */
#include "ZiruvavSetShowRange.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>

#include "QUB1.h"
#include "ZiruvavChartMath.h"
#include "ZiruvavChartValues.h"
#include "ZiruvavData.h"
#include "ZiruvavFun.h"
#include "ZiruvavWindows.h"

namespace ziruvav {

namespace {

QFont DialogFont(bool bold = false)
{
    QFont f(QStringLiteral("MS Sans Serif"), 8);
    f.setBold(bold);
    return f;
}

int TextW(const QWidget* w, const QString& s) { return QFontMetrics(w->font()).horizontalAdvance(s); }

} // namespace

TFormSetShowRange::TFormSetShowRange(QWidget* owner, uint8_t language, TData* data)
    : QDialog(owner), language_(language)
{
    const bool en = language == 1;
    auto tr = [en](const char* pl, const char* eng) { return QString::fromUtf8(en ? eng : pl); };
    setFont(DialogFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("ZEL Ziruvav   ") + tr("Ustaw zakres prezentacji", "Viewing range"));
    auto label = [this](const QString& text, bool bold) {
        auto* l = new QLabel(text, this);
        l->setFont(DialogFont(bold));
        l->adjustSize();
        return l;
    };
    LabelData = label(tr("Jednostka danych:", "Data unit:"), false);
    LabelName = label(tr("Nazwa użytkownika:", "User name:"), false);
    LabelDefaultName = label(QString(), true);
    LabelUserName = label(QString(), true);
    LabelMin = label(tr("minimalna wartość zakresu prezentacji:", "Minimum:"), false);
    LabelMax = label(tr("maksymalna wartość zakresu prezentacji:", "Maximum:"), false);
    LabeldB1 = label(QStringLiteral("dB"), false);
    LabeldB2 = label(QStringLiteral("dB"), false);
    RBDefault = new QRadioButton(tr("Przywróć domyślne", "Restore default"), this);
    RBAutoAll = new QRadioButton(tr("Ustaw wg min-max (wszystkie próbki/pasma)", "Fit min-max (all samples/bands)"), this);
    RBAutoUse = new QRadioButton(tr("Ustaw wg min-max (użyte próbki/pasma)", "Fit min-max (used samples/bands)"), this);
    radios_ = new QButtonGroup(this);
    // In one exclusive group, checking a button unchecks the previous one, which then sends
    // toggled(false).
    for (QRadioButton* rb : {RBDefault, RBAutoAll, RBAutoUse})
        radios_->addButton(rb);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnCancel = new QPushButton(tr("Anuluj", "Cancel"), this);
    BtnOK->setDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The two edits: -300 .. 300 dB in steps of 5.
    MinEdit = new TIntEdit2(this);
    MaxEdit = new TIntEdit2(this);
    for (TIntEdit2* e : {MinEdit, MaxEdit}) {
        e->SetMinVal(-300);
        e->SetMaxVal(300);
        e->SetValInterval(5);
        e->SetMaxLength(4);
        e->SetWidthDigitNumber(4);
    }
    setTabOrder(MinEdit, MaxEdit);

    // The unit: a history, or a spectrum measurement.
    if (data && (data->IsHistory() || IsBandType(data->BlockType()))) {
        data_ = data;
        // A processed history with ShowSkipped() at 0 needs its used records built first. If that
        // fails, data_ goes back to null and the unit is treated like one of an unsuitable type.
        if (data->IsHistory() && data->IsProcessed() && data->ShowSkipped() == 0 && !data->BuildUsedRecords())
            data_ = nullptr;
    }
    if (data_) {
        RangeMin = data_->ShowRangeLow();
        RangeMax = data_->ShowRangeHigh();
        LabelDefaultName->setText(data_->InternalName());
        LabelUserName->setText(data_->UserName().isEmpty() ? QStringLiteral("brak") : data_->UserName());
        // The caption grows by the default range, for example " (20 ÷ 90dB)", so widths may be
        // measured only after this.
        RBDefault->setText(RBDefault->text() + QStringLiteral(" (") + QString::number(data_->DefaultShowRangeLow()) +
                           QString::fromUtf8(" ÷ ") + QString::number(data_->DefaultShowRangeHigh()) +
                           QStringLiteral("dB)"));
    } else {
        // Direct children are enough, because disabling a widget also disables what it contains.
        // OK is among them, so the initial 10 and 100 cannot be confirmed without a unit.
        for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w != BtnCancel)
                w->setEnabled(false);
    }
    // Both values go in while the edits still span -300 to 300 and before OnChange is assigned, so
    // opening the dialog does not run EditChange.
    MinEdit->SetValue(RangeMin);
    MaxEdit->SetValue(RangeMax);
    if (data_) {
        // Keeps the two numbers at least one step apart. With 20 and 90, the minimum can rise to
        // 85 and the maximum can fall to 25.
        MinEdit->SetMaxVal(MaxEdit->Value() - MinEdit->ValInterval());
        MaxEdit->SetMinVal(MinEdit->Value() + MaxEdit->ValInterval());
    }
    for (TIntEdit2* e : {MinEdit, MaxEdit}) {
        e->OnDownENTER = [this](TIntEdit2* s) { EditDownEnter(s); };
        e->OnChange = [this](TIntEdit2* s) { EditChange(s); };
    }
    for (QRadioButton* rb : {RBDefault, RBAutoAll, RBAutoUse})
        connect(rb, &QRadioButton::toggled, this, [this, rb](bool on) {
            // The button that loses its check also sends toggled. Acting on that would apply the
            // old choice over the new one.
            if (on)
                RBRangeClick(rb);
        });
    RejectOnEscape(this);
    PlaceControls();
    MinEdit->setFocus();
}

TFormSetShowRange::~TFormSetShowRange() = default;

// Places the rows from top to bottom, each from the measured size of the one above, and then takes
// the dialog's width from its widest part. It has to run after all captions are set. The two name
// labels are resized here because they were created empty.
void TFormSetShowRange::PlaceControls()
{
    const int m = 7;
    LabelData->move(m, m);
    LabelName->move(m, LabelData->y() + LabelData->height() + m);
    const int names = std::max(LabelData->width(), LabelName->width()) + m + 4;
    LabelDefaultName->adjustSize();
    LabelUserName->adjustSize();
    LabelDefaultName->move(names, LabelData->y());
    LabelUserName->move(names, LabelName->y());
    const int edits = 2 * m + std::max(LabelMin->width(), LabelMax->width());
    MinEdit->move(edits, LabelName->y() + LabelName->height() + 2 * m);
    MaxEdit->move(edits, MinEdit->y() + MinEdit->height() + m);
    LabelMin->move(m, MinEdit->y() + (MinEdit->height() - LabelMin->height()) / 2);
    LabelMax->move(m, MaxEdit->y() + (MaxEdit->height() - LabelMax->height()) / 2);
    LabeldB1->move(MinEdit->x() + MinEdit->width() + 4, MinEdit->y() + (MinEdit->height() - LabeldB1->height()) / 2);
    LabeldB2->move(MaxEdit->x() + MaxEdit->width() + 4, MaxEdit->y() + (MaxEdit->height() - LabeldB2->height()) / 2);
    int y = MaxEdit->y() + MaxEdit->height() + 2 * m;
    int radiosRight = 0;
    for (QRadioButton* rb : {RBDefault, RBAutoAll, RBAutoUse}) {
        rb->setGeometry(m, y, TextW(rb, QStringLiteral(" ") + rb->text()) + CheckBoxSize(), rb->sizeHint().height());
        y += rb->height() + 4;
        radiosRight = std::max(radiosRight, rb->x() + rb->width());
    }
    // Both buttons take the width of the longer caption, so they match in either language.
    const int bw = std::max(TextW(BtnOK, BtnOK->text()), TextW(BtnCancel, BtnCancel->text())) + 8 + 16;
    BtnOK->setGeometry(m, RBAutoUse->y() + RBAutoUse->height() + 2 * m, bw, 28);
    int right = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{LabelDefaultName, LabelUserName, LabeldB1, LabeldB2})
        right = std::max(right, w->x() + w->width());
    // The radio buttons' captions are long in Polish: they count too, so none is cut.
    // Wide enough for the title bar to show the whole caption too.
    const int title = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle()) + 64;
    // The buttons need 2 * bw + 3 * m. With bw 80 and m 7 that is 181: OK spans 7 to 87 and Cancel
    // starts at 94, one margin further on.
    const int width = std::max({m + right, radiosRight + m, 2 * bw + 3 * m, title});
    BtnCancel->setGeometry(width - m - bw, BtnOK->y(), bw, 28);
    setFixedSize(width, BtnOK->y() + BtnOK->height() + m);
    CenterInWorkArea(this);
}

// Leaves no radio button checked. Qt refuses to uncheck the checked button of an exclusive group,
// so exclusivity is lifted for the loop and restored after it. Once cleared, the same button can
// be picked again and sends toggled; a button that was still checked would stay silent.
void TFormSetShowRange::ClearRadios()
{
    radios_->setExclusive(false);
    for (QRadioButton* rb : {RBDefault, RBAutoAll, RBAutoUse}) {
        const QSignalBlocker b(rb);
        rb->setChecked(false);
    }
    radios_->setExclusive(true);
}

void TFormSetShowRange::EditChange(TIntEdit2* edit)
{
    if (!data_)
        return;
    // The changed edit moves the limit of the other one, so the two numbers can neither meet nor
    // cross: a minimum of 40 raises the lower limit of MaxEdit to 45.
    if (edit == MinEdit)
        MaxEdit->SetMinVal(MinEdit->Value() + MaxEdit->ValInterval());
    else if (edit == MaxEdit)
        MinEdit->SetMaxVal(MaxEdit->Value() - MinEdit->ValInterval());
    // The edits are held within -300 to 300, so the narrowing to 16 bits loses nothing.
    RangeMin = int16_t(MinEdit->Value());
    RangeMax = int16_t(MaxEdit->Value());
    ClearRadios();
}

// Enter moves between the two edits and selects the text, so the next digits replace the old
// number.
void TFormSetShowRange::EditDownEnter(TIntEdit2* edit)
{
    TIntEdit2* other = edit == MinEdit ? MaxEdit : MinEdit;
    other->Edit()->setFocus();
    other->Edit()->selectAll();
}

void TFormSetShowRange::RBRangeClick(QRadioButton* button)
{
    if (!data_)
        return;
    int16_t low = 0, high = 0;
    // The flag given to FitShowRange is true for the used samples and bands and false for all of
    // them. When it fails, the button just checked is cleared again, so the dialog does not show a
    // choice that had no effect.
    if (button == RBDefault) {
        low = data_->DefaultShowRangeLow();
        high = data_->DefaultShowRangeHigh();
    } else if (!FitShowRange(*data_, button == RBAutoUse, &low, &high)) {
        // Nothing to fit to: the range stays as it is.
        ClearRadios();
        return;
    }
    // The current limits belong to the old pair and must be opened first. Going from 20 and 60 to
    // 80 and 120, MinEdit would still have the upper limit 55, and 80 lies beyond it.
    MinEdit->SetMaxVal(300);
    MaxEdit->SetMinVal(-300);
    for (TIntEdit2* e : {MinEdit, MaxEdit}) {
        // The callback is muted while the pair is half new. Otherwise EditChange would see 80
        // beside the old 60 and shift the limits of MaxEdit around that mix.
        auto keep = e->OnChange;
        e->OnChange = nullptr;
        e->SetValue(e == MinEdit ? low : high);
        e->OnChange = keep;
    }
    MinEdit->SetMaxVal(MaxEdit->Value() - MinEdit->ValInterval());
    MaxEdit->SetMinVal(MinEdit->Value() + MaxEdit->ValInterval());
    // EditChange stores the new pair but also clears the radio buttons, so the check mark has to
    // be set again afterwards. Signals are blocked for that, or toggled would start this method a
    // second time.
    EditChange(MinEdit);
    EditChange(MaxEdit);
    const QSignalBlocker b(button);
    button->setChecked(true);
}

} // namespace ziruvav
