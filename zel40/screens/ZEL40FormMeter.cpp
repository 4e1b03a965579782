/*
 * Builds the two-channel level screen and fills it from poll records. The constructor stacks 15
 * name and value labels on each panel, and LayoutPanels then works out the column widths and the
 * bands that TResultPanel paints behind highlighted rows. ShowResults and ClearResults change the
 * label texts and ask the panels to repaint, because the bands depend on the main window's data
 * state at paint time. The row number is the shared key of the offset table, the highlight table,
 * the suffixes and the label arrays, so these must change together.
 */
#include "ZEL40FormMeter.h"

#include "LabelParam.h"
#include "ZEL40Fun.h"
#include "ZEL40Main.h"
#include "ZEL40ScreenFun.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace zel40 {

namespace {

// Block offsets of each row's reading within a channel block.
constexpr int kRowOffset[15] = {9, 20, 22, 11, 24, 26, 13, 28, 30, 17, 34, 32, 15, 36, 38};
// The true runs, rows 3 to 5, 9 to 10 and 13 to 14, are the ranges LayoutPanels uses for the
// bands. A change here needs the same change there, or label backgrounds and bands no longer
// agree.
constexpr bool kRowHighlighted[15] = {false, false, false, true,  true,  true, false, false,
                                      false, true,  true,  false, false, true, true};

// Rows 0 to 8 form a grid of three time weightings by three kinds: row 5 gives weighting 5 / 3 = 1
// and kind 5 % 3 = 2. From row 9 on, the suffix table is indexed from zero.
QString RowSuffix(int row)
{
    if (row < 9)
        return TimeWeightingLetter(row / 3) + QString::fromLatin1(kLevelKindSuffix[row % 3]);
    return QString::fromLatin1(kParamSuffix[row - 9]);
}

const QString kUnit = QStringLiteral("| dB|");

} // namespace

QColor FaceColour() { return QApplication::palette().color(QPalette::Button); }
QColor HighlightColour() { return QApplication::palette().color(QPalette::Light); }

TLabelParam* MakeNameLabel(QWidget* parent, const QColor& colour)
{
    auto* l = new TLabelParam(parent);
    QFont f(QStringLiteral("Arial"), 14);
    f.setBold(true);
    l->setFont(f);
    l->SetSubScriptDescent(true);
    l->SetCutSuperScript(true);
    l->SetMinHeight(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, colour);
    l->setPalette(p);
    return l;
}

// The name must stand at its final y before this call, since the value takes its y, font and
// palette once and does not follow later changes.
TLabelParam* MakeValueLabel(QWidget* parent, const TLabelParam* name)
{
    auto* l = new TLabelParam(parent);
    l->setFont(name->font());
    l->SetAutoWidth(false);
    l->SetAlignment(TLabelParam::taRightJustify);
    l->SetSubScriptAlignBaseLine(true);
    l->SetSubScriptDescent(true);
    l->SetCutSuperScript(true);
    l->SetMinHeight(true);
    l->setPalette(name->palette());
    l->move(l->x(), name->y());
    return l;
}

// ---------------------------------------------------------------- result panel

TResultPanel::TResultPanel(TMainForm& main, int mode, QWidget* parent) : QFrame(parent), main_(main), mode_(mode)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(kBevelWidth);
    setFocusPolicy(Qt::ClickFocus);
    QPalette p = palette();
    p.setColor(QPalette::Window, FaceColour());
    setPalette(p);
    setAutoFillBackground(true);
}

void TResultPanel::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    // Without data the plain face stays. The labels are child widgets, so they are drawn over the
    // bands.
    if (!main_.ModeHasData(mode_))
        return;
    QPainter p(this);
    for (const QRect& r : Bands)
        p.fillRect(r, HighlightColour());
}

// ---------------------------------------------------------------- the meter screen

TFormMeter::TFormMeter(TMainForm& main, QWidget* parent) : QWidget(parent), main_(main)
{
    setObjectName(QStringLiteral("FormMeter"));
    for (int c = 0; c < 2; ++c) {
        auto* panel = new TResultPanel(main, 0, this);
        panel->setObjectName(c == 0 ? QStringLiteral("PanelResCh1") : QStringLiteral("PanelResCh2"));
        panel->installEventFilter(this);
        panels_[size_t(c)] = panel;
        int top = 0;
        for (int r = 0; r < 15; ++r) {
            TLabelParam* name = MakeNameLabel(panel, kRowHighlighted[r] ? HighlightColour() : FaceColour());
            if (r == 0) {
                TTextMetric m;
                FontMetrics(name->font(), m);
                top = 5 + m.InternalLeading;
            }
            name->move(name->x(), top);
            // Each row starts where the one above ends, measured on labels that hold no text yet.
            top += name->height();
            TLabelParam* value = MakeValueLabel(panel, name);
            value->hide();
            name->installEventFilter(this);
            value->installEventFilter(this);
            names_[size_t(c)][size_t(r)] = name;
            values_[size_t(c)][size_t(r)] = value;
        }
    }
    int w = 0, h = 0;
    LayoutPanels(&w, &h);
    resize(w, h);
}

QString TFormMeter::LevelWithUnit(const TMainForm& main, int level, int lowerLimit)
{
    return zel40::LevelWithUnit(level, lowerLimit, main.LevelDecimals(), kUnit);
}

void TFormMeter::LayoutPanels(int* width, int* height)
{
    const TLabelParam* probe = names_[0][0];
    // The first name's y serves as the left margin too, so the left and top margins match.
    const int left = probe->y();
    // 2. The widest name with any weighting letter, the widest value.
    int nameW = 0;
    for (int r = 0; r < 15; ++r)
        for (const char* w : {"A", "C", "Z"})
            nameW = std::max(nameW, probe->MeasureText(QStringLiteral("L|") + QLatin1String(w) + RowSuffix(r)));
    // A fixed sample of the arrow, a level of -10000 and the unit sets the width, so the column
    // does not shift as readings change.
    const int valueW =
        values_[0][0]->MeasureText(UnderRangeArrow() + LevelText(2, false, -10000) + kUnit);
    int tallest = 0;
    for (int c = 0; c < 2; ++c) {
        TResultPanel* panel = panels_[size_t(c)];
        for (int r = 0; r < 15; ++r) {
            TLabelParam* name = names_[size_t(c)][size_t(r)];
            TLabelParam* value = values_[size_t(c)][size_t(r)];
            name->move(left, name->y());
            value->setGeometry(left + nameW + 8, name->y(), valueW, value->height());
        }
        const TLabelParam* last = names_[size_t(c)][14];
        const int panelW = left + nameW + 8 + valueW + left;
        // The bottom margin is counted from the last name's baseline, not its lower edge, and
        // repeats the first row's distance from the top.
        const int panelH = last->y() + last->Baseline() + names_[size_t(c)][0]->y() + 1;
        panel->resize(panelW, panelH);
        tallest = std::max(tallest, panelH);
        // 4. The bands of the highlighted rows.
        panel->Bands.clear();
        // The band leaves this many pixels free at both sides: with left 9 it is 5, and in a panel
        // 200 wide the band runs from x 5 to 194, as QRect corners are inclusive.
        const int inset = left / 2 + 1;
        for (auto [from, to] : {std::pair{3, 5}, std::pair{9, 10}, std::pair{13, 14}}) {
            const TLabelParam* a = names_[size_t(c)][size_t(from)];
            const TLabelParam* b = names_[size_t(c)][size_t(to)];
            panel->Bands.push_back(QRect(QPoint(inset, a->y()), QPoint(panelW - inset - 1, b->y() + b->height() - 1)));
        }
    }
    // 5.
    for (TResultPanel* p : panels_)
        p->resize(p->width(), tallest);
    panels_[0]->move(0, 0);
    panels_[1]->move(panels_[0]->x() + panels_[0]->width() + 4, panels_[0]->y());
    // 6.
    if (width)
        *width = panels_[1]->x() + panels_[1]->width();
    if (height)
        *height = panels_[0]->y() + panels_[0]->height();
}

void TFormMeter::ShowResults(const QByteArray& poll)
{
    // A record of another mode is dropped and the labels stay as they were.
    if (PollByte(poll, 37) != 0)
        return;
    for (int c = 0; c < 2; ++c) {
        // The channel blocks follow each other every 40 bytes from byte 45, so the second starts
        // at 85 and its row 4 is read at 85 + 24 = 109.
        const int block = 45 + 40 * c;
        const QString w = WeightingLetter(PollByte(poll, 39 + c));
        const int limitLevels = PollLevel(poll, block + 0), limitEq = PollLevel(poll, block + 4);
        for (int r = 0; r < 15; ++r) {
            names_[size_t(c)][size_t(r)]->SetText(QStringLiteral("L|") + w + RowSuffix(r));
            const int level = PollLevel(poll, block + kRowOffset[r]);
            // Rows 0 to 10 are held against the limit at block offset 0, rows 11 to 14 against the
            // one at offset 4.
            values_[size_t(c)][size_t(r)]->SetText(LevelWithUnit(main_, level, r <= 10 ? limitLevels : limitEq));
        }
        for (TLabelParam* v : values_[size_t(c)])
            v->show();
        panels_[size_t(c)]->update();
    }
}

void TFormMeter::ClearResults()
{
    for (int c = 0; c < 2; ++c) {
        for (int r = 0; r < 15; ++r) {
            names_[size_t(c)][size_t(r)]->SetText(QString());
            values_[size_t(c)][size_t(r)]->SetText(QString());
            values_[size_t(c)][size_t(r)]->hide();
        }
        // The repaint lets paintEvent leave the bands out once the mode has no data.
        panels_[size_t(c)]->update();
    }
}

bool TFormMeter::eventFilter(QObject* o, QEvent* e)
{
    // A press anywhere on the screen focuses the first panel.
    if (e->type() == QEvent::MouseButtonPress)
        panels_[0]->setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(o, e);
}

} // namespace zel40
