#include "ZiruvavViews.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "ZiruvavDataLock.h"
#include "ZiruvavFrameStat.h"
#include "ZiruvavStatChart.h"

namespace ziruvav {

TEmptyView::TEmptyView(QWidget* owner, int /*language*/, const QString& name) : QFrame(owner)
{
    setObjectName(name);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("LabelNoData"));
    notice_->setAlignment(Qt::AlignCenter);
    QFont f = notice_->font();
    f.setBold(true);
    notice_->setFont(f);
    l->addWidget(notice_);
    hide();
}

void TEmptyView::ShowSelection(TTreeNode* node, TData* unit)
{
    CanPresentSelection(notice_, node != nullptr, unit != nullptr, false);
}

namespace {

TEmptyView* Empty(const QPointer<QWidget>& w) { return dynamic_cast<TEmptyView*>(w.data()); }
TFrameStat* Stat(const QPointer<QWidget>& w) { return dynamic_cast<TFrameStat*>(w.data()); }

} // namespace

void TViewFrames::Create(QWidget* owner, int language)
{
    // Header (TFrameHeader), comment (TFrameComment), table (TFrameTable), chart
    // (TFrameChart), statistics (TFrameStat): each takes the main window as owner and
    // the language index and starts hidden.
    frames_[0] = new TEmptyView(owner, language, QStringLiteral("FrameHeader"));
    frames_[1] = new TEmptyView(owner, language, QStringLiteral("FrameComment"));
    frames_[2] = new TEmptyView(owner, language, QStringLiteral("FrameTable"));
    frames_[3] = new TEmptyView(owner, language, QStringLiteral("FrameChart"));
    frames_[4] = new TFrameStat(owner, language);
    frames_[4]->hide();
}

QWidget* TViewFrames::Frame(int tab) const
{
    return tab >= 0 && tab < int(frames_.size()) ? frames_[size_t(tab)].data() : nullptr;
}

void TViewFrames::RefreshHeader(TTreeNode* node, TData* unit)
{
    if (TEmptyView* v = Empty(frames_[0]))
        v->ShowSelection(node, unit);
}

void TViewFrames::RefreshComment(TTreeNode* node, TData* unit)
{
    if (TEmptyView* v = Empty(frames_[1]))
        v->ShowSelection(node, unit);
}

void TViewFrames::RebuildTable(TTreeNode* node, TData* unit) { TableShowSelection(node, unit); }

void TViewFrames::TableShowSelection(TTreeNode* node, TData* unit)
{
    if (TEmptyView* v = Empty(frames_[2]))
        v->ShowSelection(node, unit);
}

void TViewFrames::HideTableEditor() {}

void TViewFrames::SetupChart(TTreeNode* node, TData* unit)
{
    if (TEmptyView* v = Empty(frames_[3]))
        v->ShowSelection(node, unit);
}

void TViewFrames::CancelChartModes() {}
void TViewFrames::ChartEscape() {}
void TViewFrames::ChartShiftStateChanged() {}
void TViewFrames::UpdateColors() {}

void TViewFrames::RebuildStatistics(TTreeNode*, TData*)
{
    if (TFrameStat* s = Stat(frames_[4]))
        s->RefreshView();
}

void TViewFrames::ClickStatisticsBox(int which)
{
    TFrameStat* s = Stat(frames_[4]);
    if (!s)
        return;
    QCheckBox* box = which == 0 ? s->ChBStatAccum() : which == 1 ? s->ChBStatLevel() : s->ChBGlobalMark();
    box->click();
}

void TViewFrames::StatisticsShowSelection(TTreeNode* node, TData* unit)
{
    if (TFrameStat* s = Stat(frames_[4]))
        s->CanShow(node, unit);
}

void TViewFrames::RefreshTab(int tab, TTreeNode* node, TData* unit)
{
    switch (tab) {
    case 0: RefreshHeader(node, unit); break;
    case 1: RefreshComment(node, unit); break;
    case 2: RebuildTable(node, unit); break;
    case 3: SetupChart(node, unit); break;
    case 4: RebuildStatistics(node, unit); break;
    default: break;
    }
}

void TViewFrames::SetActiveCaptions(bool active)
{
    if (TFrameStat* s = Stat(frames_[4]))
        for (TFormStatChart* pane : {s->AccumChart(), s->LevelChart()})
            if (pane && pane->PanelTop()) {
                QWidget* top = pane->PanelTop();
                QPalette p = top->palette();
                p.setColor(QPalette::Window, active ? p.color(QPalette::Active, QPalette::Highlight)
                                                    : p.color(QPalette::Active, QPalette::Mid));
                top->setPalette(p);
            }
}

bool TViewFrames::CommentWordWrap(bool fallback) const { return fallback; }

TChartViewState TViewFrames::ChartState() const { return {}; }

bool TViewFrames::StatisticsBoxes(bool& accum, bool& level) const
{
    accum = level = false;
    TFrameStat* s = Stat(frames_[4]);
    if (!s)
        return false;
    accum = s->ChBStatAccum()->isChecked();
    level = s->ChBStatLevel()->isChecked();
    return true;
}

void TViewFrames::UpdateStatisticsTitles()
{
    if (TFrameStat* s = Stat(frames_[4]))
        s->UpdateTitles();
}

void TViewFrames::SetCommentReadOnly(bool) {}
void TViewFrames::RefreshCommentPictures(bool) {}

void TViewFrames::Free()
{
    if (TFrameStat* s = Stat(frames_[4]))
        s->FreeCharts();
    for (auto& f : frames_) {
        delete f.data();
        f = nullptr;
    }
}

} // namespace ziruvav
