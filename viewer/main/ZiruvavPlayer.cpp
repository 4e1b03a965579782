// The main window's sound windows: the recordings list of the selected unit, and the
// player window that the chart opens for a sound event.
#include "ZiruvavMain.h"

#include "ZiruvavData.h"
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

} // namespace ziruvav
