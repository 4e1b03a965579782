#pragma once
// TFrameStat: the Statistics view of the main window. For the history selected in the
// tree it shows the cumulative level distribution and the level histogram of one
// parameter (and, for spectra, one band or the Total) side by side, each in a
// TFormStatChart pane, with a bar below them: the two check boxes that show the panes,
// the parameter list, the band list and the global-cursors check box. The chosen
// parameter, band and cursors are kept in the data unit (shared with the chart view).
#include <QComboBox>
#include <QFrame>

#include <cstdint>
#include <vector>

#include "ZiruvavData.h"
#include "ZiruvavStatCalc.h"

class QCheckBox;
class QLabel;

namespace ziruvav {

class TFormStatChart;
class TTreeNode;

// The owner-drawn lists of the bar: the parameter list draws "L" and the rest of the
// name as a subscript; the band list plain text.
class TStatComboBox : public QComboBox {
    Q_OBJECT
public:
    TStatComboBox(bool subscript, QWidget* parent);
    int SubscriptRaise = 0;
    // Draws one entry into the rectangle (selected, enabled) as the list does.
    void DrawItem(QPainter* p, const QRect& rect, const QString& text, bool selected) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool subscript_;
};

class TFrameStat : public QFrame {
    Q_OBJECT
public:
    TFrameStat(QWidget* owner, int language);
    ~TFrameStat() override;

    int Language() const { return language_; }
    TData* Data() const { return data_; }
    TTreeNode* Node() const { return node_; }
    int StoredBand() const { return storedBand_; }
    bool GlobalCursors() const { return globalCursors_; }
    // The records the view reads (none before a unit was shown).
    const TViewBlock& ShownBlock() const { return shownBlock_; }

    void FreeCharts();
    void UpdateTitles();
    bool CanShow(TTreeNode* node, TData* data);
    void RefreshView();
    void ComputeDistributions();

    // The handlers of the bar (the main window's Statistics menu toggles the boxes).
    void CBChange(QObject* sender);
    void ChBStatClick(QObject* sender);
    void ChBGlobalMarkClick();
    void StoreCursors(TFormStatChart* pane);
    void PaneClosed(TFormStatChart* pane);
    void FrameResize();
    void UpdateBottomWidth();
    // The band list entry of StoredBand, and the stored band of the selected entry.
    int BandComboIndex() const;
    int StoredBandIndex() const;
    // The parameter index of the selected parameter entry, -1 none.
    int SelectedParameter() const;

    TFormStatChart* AccumChart() const { return accumChart_; }
    TFormStatChart* LevelChart() const { return levelChart_; }
    QLabel* LabelShowing() const { return labelShowing_; }
    QCheckBox* ChBStatAccum() const { return chbStatAccum_; }
    QCheckBox* ChBStatLevel() const { return chbStatLevel_; }
    QCheckBox* ChBGlobalMark() const { return chbGlobalMark_; }
    TStatComboBox* CBParam() const { return cbParam_; }
    TStatComboBox* CBBand() const { return cbBand_; }
    QWidget* PStatAccum() const { return pStatAccum_; }
    QWidget* PStatLevel() const { return pStatLevel_; }
    QWidget* PBottom() const { return pBottom_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ApplyLanguage();
    void SelectParameterEntry();
    void PlaceGlobalMark();
    void SyncMenuChecks();

    int language_ = 0;
    TTreeNode* node_ = nullptr;
    TData* data_ = nullptr;
    TData* lastData_ = nullptr;
    int bandItem_ = -1;
    int storedBand_ = -1;
    bool globalCursors_ = false;
    bool destroying_ = false;
    int viewSpacing_ = 2;
    TViewBlock shownBlock_;
    bool hasShownBlock_ = false;
    std::vector<TParameterEntry> parameters_;

    QLabel* labelShowing_ = nullptr;
    QFrame* pStatAccum_ = nullptr;
    QFrame* pStatLevel_ = nullptr;
    QWidget* pBottom_ = nullptr;
    QCheckBox* chbStatAccum_ = nullptr;
    QCheckBox* chbStatLevel_ = nullptr;
    QLabel* lParam_ = nullptr;
    TStatComboBox* cbParam_ = nullptr;
    QLabel* lBand_ = nullptr;
    TStatComboBox* cbBand_ = nullptr;
    QCheckBox* chbGlobalMark_ = nullptr;
    TFormStatChart* accumChart_ = nullptr;
    TFormStatChart* levelChart_ = nullptr;
};

} // namespace ziruvav
