// TMainZiruvav: the commands on the samples of the selected unit (skip and use rules, the
// show-skipped switch, the marker information, the table's go-to) and those that reach the
// views (chart type, the copy of the second statistics pane).
#include "ZiruvavMain.h"

#include <QAction>

#include <cmath>

#include "ZiruvavChartMath.h"
#include "ConfBox.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFun.h"
#include "ZiruvavSampleRules.h"
#include "ZiruvavValToCut.h"
#include "ZiruvavViews.h"

namespace ziruvav {

namespace {

QString Caption() { return QString::fromUtf8(ProgramCaption); }

} // namespace

// ViewsReread leaves the hidden tabs marked for later and refreshes only the tab on display. The
// marking has to come first, since RefreshShownView then clears the refresh flag of the tab it has
// just brought up to date.
void TMainZiruvav::ViewsReread(TTreeNode* node, TData* unit, bool rulesApplied)
{
    MarkViewsStale();
    RefreshShownView(CurrentViewTab(), node, unit, true, rulesApplied);
}

// The reread flag matters only to the table, and rulesApplied only when reread is set; the chart
// and the statistics are set up the same way in either case. A tab outside these three is left
// alone and no flag is cleared for it.
void TMainZiruvav::RefreshShownView(int tab, TTreeNode* node, TData* unit, bool reread, bool rulesApplied)
{
    switch (tab) {
    case TabTable:
        if (reread)
            views_->TableReread(unit, rulesApplied);
        else
            views_->RebuildTable(node, unit);
        TableRefresh = 0;
        break;
    case TabChart:
        views_->SetupChart(node, unit);
        ChartRefresh = 0;
        break;
    case TabStatistics:
        views_->RebuildStatistics(node, unit);
        StatsRefresh = 0;
        break;
    default:
        break;
    }
}

// Applies one skip or use rule to the selected unit. It needs a node of level 3 whose unit is
// processed and not locked, and it checks this before asking for a threshold.
void TMainZiruvav::MenuSampleCutShowClick(const QString& itemName)
{
    TTreeNode* node = SelectedNode();
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    if (!unit || !unit->IsProcessed() || CheckDataLocked(unit))
        return;
    const TSampleRule rule = SampleRuleOfItem(itemName);
    double threshold = 0;
    // Only Below and Above need a limit from the user; cancelling the dialog ends the command
    // before the unit is touched.
    if ((rule == TSampleRule::Below || rule == TSampleRule::Above)
        && !AskSkipThreshold(rule == TSampleRule::Above, *unit, &threshold))
        return;
    // UseAllBands makes sense only for block types with bands, so it is refused for the others, as
    // is an item that maps to no rule.
    if (rule == TSampleRule::None || (rule == TSampleRule::UseAllBands && !IsBandType(unit->BlockType())))
        return;
    const TSampleRuleResult r = ApplySampleRule(*unit, rule, threshold);
    // Only skip rules report a count; use rules finish silently.
    const auto report = [&] {
        if (IsSkipRule(rule))
            ConfirmOK(this, SkipReportText(r.Skipped, language_), Caption(), MB_ICONINFORMATION);
    };
    // A rule that changed nothing must not mark the file as modified or redraw the views, but a
    // skip rule still tells the user its count.
    if (!r.RecordsChanged && !r.BandsChanged) {
        report();
        return;
    }
    // The modified state belongs to the root node of the tree, not to the unit's own node.
    SetObjectModified(GetRootNode(node), true);
    RefreshHeaderView();
    ViewsReread(node, unit, true);
    report();
}

void TMainZiruvav::MenuShowCutClick()
{
    TTreeNode* node = SelectedNode();
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    QAction* item = Command(QStringLiteral("MenuShowCut"));
    // A checkable action flips its mark when clicked, so the mark is set again from the unit's
    // state, also when the command is refused. Without a unit the mark is cleared.
    const auto keepMark = [&] { item->setChecked(unit && unit->ShowSkipped() != 0); };
    if (!unit || !unit->IsProcessed() || (!unit->IsHistory() && !IsBandType(unit->BlockType()))
        || CheckDataLocked(unit)) {
        keepMark();
        return;
    }
    // The switch is stored as 0 or 255, and any value other than 0 counts as on, so it goes back
    // to 0.
    unit->SetShowSkipped(unit->ShowSkipped() ? 0 : 255);
    keepMark();
    UpdateViewMenuCommands();
    ViewsReread(node, unit, false);
}

void TMainZiruvav::MenuInfoMarkClick()
{
    TData* unit = NodeData(SelectedNode());
    if (!unit)
        return;
    const QFont f = font();
    // Text widths are measured in this window's font, passed in as a function, so the line builder
    // needs no widget of its own.
    const QStringList lines = MarkerInfoLines(*unit, language_, [&f](const QString& t) { return TextWidth(f, t); });
    if (lines.isEmpty())
        return;
    const QString caption = (language_ == LangIndexEnglish ? QStringLiteral("%1 ... Markers information")
                                                           : QStringLiteral("%1 ... Informacje o kursorach"))
                                .arg(Caption());
    ConfirmOK(this, lines.join(QStringLiteral("\r\n")), caption, MB_ICONINFORMATION);
}

// Searches from the table's current sample in the given direction, and runs only while the table
// tab is shown and the table displays this very unit. An unknown item name ends it without a
// message.
void TMainZiruvav::MenuHistGoToClick(const QString& itemName, bool backwards)
{
    TTreeNode* node = SelectedNode();
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    if (!unit || !unit->IsHistory() || CurrentViewTab() != TabTable || !views_->TableShows(unit))
        return;
    static const struct {
        const char* name;
        TGoToKind kind;
    } items[] = {{"MenuTableGoToUnder", TGoToKind::Under},
                 {"MenuTableGoToOver", TGoToKind::Over},
                 {"MenuTableGoToUse", TGoToKind::Used},
                 {"MenuTableGoToCut", TGoToKind::Skipped}};
    const auto it = std::find_if(std::begin(items), std::end(items),
                                 [&](const auto& i) { return itemName == QLatin1String(i.name); });
    if (it == std::end(items))
        return;
    // The table counts in stored samples and the search in shown ones, so the position is
    // converted here and converted back by StoredIndexOf before the table moves.
    const int32_t current = unit->FindShownIndex(views_->TableCurrentSample(), 0);
    // The search works on a copy of the row, so a failed search leaves the unit's own row as it
    // was.
    int row = unit->TableRow();
    const int32_t found = FindGoToSample(*unit, current, backwards, it->kind, &row);
    if (found < 0) {
        ConfirmOK(this,
                  language_ == LangIndexEnglish ? QStringLiteral("Sample not found.")
                                                : QStringLiteral("Nie znaleziono żądanej próbki."),
                  Caption(), MB_ICONINFORMATION);
        return;
    }
    if (CurrentViewTab() == TabTable) {
        unit->SetTableRow(row);
        views_->TableGoToSample(unit->StoredIndexOf(found));
    }
}

void TMainZiruvav::MenuChartTypeClick(const QString& itemName)
{
    const int kind = itemName == QLatin1String("MenuChart3D") ? 2 : itemName == QLatin1String("MenuChartBand") ? 3 : 1;
    bool radios[3] = {false, false, false};
    if (!views_->ChooseChartKind(kind, radios))
        return;
    // The marks follow the radio buttons as they ended up, not the kind asked for: if the 3D
    // button is disabled, the previous kind stays marked.
    Command(QStringLiteral("MenuChart2D"))->setChecked(radios[0]);
    Command(QStringLiteral("MenuChart3D"))->setChecked(radios[1]);
    Command(QStringLiteral("MenuChartBand"))->setChecked(radios[2]);
}

void TMainZiruvav::MenuCopyView2Click()
{
    if (CurrentViewTab() == TabStatistics)
        views_->CopyStatisticsPane(1);
}

} // namespace ziruvav

namespace ziruvav {

bool TMainZiruvav::AskSkipThreshold(bool above, TData& unit, double* threshold)
{
    TFormValToCut dlg(this, uint8_t(language_), above, unit.RangeLow(), unit.RangeHigh(), unit.TimeChartLimit());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Whole tenths of a dB, halves to the even tenth.
    *threshold = std::nearbyint(dlg.Value * 10) / 10;
    return true;
}

} // namespace ziruvav
