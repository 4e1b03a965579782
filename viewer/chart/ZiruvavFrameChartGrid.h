#pragma once
// Drawing of the chart's band grid cells and of the parameter chooser: a value cell
// without its "_NotUse_" (band out of use: grey) and "_UNDER_" (under range: a small
// red mark before the value) markers, the parameter names with their subscripts, and
// the selected cell framed with a checker pattern.
#include <QComboBox>
#include <QImage>
#include <QPixmap>
#include <QStyledItemDelegate>

class QTableWidget;

namespace ziruvav {

using TBandMark = QImage;
// The under-range mark: 5 pixels wide and as high as the grid font, a red arrow on teal
// (teal being transparent).
TBandMark MakeBandMark(const QFont& gridFont);

struct TBandGridLook {
    TBandMark Mark;
    const QPixmap* CheckerFocused = nullptr;   // frame of the selected cell while the grid has the focus
    const QPixmap* CheckerPlain = nullptr;
    int SubscriptRaise = 0;
};

class TBandGridDelegate : public QStyledItemDelegate {
public:
    TBandGridDelegate(QTableWidget* grid, const TBandGridLook& look);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void SetLook(const TBandGridLook& look) { look_ = look; }

private:
    QTableWidget* grid_;
    TBandGridLook look_;
};

// Items of a parameter or band chooser on the highlight or the field's colour; with
// subscript the name's first letter, then the rest small and lowered.
class TParamItemDelegate : public QStyledItemDelegate {
public:
    TParamItemDelegate(QComboBox* combo, const int* raise, bool subscript);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QComboBox* combo_;
    const int* raise_;
    bool subscript_;
};

// The parameter chooser: its closed field shows the name with its subscript too.
class TParamCombo : public QComboBox {
public:
    TParamCombo(QWidget* parent, const int* raise);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const int* raise_;
};

} // namespace ziruvav
