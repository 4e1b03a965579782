/*
 * Shows one octave or third-octave spectrum from the meter's poll records as a bar chart, with a
 * slider below it as the cursor and a row of readouts. ShowResults keeps the latest record, reads
 * the levels of the chosen weighting at fixed byte offsets and fills the chart and labels. Slider
 * and chart drive each other: a slider move sets the chart's mark, the mark's callback writes the
 * cursor readout, and a mouse mark on the chart moves the slider. Layout runs through the event
 * filter, from the outer panel to the chart and bottom panel, and from the chart to the slider.
 */
#include "ZEL40FormAnalyzer.h"

#include "AcousticBandDef.h"
#include "ChartBand.h"
#include "CheckBoxIndex.h"
#include "LabelParam.h"
#include "ZEL40Def.h"
#include "ZEL40Fun.h"
#include "ZEL40Main.h"
#include "ZEL40ScreenFun.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace zel40 {

namespace {

const TextPair kFrequency{"Częstotliwość", "Frequency"};
const TextPair kValue{"Wartość", "Value"};
const TextPair kTotal{"Suma", "Total"};
const QString kDashes = QString(3, QChar(0x2013));
const QString kUnit = QStringLiteral(" dB");
const char* const kChoiceSuffix[3] = {"F", "S", "eq"};
constexpr int kChannelInset = 3;

// Per weighting choice (F, S, Leq): the first bar value, the stride, the total.
struct TChoiceBytes {
    int first, stride, total;
};
// F and S levels alternate, hence stride 4 and starts two bytes apart; the Leq levels follow as a
// block of their own with stride 2. The total sits right behind the last band: 53 + 4 * 9 = 89 for
// nine octaves, 174 + 2 * 29 = 232 for 29 third-octaves. An index one past the last band therefore
// reads the total, and a changed band count means changing these offsets too.
TChoiceBytes ChoiceBytes(int kind, int choice)
{
    const bool octave = kind == 1;
    switch (choice) {
    case 1: return {55, 4, octave ? 91 : 171};
    case 2: return {octave ? 94 : 174, 2, octave ? 112 : 232};
    default: return {53, 4, octave ? 89 : 169};
    }
}

} // namespace

// ---------------------------------------------------------------- the cursor

TDrawTrackBar::TDrawTrackBar(QWidget* owner) : QAbstractSlider(owner)
{
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kThumbLength + 4);
}

QRect TDrawTrackBar::ChannelRect() const { return QRect(kChannelInset, 2 + kThumbLength / 2 - 2, width() - 2 * kChannelInset, 4); }

// Maps a position to the x of the thumb's centre; ValueAt is the inverse, so half and span must be
// computed alike in both. With half 8 and width 117 the span is 100, and position 3 of 0 to 10
// lies at 8 + 1 + 30 = 39. An empty range stays at the left end, which avoids dividing by zero.
int TDrawTrackBar::CentreOf(int v) const
{
    const int half = kThumbWidth / 2 + kChannelInset;
    const int span = width() - 2 * half - 1;
    if (maximum() <= minimum())
        return half + 1;
    return half + 1 + int(std::lround(double(v - minimum()) * span / double(maximum() - minimum())));
}

// Rounds to the nearest position: with half 8, width 117 and range 0 to 10, x = 39 gives 3 and x =
// 44 gives 3.5, rounded to 4. A pointer dragged past either end is clamped, and a slider too
// narrow to have a span yields the minimum.
int TDrawTrackBar::ValueAt(int x) const
{
    const int half = kThumbWidth / 2 + kChannelInset;
    const int span = width() - 2 * half - 1;
    if (span <= 0 || maximum() <= minimum())
        return minimum();
    const int v = minimum() + int(std::lround(double(x - half - 1) * (maximum() - minimum()) / span));
    return std::clamp(v, minimum(), maximum());
}

QRect TDrawTrackBar::ThumbRect() const
{
    return QRect(CentreOf(value()) - kThumbWidth / 2, 2, kThumbWidth, kThumbLength);
}

void TDrawTrackBar::SetEndWidth(int pixels)
{
    endWidth_ = pixels;
    MakeEndSegment();
    update();
}

void TDrawTrackBar::MakeFocusPattern()
{
    const QColor back = palette().color(QPalette::Window);
    QImage img(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            img.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : back.rgb());
    focusPattern_ = QPixmap::fromImage(img);
}

// Draws the dashed tail of the channel: two pixels on, two off, starting at x = 2, so a width of 7
// marks columns 2, 3 and 6. The test on x + k keeps the last dash inside the image. A width of
// zero or less leaves a null pixmap, which paintEvent skips.
void TDrawTrackBar::MakeEndSegment()
{
    if (endWidth_ <= 0) {
        endSegment_ = QPixmap();
        return;
    }
    QImage img(endWidth_, 2, QImage::Format_RGB32);
    img.fill(palette().color(QPalette::Window));
    const QRgb shadow = palette().color(QPalette::Dark).rgb(), light = palette().color(QPalette::Light).rgb();
    for (int x = 2; x < endWidth_; x += 4)
        for (int k = 0; k < 2 && x + k < endWidth_; ++k) {
            img.setPixel(x + k, 0, shadow);
            img.setPixel(x + k, 1, light);
        }
    endSegment_ = QPixmap::fromImage(img);
}

void TDrawTrackBar::paintEvent(QPaintEvent*)
{
    if (focusPattern_.isNull())
        MakeFocusPattern();
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QRect ch = ChannelRect();
    const int y = ch.top() + (ch.height() - 1) / 2;
    const int right = ch.left() + ch.width();   // exclusive
    // The solid line stops where the dashed segment begins, so the two meet without overlapping;
    // ChartResize sets that segment to one bar pitch, the step from the last band to the Sum
    // position.
    const int lineEnd = right - std::max(endWidth_, 0);
    if (lineEnd > ch.left()) {
        p.fillRect(QRect(ch.left(), y, lineEnd - ch.left(), 1), palette().color(QPalette::Dark));
        p.fillRect(QRect(ch.left(), y + 1, lineEnd - ch.left(), 1), palette().color(QPalette::Light));
    }
    if (!endSegment_.isNull())
        p.drawPixmap(right - endWidth_, y, endSegment_);
    // The thumb: a raised block.
    const QRect t = ThumbRect();
    p.fillRect(t, palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(t.topLeft(), t.topRight());
    p.drawLine(t.topLeft(), t.bottomLeft());
    p.setPen(palette().color(QPalette::Shadow));
    p.drawLine(t.bottomLeft(), t.bottomRight());
    p.drawLine(t.topRight(), t.bottomRight());
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(t.bottomLeft() + QPoint(1, -1), t.bottomRight() + QPoint(-1, -1));
    p.drawLine(t.topRight() + QPoint(-1, 1), t.bottomRight() + QPoint(-1, -1));
    if (hasFocus()) {
        const QRect f = t.adjusted(-2, -2, 2, 2);
        QBrush b(focusPattern_);
        // Anchors the checkerboard at the frame's corner, so the pattern travels with the thumb
        // instead of staying fixed to the widget's origin.
        b.setTransform(QTransform::fromTranslate(f.left(), f.top()));
        p.fillRect(QRect(f.left(), f.top(), f.width(), 1), b);
        p.fillRect(QRect(f.left(), f.bottom(), f.width(), 1), b);
        p.fillRect(QRect(f.left(), f.top(), 1, f.height()), b);
        p.fillRect(QRect(f.right(), f.top(), 1, f.height()), b);
    }
}

// Steps may overshoot, since setValue bounds them to the range. Other keys go to the base class,
// which decides itself whether to accept them, hence the return before accept().
void TDrawTrackBar::keyPressEvent(QKeyEvent* e)
{
    // As the track bars of the desktop: Page Up and the left and up arrows lower the
    // position, Page Down and the right and down arrows raise it.
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: setValue(value() - singleStep()); break;
    case Qt::Key_Right:
    case Qt::Key_Down: setValue(value() + singleStep()); break;
    case Qt::Key_PageUp: setValue(value() - pageStep()); break;
    case Qt::Key_PageDown: setValue(value() + pageStep()); break;
    case Qt::Key_Home: setValue(minimum()); break;
    case Qt::Key_End: setValue(maximum()); break;
    default: QAbstractSlider::keyPressEvent(e); return;
    }
    e->accept();
}

void TDrawTrackBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const int x = int(e->position().x());
    // No grab offset is stored: from the first move on, ValueAt places the thumb's centre nearest
    // the pointer.
    if (ThumbRect().contains(e->position().toPoint())) {
        dragging_ = true;
        return;
    }
    // A press beside the thumb pages toward it.
    setValue(value() + (x < CentreOf(value()) ? -pageStep() : pageStep()));
}

void TDrawTrackBar::mouseMoveEvent(QMouseEvent* e)
{
    if (dragging_)
        setValue(ValueAt(int(e->position().x())));
}

void TDrawTrackBar::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void TDrawTrackBar::changeEvent(QEvent* e)
{
    QAbstractSlider::changeEvent(e);
    // Both pixmaps have palette colours painted into them, so they must be rebuilt when the
    // palette or style changes.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) {
        MakeFocusPattern();
        MakeEndSegment();
    }
}

// ---------------------------------------------------------------- the screen

int TFormAnalyzer::ScaleMinimum(int v)
{
    if (v >= -31768 && v < 0)
        v -= 1000;
    return (v / 1000) * 1000;
}

// Any kind other than 2 is treated as 1, octaves. Order matters below: the chart's callbacks use
// the slider and labels that are created after them, and the closing SetLanguage lays out the
// bottom row, so it needs all labels and buttons to exist.
TFormAnalyzer::TFormAnalyzer(TMainForm& main, int kind, QWidget* parent)
    : QWidget(parent), main_(main), kind_(kind == 2 ? 2 : 1)
{
    setObjectName(kind_ == 1 ? QStringLiteral("FormAnalyzer1") : QStringLiteral("FormAnalyzer2"));
    // 1.
    decimals_ = main_.LevelDecimals();
    first_ = kind_ == 1 ? -15 : -16;
    last_ = kind_ == 1 ? 9 : 12;
    panelAnalyzer_ = new QFrame(this);
    panelAnalyzer_->setObjectName(QStringLiteral("PanelAnalyzer"));
    panelAnalyzer_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panelAnalyzer_->setLineWidth(kBevelWidth);
    panelAnalyzer_->setFocusPolicy(Qt::ClickFocus);
    panelAnalyzer_->move(0, 0);
    panelAnalyzer_->installEventFilter(this);
    panelBottom_ = new QFrame(panelAnalyzer_);
    panelBottom_->setObjectName(QStringLiteral("PanelBottom"));
    panelBottom_->installEventFilter(this);
    // 2. the chart
    chart_ = new TChartBand(panelAnalyzer_, last_, first_, kind_ == 2);
    chart_->setObjectName(QStringLiteral("Chart"));
    chart_->setFocusPolicy(Qt::NoFocus);
    chart_->move(kBevelWidth + 4, kBevelWidth + 4);
    chart_->BeginUpdate();
    chart_->SetIndent(2);
    {
        const QColor form = palette().color(QPalette::Window);
        const int r = form.red(), g = form.green(), b = form.blue();
        int lift = r < 224 ? 32 : 255 - r;
        // Lightens the three channels by the same amount, limited by the channel with the least
        // headroom so that none passes 255. A form of 240, 240, 240 becomes 255, 255, 255. A form
        // of 100, 100, 100 would reach only 132, and a sum of 396 is not above 672, so the fixed
        // grey 224 is used.
        lift = std::max(0, std::min({lift, 255 - g, 255 - b}));
        chart_->SetBackColor(3 * 224 < r + g + b + 3 * lift ? QColor(r + lift, g + lift, b + lift) : QColor(224, 224, 224));
    }
    chart_->SetLanguage(main_.Language());
    chart_->EndUpdate();
    // 3.
    chart_->OnResize = [this](TChartBand*) { ChartResize(); };
    chart_->OnMarkMouse = [this](TChartBand*, int index) { ChartMarkMouse(index); };
    chart_->OnMarkChange = [this](TChartBand*, int index, int16_t value, int16_t) { ChartMarkChange(index, value); };
    chart_->OnMouseDown = [this](TChartBand*, QMouseEvent*) { panelAnalyzer_->setFocus(Qt::MouseFocusReason); };
    // 4. the cursor: its positions are the bands and the last one the Sum bar
    track_ = new TDrawTrackBar(panelBottom_);
    track_->setObjectName(QStringLiteral("TrackBar"));
    track_->setMinimum(0);
    // In third-octaves this is 12 + 16 + 1 = 29: positions 0 to 28 are the bands and 29 is the Sum
    // bar.
    track_->setMaximum(kind_ == 1 ? (RoundToOctaveBand(last_) - RoundToOctaveBand(first_)) / 3 + 1 : last_ - first_ + 1);
    track_->setValue(track_->maximum());
    track_->setSingleStep(1);
    track_->setPageStep(kind_ == 2 ? 3 : 1);
    track_->move(0, 2);
    track_->installEventFilter(this);
    // Connected after the initial value is set, so placing the cursor at the end does not reach
    // the chart's mark while the readout labels are still to be created.
    connect(track_, &QAbstractSlider::valueChanged, this, [this] { TrackBarChange(); });
    // 5. the weighting choice
    for (int i = 0; i < 3; ++i) {
        auto* rb = new TRadioButtonIndex(panelBottom_);
        rb->setObjectName(QStringLiteral("Choice%1").arg(i));
        rb->SetCaption(QStringLiteral("L"));
        rb->SetIndexCaption(QStringLiteral("?") + QLatin1String(kChoiceSuffix[i]));
        TTextMetric m;
        FontMetrics(rb->font(), m);
        rb->move(4, track_->y() + track_->height() + 4 - m.InternalLeading + i * rb->height());
        rb->OnClick = [this](TIndexedButton*) { WeightingClick(); };
        choice_[size_t(i)] = rb;
    }
    choice_[0]->SetChecked(true);
    QWidget::setTabOrder(track_, choice_[0]);
    QWidget::setTabOrder(choice_[0], choice_[1]);
    QWidget::setTabOrder(choice_[1], choice_[2]);
    // 6. the cursor readout and the total
    auto label = [this](const char* name) {
        auto* l = new QLabel(panelBottom_);
        l->setObjectName(QString::fromLatin1(name));
        l->installEventFilter(this);
        return l;
    };
    labelFreq_ = label("LabelFreq");
    labelValue_ = label("LabelValue");
    labelValue_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    labelValFreq_ = label("LabelValFreq");
    labelTotal_ = label("LabelTotal");
    auto value = [this](const QFont& f, const char* name) {
        auto* l = new TLabelParam(panelBottom_);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(f);
        l->SetAutoWidth(false);
        l->SetAlignment(TLabelParam::taRightJustify);
        l->installEventFilter(this);
        return l;
    };
    cursorValue_ = value(font(), "CursorValue");
    totalValue_ = value(font(), "TotalValue");
    // The rows take their heights from the three choice buttons here, once; LayoutBottom later
    // changes only horizontal places and sizes and keeps each y.
    labelFreq_->move(labelFreq_->x(), choice_[0]->y());
    labelValue_->move(labelValue_->x(), choice_[0]->y());
    labelValFreq_->move(labelValFreq_->x(), choice_[1]->y());
    cursorValue_->move(cursorValue_->x(), choice_[1]->y());
    labelTotal_->move(labelTotal_->x(), choice_[2]->y());
    totalValue_->move(totalValue_->x(), choice_[2]->y());
    cursorValue_->SetText(LevelText(decimals_, false, -32768) + kUnit);
    totalValue_->SetText(LevelText(decimals_, false, -32768) + kUnit);
    labelValFreq_->setText(kDashes);
    // 7. the broadband levels in the small font
    QFont small(QStringLiteral("Small Fonts"), 7);
    small.setBold(font().bold());
    small.setItalic(font().italic());
    const char* const names[3] = {"L|ASmx|", "L|Aeq|", "L|CMPk|"};
    for (int i = 0; i < 3; ++i) {
        auto* n = new TLabelParam(panelBottom_);
        n->setFont(small);
        n->SetSubScriptDescent(true);
        n->SetText(QString::fromLatin1(names[i]));
        n->move(0, choice_[size_t(i)]->y());
        n->installEventFilter(this);
        bbNames_[size_t(i)] = n;
        TLabelParam* v = value(small, "BroadbandValue");
        v->SetSubScriptDescent(true);
        v->SetText(LevelText(decimals_, false, -32768) + kUnit);
        v->move(0, choice_[size_t(i)]->y());
        bbValues_[size_t(i)] = v;
    }
    // 8.
    panelBottom_->resize(panelBottom_->width(), choice_[2]->y() + choice_[2]->height() + 4);
    SetLanguage();
    ClearResults();
}

QString TFormAnalyzer::LevelWithUnit(int level, int lowerLimit) const
{
    // The namespace must be spelled out: unqualified, the name would find this member, which hides
    // the free function.
    return zel40::LevelWithUnit(level, lowerLimit, decimals_, kUnit);
}

// Returns -1 when no button is checked. ShowResults then shows no total but still draws the bars
// from the F levels.
int TFormAnalyzer::Checked() const
{
    for (int i = 0; i < 3; ++i)
        if (choice_[size_t(i)]->Checked())
            return i;
    return -1;
}

// Called for new records and again by WeightingClick with the kept one. The change of decimals is
// handled before the empty check, so even an empty poll brings the column widths and the cursor
// readout up to date.
void TFormAnalyzer::ShowResults(const QByteArray& poll)
{
    // 1. A new number of decimals: the bottom row again and the cursor read again.
    if (main_.LevelDecimals() != decimals_) {
        decimals_ = main_.LevelDecimals();
        LayoutBottom();
        chart_->SetMarkIndex(track_->value());
    }
    // 2.
    if (poll.isEmpty())
        return;
    // QByteArray shares its buffer, so equal pointers mean the record is already held, as when
    // WeightingClick passes kept_ itself.
    if (poll.constData() != kept_.constData())
        kept_ = poll;
    // 3.
    if (PollByte(kept_, 37) != kind_)
        return;
    const QByteArray& r = kept_;
    // 4.
    const QString w = WeightingLetter(PollByte(r, 39));
    for (int i = 0; i < 3; ++i)
        choice_[size_t(i)]->SetIndexCaption(w + QLatin1String(kChoiceSuffix[i]));
    // 5.-6.
    const int choice = Checked();
    const int limit = PollLevel(r, 44);
    if (choice < 0)
        totalValue_->SetText(LevelText(decimals_, false, -32768) + kUnit);
    else
        totalValue_->SetText(LevelWithUnit(PollLevel(r, ChoiceBytes(kind_, choice).total), limit));
    const int broadband = kind_ == 1 ? 114 : 234;
    bbValues_[0]->SetText(LevelWithUnit(PollLevel(r, broadband), limit));
    bbValues_[1]->SetText(LevelWithUnit(PollLevel(r, broadband + 2), limit));
    // The third value has its own lower limit, at offset 48; the two before it and the total share
    // the one at 44.
    bbValues_[2]->SetText(LevelWithUnit(PollLevel(r, broadband + 4), PollLevel(r, 48)));
    // 7. the bands and the total of the chosen levels
    const TChoiceBytes bytes = ChoiceBytes(kind_, choice < 0 ? 0 : choice);
    TBufData values(size_t(chart_->BarCount()));
    for (int k = 0; k < chart_->BarCount(); ++k)
        values[size_t(k)] = int16_t(PollLevel(r, bytes.first + bytes.stride * k));
    // 8.-9.
    const int16_t lower = int16_t(PollLevel(r, 40));
    // The chart gets the lower level twice: rounded down as the end of its scale, and unrounded as
    // the last argument. A level of 2350 arrives as 2000 and 2350.
    chart_->SetValues(values, int16_t(ScaleMinimum(lower)), int16_t(ScaleMaximum(PollByte(r, 14))), lower);
    // 10.
    if (!hasData_) {
        chart_->show();
        panelBottom_->show();
        hasData_ = true;
    }
}

void TFormAnalyzer::ClearResults()
{
    hasData_ = false;
    chart_->hide();
    panelBottom_->hide();
    chart_->ClearValues();
}

void TFormAnalyzer::TrackBarChange() { chart_->SetMarkIndex(track_->value()); }

// Moves only the slider; its valueChanged signal then sets the chart's mark through
// TrackBarChange. Qt emits that signal only on a real change, so the two cannot keep triggering
// each other. Focus goes to the slider so that the arrow keys continue from the clicked bar.
void TFormAnalyzer::ChartMarkMouse(int index)
{
    track_->setValue(index);
    if (track_->isVisible() && track_->isEnabled())
        track_->setFocus(Qt::MouseFocusReason);
}

void TFormAnalyzer::ChartMarkChange(int index, int16_t value)
{
    // The last position is the Sum bar; it and any index outside the range show dashes and no
    // level, since the total has its own row. For a band, index 5 means -15 + 5 * 3 = 0 in octaves
    // and -16 + 5 = -11 in third-octaves.
    if (index >= 0 && index <= track_->maximum() - 1) {
        const int band = kind_ == 1 ? first_ + index * 3 : first_ + index;
        labelValFreq_->setText(band >= -16 && band <= 12 ? BandName(band) : kDashes);
        cursorValue_->SetText(LevelText(decimals_, false, value) + kUnit);
    } else {
        labelValFreq_->setText(kDashes);
        cursorValue_->SetText(LevelText(decimals_, false, -32768) + kUnit);
    }
}

void TFormAnalyzer::WeightingClick()
{
    if (!kept_.isEmpty())
        ShowResults(kept_);
}

// Fits the slider under the bars so that its positions coincide with their centres. half equals
// the inset in CentreOf, so the slider's span becomes the distance between the outer band centres
// plus one pitch. Nine bands 20 apart give 160 + 20 = 180 over 9 steps, 20 pixels a step. The left
// edge lies half + 1 before the first bar's centre, where CentreOf puts the minimum.
void TFormAnalyzer::ChartResize()
{
    const QRect thumb = track_->ThumbRect(), channel = track_->ChannelRect();
    const int half = (thumb.width() + track_->width() - channel.width()) / 2;
    const int width = (chart_->LastBandBarCentre() - chart_->FirstBarCentre()) + chart_->BarPitch() + 2 * half + 1;
    // The chart stands on the analyser panel, the cursor on the bottom panel.
    const int left = chart_->x() - panelBottom_->x() + chart_->FirstBarCentre() - half - 1;
    track_->setGeometry(left, track_->y(), std::max(width, 1), track_->height());
    track_->SetEndWidth(chart_->BarPitch());
}

void TFormAnalyzer::PanelAnalyzerResize()
{
    const int w = panelAnalyzer_->width(), h = panelAnalyzer_->height();
    // The bottom panel is placed before the chart is resized, because ChartResize reads its x to
    // position the slider.
    panelBottom_->setGeometry(kBevelWidth, h - kBevelWidth - panelBottom_->height(), w - 2 * kBevelWidth,
                              panelBottom_->height());
    chart_->BeginUpdate();
    // The chart's top is 4 below the bevel, so this height ends it exactly on the bottom panel:
    // with a bevel of 2, a panel height of 300 and a bottom panel of 70, it runs from 6 for 222 to
    // 228, and 300 - 2 - 70 = 228. The lower bound of 1 keeps the size positive in a tiny window.
    chart_->resize(std::max(w - 2 * kBevelWidth - 8, 1), std::max(h - panelBottom_->height() - 2 * kBevelWidth - 4, 1));
    chart_->EndUpdate();
}

// Works inward from both edges: choice buttons at the left, broadband values and then their names
// at the right, and the readout in what remains. Widths are measured over all weighting letters,
// suffixes and band names, not the current texts, so columns stay put as results change. It must
// run again when the width, language or number of decimals changes.
void TFormAnalyzer::LayoutBottom()
{
    // 1. the choice column
    int choiceW = 0;
    {
        TRadioButtonIndex probe;
        probe.SetCaption(QStringLiteral("L"));
        for (const char* w : {"A", "C", "Z"})
            for (const char* s : kChoiceSuffix) {
                probe.SetIndexCaption(QLatin1String(w) + QLatin1String(s));
                choiceW = std::max(choiceW, probe.width());
            }
    }
    choiceW += choice_[0]->x();
    // 2. the broadband values at the right
    const QString widest = UnderRangeArrow() + LevelText(decimals_, false, -10000) + kUnit;
    const int bbValueW = bbValues_[0]->MeasureText(widest);
    const int valuesX = panelBottom_->width() - 4 - bbValueW;
    for (TLabelParam* v : bbValues_)
        v->setGeometry(valuesX, v->y(), bbValueW, v->height());
    // 3. their names
    int bbNameW = 0;
    for (const char* w : {"A", "C", "Z"})
        for (const char* s : {"Smx", "eq", "MPk"})
            bbNameW = std::max(bbNameW, bbNames_[0]->MeasureText(QStringLiteral("L|") + QLatin1String(w) +
                                                                 QLatin1String(s) + QStringLiteral("|")));
    const int namesX = valuesX - bbNameW - 4;
    for (TLabelParam* n : bbNames_)
        n->move(namesX, n->y());
    // 4. the readout between them
    int nameColW = std::max(TextWidthOfFont(labelFreq_->font(), labelFreq_->text()),
                            TextWidthOfFont(labelTotal_->font(), labelTotal_->text()));
    for (int b = first_; b <= last_; b += kind_ == 1 ? 3 : 1)
        nameColW = std::max(nameColW, TextWidthOfFont(labelValFreq_->font(), BandName(b)));
    int valueColW = TextWidthOfFont(labelValue_->font(), labelValue_->text());
    for (TLabelParam* v : {cursorValue_, totalValue_})
        valueColW = std::max(valueColW, v->MeasureText(widest));
    // Half the spare width goes to either side, leaving 4 pixels between the columns. With names
    // at 400, choices to 50 and columns of 80 and 90, free is 176: the first column runs from 138
    // to 218 and the values start at 400 - 88 - 90 = 222.
    const int free = namesX - choiceW - nameColW - valueColW - 4;
    const int x = choiceW + free / 2;
    const int valueX = namesX - free / 2 - valueColW;
    for (QLabel* l : {labelFreq_, labelValFreq_, labelTotal_})
        l->setGeometry(x, l->y(), nameColW, std::max(l->sizeHint().height(), FontHeight(l->font())));
    labelValue_->setGeometry(valueX, labelValue_->y(), valueColW, labelValue_->sizeHint().height());
    for (TLabelParam* v : {cursorValue_, totalValue_})
        v->setGeometry(valueX, v->y(), valueColW, v->height());
}

void TFormAnalyzer::SetLanguage()
{
    const int lang = main_.Language();
    labelFreq_->setText(kFrequency.Pick(lang));
    labelValue_->setText(kValue.Pick(lang));
    labelTotal_->setText(kTotal.Pick(lang));
    chart_->SetLanguage(lang);
    // Last, because the column widths are measured from the captions just set.
    LayoutBottom();
}

void TFormAnalyzer::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Only the outer panel is sized here; its resize event reaches eventFilter, which places the
    // chart and bottom panel.
    panelAnalyzer_->resize(size());
}

bool TFormAnalyzer::eventFilter(QObject* o, QEvent* e)
{
    if (o == panelAnalyzer_ && e->type() == QEvent::Resize)
        PanelAnalyzerResize();
    else if (o == panelBottom_ && e->type() == QEvent::Resize)
        LayoutBottom();
    else if (o == track_ && e->type() == QEvent::KeyPress && kind_ == 2) {
        // In third-octaves Page Up stops at the first octave step rather than at 0.
        auto* k = static_cast<QKeyEvent*>(e);
        // Returning true swallows the key before the slider sees it; otherwise setValue would
        // clamp to 0. Paging up from 29 goes 26, 23 and on to 2, where 2 - 3 is negative and the
        // cursor stays, keeping its place within the octave. From 3 the step to 0 is still
        // allowed.
        if (k->key() == Qt::Key_PageUp && track_->value() - track_->pageStep() < 0)
            return true;
    } else if (e->type() == QEvent::MouseButtonPress && o != track_) {
        // A press on a panel or label takes the focus to the analyser panel; the slider is left
        // out because it takes the focus itself. The event is not consumed and goes on to its
        // target.
        panelAnalyzer_->setFocus(Qt::MouseFocusReason);
    }
    return QWidget::eventFilter(o, e);
}

} // namespace zel40
