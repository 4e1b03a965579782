// The main window's sound windows (the recordings list of the selected unit, and the
// player window that the chart opens for a sound event) and the deleting of sound events.
#include "ZiruvavMain.h"

#include <QTreeWidget>

#include "ConfBox.h"
#include "ZiruvavData.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavDefs.h"
#include "ZiruvavViews.h"
#include "ZiruvavPlayWave.h"
#include "ZiruvavWinWave.h"

namespace ziruvav {

void TMainZiruvav::PlaySoundEvents(int eventIndex)
{
    TData* unit = NodeData(SelectedNode());
    if (!unit || !unit->HasSoundEvents())
        return;
    RunRecordingsList(
        this, uint8_t(LanguageIndex()), unit, eventIndex,
        [](bool show, int64_t start, int64_t length) {
            emit ViewerEvents().SoundEventShown(show, start, length);
        },
        [](int64_t ms) { emit ViewerEvents().PlayPosition(ms, true); });
}

void TMainZiruvav::RunPlayer(QWidget* owner, const TPlayRequest& request,
                             const std::function<void(int64_t positionMs)>& onPosition)
{
    RunPlayWave(owner, request, onPosition);
}

void TMainZiruvav::MenuWavePlayClick() { PlaySoundEvents(std::max(0, views_->ChartSoundEventAtPlotLeft())); }

void TMainZiruvav::DeleteUnitSoundEvents(TTreeNode* node, TData* unit)
{
    if (!unit->DeleteSoundEvents())
        return;
    SetObjectModified(GetRootNode(node), true);
    UpdateCommands();
    if (node == SelectedNode()) {
        if (CurrentViewTab() == TabChart) {
            views_->SetupChart(node, unit);
            ChartRefresh = 0;
        } else {
            ChartRefresh = 1;
        }
    }
}

void TMainZiruvav::BtnDeleteWaveClick()
{
    const bool pl = language_ != LangIndexEnglish;
    TTreeNode* node = SelectedNode();
    const QList<QTreeWidgetItem*> selection = SelectedItems();
    if (GetNodeLevel(node) != 3 || GetGroupIndex(node) != 1 || (selection.size() < 2 && !NodeData(node)))
        return;
    const QString what = selection.size() > 1
                             ? (pl ? QStringLiteral("zaznaczonych historii") : QStringLiteral("selected histories"))
                             : (pl ? QStringLiteral("historii") : QStringLiteral("history")) + QStringLiteral("\r\n")
                                   + NodeData(node)->DisplayName();
    QString text = (pl ? QStringLiteral("Usunąć zdarzenia dźwiękowe z %1") : QStringLiteral("Delete sound events from %1")).arg(what);
    const bool input = GetCategoryIndex(node) == 0;
    if (input)
        text += QStringLiteral("\r\n")
                + (pl ? QStringLiteral("i wszystkich kopii %1").arg(QStringLiteral("ZESTAWIENIA"))
                      : QStringLiteral("and all their copies in %1").arg(QStringLiteral("PROCESSED DATA")));
    text += QStringLiteral(" ?");
    const QString caption = QString::fromUtf8(ProgramCaption);
    if (!ConfirmYesNo(this, text, caption, MB_ICONQUESTION))
        return;
    std::vector<TTreeNode*> nodes;
    for (QTreeWidgetItem* i : selection)
        nodes.push_back(Handle(i));
    for (TTreeNode* n : nodes) {
        TData* unit = NodeData(n);
        if (!unit || !unit->HasSoundEvents())
            continue;
        if (unit->Locked()) {
            ShowDataLockedNotice(unit);
            continue;
        }
        if (GetCategoryIndex(n) == 1) {
            DeleteUnitSoundEvents(n, unit);
            continue;
        }
        // An input unit goes with its copies, unless one of them is locked.
        std::vector<std::pair<TTreeNode*, TData*>> copies;
        TTreeNode* processed = ChildNode(ChildNode(GetRootNode(n), 1), 1);
        for (int i = 0; TTreeNode* c = ChildNode(processed, i); ++i)
            if (TData* u = NodeData(c); u && SameDataKey(u->UnitKey(), unit->UnitKey()))
                copies.emplace_back(c, u);
        const bool locked = std::any_of(copies.begin(), copies.end(), [](const auto& c) {
            return c.second->HasSoundEvents() && c.second->Locked();
        });
        if (locked) {
            ConfirmOK(this,
                      pl ? QStringLiteral("W %1 znajduje się przynajmniej jedna kopia\r\n%2 zabezpieczona przed edycją.\r\n"
                                          "Usuń zabezpieczenie i spróbuj ponownie.")
                               .arg(QStringLiteral("ZESTAWIENIU"), unit->DisplayName())
                         : QStringLiteral("There is at least one locked copy of %1 in %2.\r\nUnlock and try again.")
                               .arg(unit->DisplayName(), QStringLiteral("PROCESSED DATA")),
                      caption, MB_ICONEXCLAMATION);
            continue;
        }
        for (const auto& c : copies)
            DeleteUnitSoundEvents(c.first, c.second);
        DeleteUnitSoundEvents(n, unit);
    }
}

} // namespace ziruvav
