/*
 * Shows nine levels in two side by side panels, five on the left and four on the right. The
 * constructor measures the texts and fixes the natural size; after that the panels only grow,
 * through Widen. ShowResults takes the levels from a mode 3 poll reply and reveals the labels,
 * which ClearResults hides again. LabelPlace gives each reading its panel and row, and layout,
 * bands and widening all rely on it.
 */
#include "ZEL40FormInfraG.h"

#include "LabelParam.h"
#include "ZEL40Def.h"
#include "ZEL40Fun.h"
#include "ZEL40Main.h"
#include "ZEL40ScreenFun.h"

#include <QEvent>

namespace zel40 {

namespace {
// The reading's place in the Infra G texts, its byte and its lower limit's byte.
int TextIndex(int reading) { return kInfraGOrder[size_t(reading)]; }
// Levels are two bytes apart from byte 52, with one byte skipped after the third: place 2 is at
// 56, place 3 at 59. Byte 58 between them is the overload flag that TFormCommon reads in mode 3.
int ReadingByte(int reading)
{
    const int t = TextIndex(reading);
    return 52 + 2 * t + (t > 2 ? 1 : 0);
}
int LimitByte(int reading) { return reading == 5 || reading == 6 ? 47 : 43; }
// Rows 3 and 4 on both sides, that is readings 3, 4, 7 and 8.
bool Highlighted(int reading)
{
    int side = 0, row = 0;
    TFormInfraG::LabelPlace(reading, &side, &row);
    return row == 3 || row == 4;
}
// Used here only to measure the value column; the text shown comes from TFormMeter::LevelWithUnit.
const QString kUnit = QStringLiteral("| dB|");
} // namespace

// The right side starts at row 1: reading 5 goes to row 1 and reading 8 to row 4, level with the
// same rows on the left.
void TFormInfraG::LabelPlace(int reading, int* side, int* row)
{
    *side = reading < 5 ? 0 : 1;
    *row = reading < 5 ? reading : reading - 4;
}

TFormInfraG::TFormInfraG(TMainForm& main, QWidget* parent) : QWidget(parent), main_(main)
{
    setObjectName(QStringLiteral("FormInfraG"));
    for (int s = 0; s < 2; ++s) {
        panels_[size_t(s)] = new TResultPanel(main, 3, this);
        panels_[size_t(s)]->setObjectName(s == 0 ? QStringLiteral("PanelResLeft") : QStringLiteral("PanelResRight"));
        panels_[size_t(s)]->installEventFilter(this);
    }
    int margin = 0, widestRight = 0;
    std::array<QRect, 9> band{};
    for (int r = 0; r < 9; ++r) {
        int side = 0, row = 0;
        LabelPlace(r, &side, &row);
        TLabelParam* name = MakeNameLabel(panels_[size_t(side)], Highlighted(r) ? HighlightColour() : FaceColour());
        if (r == 0) {
            TTextMetric m;
            FontMetrics(name->font(), m);
            margin = 5 + m.InternalLeading;
        }
        name->SetText(QStringLiteral("L|") + QString::fromLatin1(kInfraGName[TextIndex(r)]));
        name->move(margin, margin + row * name->height());
        name->hide();
        TLabelParam* value = MakeValueLabel(panels_[size_t(side)], name);
        value->hide();
        name->installEventFilter(this);
        value->installEventFilter(this);
        names_[size_t(r)] = name;
        values_[size_t(r)] = value;
        widestRight = std::max(widestRight, name->x() + name->MeasureText(name->Text()));
        // The band's width stays open, as the panel's width is known only after all names are
        // measured.
        band[size_t(r)] = QRect(margin / 2 + 1, name->y(), 0, name->height());
    }
    // Measured with the arrow and a long negative level, so that the column need not change with
    // the readings.
    const int valueW = values_[0]->MeasureText(UnderRangeArrow() + LevelText(2, false, -10000) + kUnit);
    int panelH = 0;
    for (int r = 0; r < 9; ++r) {
        values_[size_t(r)]->setGeometry(widestRight + 4, names_[size_t(r)]->y(), valueW, values_[size_t(r)]->height());
        panelH = std::max(panelH, names_[size_t(r)]->y() + names_[size_t(r)]->Baseline() + margin + 1);
    }
    const int panelW = widestRight + valueW + margin + 4;
    for (TResultPanel* p : panels_)
        p->resize(panelW, panelH);
    panels_[0]->move(0, 0);
    panels_[1]->move(panelW + 4, 0);
    for (int r = 0; r < 9; ++r) {
        if (!Highlighted(r))
            continue;
        int side = 0, row = 0;
        LabelPlace(r, &side, &row);
        QRect b = band[size_t(r)];
        // Leaves the same margin on both sides: in a panel 200 wide a band starting at 5 ends at
        // 194.
        b.setRight(panelW - b.left() - 1);
        panels_[size_t(side)]->Bands.push_back(b);
    }
    natural_ = QSize(panels_[1]->x() + panelW, panelH);
    // fitting_ keeps a resizeEvent that arrives during this resize from calling Widen.
    fitting_ = true;
    resize(natural_);
    fitting_ = false;
}

void TFormInfraG::ShowResults(const QByteArray& poll)
{
    // A reply of another mode has other data at these bytes, so it leaves the labels as they are.
    if (PollByte(poll, 37) != 3)
        return;
    for (int r = 0; r < 9; ++r) {
        names_[size_t(r)]->show();
        values_[size_t(r)]->SetText(
            TFormMeter::LevelWithUnit(main_, PollLevel(poll, ReadingByte(r)), PollLevel(poll, LimitByte(r))));
        values_[size_t(r)]->show();
    }
    for (TResultPanel* p : panels_)
        p->update();
}

void TFormInfraG::ClearResults()
{
    for (int r = 0; r < 9; ++r) {
        names_[size_t(r)]->hide();
        values_[size_t(r)]->SetText(QString());
        values_[size_t(r)]->hide();
    }
    for (TResultPanel* p : panels_)
        p->update();
}

// Shares the extra width between the panels, an odd pixel going to the left: 7 becomes 4 and 3.
// Bands and values follow their own panel while the names stay. The panels then fill the width
// exactly, so a second call with it does nothing; a smaller width never shrinks them.
void TFormInfraG::Widen(int width)
{
    const int total = panels_[0]->width() + panels_[1]->width() + 4;
    if (natural_.isEmpty() || total >= width)
        return;
    const int extra = width - total;
    const int share[2] = {extra - extra / 2, extra / 2};
    for (int s = 0; s < 2; ++s) {
        TResultPanel* p = panels_[size_t(s)];
        p->resize(p->width() + share[s], p->height());
        for (QRect& b : p->Bands)
            b.setRight(b.right() + share[s]);
    }
    panels_[1]->move(panels_[0]->x() + panels_[0]->width() + 4, panels_[1]->y());
    for (int r = 0; r < 9; ++r) {
        int side = 0, row = 0;
        LabelPlace(r, &side, &row);
        values_[size_t(r)]->move(values_[size_t(r)]->x() + share[side], values_[size_t(r)]->y());
    }
}

void TFormInfraG::FitToWidth(int width, int height)
{
    // A width that is already filled ends the call, and the height is then not applied either.
    const int total = panels_[0]->width() + panels_[1]->width() + 4;
    if (natural_.isEmpty() || total >= width)
        return;
    Widen(width);
    fitting_ = true;
    resize(width, height);
    fitting_ = false;
}

void TFormInfraG::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The main window gives every screen the meter screen's size.
    if (!fitting_)
        Widen(width());
}

bool TFormInfraG::eventFilter(QObject* o, QEvent* e)
{
    // The left panel takes the focus even for a press on the right one; the event itself is passed
    // on.
    if (e->type() == QEvent::MouseButtonPress)
        panels_[0]->setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(o, e);
}

} // namespace zel40
