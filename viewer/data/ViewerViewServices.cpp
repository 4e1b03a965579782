// The neutral answers of the main window's services to the chart and the views, used
// where no main window is installed (tests, window-less tools).
#include "ViewerServices.h"

#include <QAction>
#include <QTimer>

#include <algorithm>

#include "ConfBox.h"
#include "ZiruvavData.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFun.h"
#include "ZiruvavSound.h"

namespace ziruvav {

TViewerEvents& ViewerEvents()
{
    // Created at the first call and kept until the program ends. Every caller gets the same
    // object, so a connection made by one window receives what another part emits.
    static TViewerEvents events;
    return events;
}

TViewerServices::~TViewerServices()
{
    // The actions have no parent object, so they are freed here and nowhere else. Pointers handed
    // out by Command end with this object.
    for (auto& c : commands_)
        delete c.second;
}

QString TViewerServices::GetObjectFormatVersion(TTreeNode*) { return {}; }
QString TViewerServices::GetPrintTitle(int) { return {}; }
bool TViewerServices::CheckPrinter() { return true; }

// Counts what GetPictures gives for the node and does not look at a unit's index list, so for a
// unit node the count is no bound for the index given to GetPicture.
int TViewerServices::GetPictureCount(TTreeNode* node)
{
    const TDataPictures* p = GetPictures(node);
    return p ? int(p->size()) : 0;
}

const TDataPicture* TViewerServices::GetPicture(TTreeNode* node, int index)
{
    if (!node)
        return nullptr;
    if (TData* unit = NodeData(node)) {
        const TPictureIndexes& idx = unit->PictureIndexes();
        if (index < 0 || index >= int(idx.size()))
            return nullptr;
        // A unit node's index is a position in the unit's own list: with the list {4, 2}, index 1
        // becomes picture 2 of the object. The translated value is range-checked again below,
        // since the list may name a picture the object does not hold.
        index = idx[size_t(index)];
    }
    const TDataPictures* p = GetPictures(node);
    if (!p || index < 0 || index >= int(p->size()))
        return nullptr;
    // Points into the object's vector, so it holds only until pictures are added or removed.
    return &(*p)[size_t(index)];
}

int TViewerServices::GetCurrentPicture(TTreeNode*) { return -1; }
void TViewerServices::SetCurrentPicture(TTreeNode*, int) {}
bool TViewerServices::AddPicture(TTreeNode*, const TDataPicture&, bool) { return false; }
void TViewerServices::DeletePictures(TTreeNode*, const std::vector<int>&) {}

bool TViewerServices::BuildPlayList(TData* unit, TTreeNode* node, TPlayArray& segments,
                                    int eventIndex)
{
    return BuildSoundPlayList(*this, unit, node, segments, eventIndex);
}
void TViewerServices::PlaySoundEvents(int) {}
void TViewerServices::RunPlayer(QWidget*, const TPlayRequest&, const std::function<void(int64_t)>&) {}

int TViewerServices::TableCurrentSample() { return 0; }
void TViewerServices::TableGoToSample(int) {}
void TViewerServices::RefreshHeaderView() {}

void TViewerServices::PostDataLockMessage(TData* unit)
{
    if (!unit)
        return;
    // The id is captured instead of the pointer because the unit may be freed before the event
    // loop runs the timer. FindByDataId then finds nothing and the notice is dropped.
    const int32_t id = unit->DataId();
    QTimer::singleShot(0, [id] {
        if (TData* u = TData::FindByDataId(id))
            ShowDataLockedNotice(u);
    });
}

void TViewerServices::SetStatusHint(const QString&) {}
int TViewerServices::CurrentViewTab() { return 0; }
int TViewerServices::ViewPanelBorder() { return 2; }
int TViewerServices::MinViewHeight() { return 200; }
int TViewerServices::SplitterScreenX() { return 0; }
QCursor TViewerServices::ScreenCursor(int) { return QCursor(Qt::CrossCursor); }
QPixmap TViewerServices::CheckMarkPixmap() { return {}; }
QPixmap TViewerServices::NoCheckPixmap() { return {}; }
// Hands out the member itself, so what a view writes into it is still there for the next dialog.
TFileDialogState& TViewerServices::OpenDialogState() { return openState_; }
TFileDialogState& TViewerServices::SaveDialogState() { return saveState_; }

// Never gives none: an unknown name, a mistyped one included, adds a new action, enabled as Qt
// creates it. The comparison is case-sensitive. Growth of the vector moves only the pairs, so
// pointers given out earlier stay valid.
QAction* TViewerServices::Command(const QString& name)
{
    for (auto& c : commands_)
        if (c.first == name)
            return c.second;
    auto* a = new QAction(name);
    a->setObjectName(name);
    commands_.emplace_back(name, a);
    return a;
}

void TViewerServices::MenuSampleCutShowClick(const QString&) {}
void TViewerServices::MenuShowCutClick() {}
void TViewerServices::BtnSetCutClick() {}
void TViewerServices::MenuSetMarkClick() {}
void TViewerServices::MenuSetShowRangeClick() {}
void TViewerServices::MenuInfoMarkClick() {}
void TViewerServices::MenuCopyView1Click() {}
void TViewerServices::MenuLimitBandClick(const QString&) {}
void TViewerServices::MenuLimitBandImportClick() {}
void TViewerServices::MenuPrintClick() {}

void TViewerServices::UpdateChartCommands(TData* unit)
{
    // Without a unit the type is -1, which fails each test below and leaves all four commands
    // disabled. The band types are those for which BandCountOfType gives bands.
    const int type = unit ? unit->BlockType() : -1;
    const bool bands = type == 1 || type == 2 || type == 6 || type == 7;
    Command(QStringLiteral("MenuChartChartOnly"))->setEnabled(unit != nullptr);
    // Type 4 is left out because CheckBlockCode accepts no history of that type.
    Command(QStringLiteral("MenuChart2D"))->setEnabled(unit && unit->IsHistory() && type >= 0 && type <= 8 && type != 4);
    Command(QStringLiteral("MenuChart3D"))->setEnabled(false);
    Command(QStringLiteral("MenuChartBand"))->setEnabled(unit && bands);
}
void TViewerServices::UpdatePrintCommands(int, TTreeNode*) {}
void TViewerServices::UpdateZoomCommands(int tab, TTreeNode* node)
{
    // Only the time history of the chart tab zooms; there the chart enables each command
    // from its layout when it paints or is shown.
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    // Tab 3 is the chart. A measurement, a group node or another tab counts as no history here.
    const bool history = tab == 3 && unit && unit->IsHistory();
    for (const char* name : {"BtnZoomSetVal", "BtnZoomAll", "MenuZoomSetVal", "MenuZoomAll"})
        Command(QLatin1String(name))->setEnabled(history);
    // The remaining commands keep their state for a history; disabling them here would undo what
    // the chart has set from its layout.
    if (history)
        return;
    // Elsewhere the whole set goes off, so no state the chart left behind stays active for a view
    // that cannot zoom.
    for (const char* name : {"BtnZoomIn", "BtnZoomOut", "BtnZoomUndo", "BtnZoomEq1", "BtnZoomSet", "BtnZoomSetVal",
                             "BtnZoomMark", "BtnZoomAll", "MenuZoomIn", "MenuZoomOut", "MenuZoomUndo", "MenuZoomEq1",
                             "MenuZoomSet", "MenuZoomSetVal", "MenuZoomMark", "MenuZoomAll"})
        Command(QLatin1String(name))->setEnabled(false);
}
void TViewerServices::UpdateLimitBandCommands(int, TTreeNode*) {}
void TViewerServices::UpdateSoundCommands(int, TTreeNode*) {}

std::vector<int16_t> TViewerServices::DefaultBandLimit()
{
    // -32768 is the bit pattern 0x8000, the mark ZeroLevelsToUnset writes for an unset level, so
    // no band has a limit by default.
    return std::vector<int16_t>(30, int16_t(-32768));
}

bool ConfirmPictureAgain(const TDataPictures* pictures, const QString& name, QWidget* parent, int lang)
{
    // No list means nothing to clash with, so the picture is added without a question.
    if (!pictures)
        return true;
    // The first match decides: its answer is returned at once, so several pictures of the same
    // name lead to one question.
    for (const TDataPicture& p : *pictures)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0) {
            static const TextPair question = {
                "Plik\r\n%s\r\njest już otwarty.\r\nCzy chcesz go otworzyć jako NOWY?",
                "File\r\n%s\r\nis already open.\r\nStill want to open it as NEW?"};
            const QString text = question.Pick(lang).replace(QStringLiteral("%s"), FitPathText(name, nullptr, -2));
            return ConfirmYesNoDefault(parent, text, CaptionWarning.Pick(lang), 1, MB_ICONQUESTION);
        }
    return true;
}

QString GetMeasureNoun(bool histories, QChar caseLetter, int count, int lang)
{
    // Only exactly 1 is singular; 0 takes the plural, in Polish as well.
    const bool one = count == 1;
    if (lang == 1) {
        if (histories)
            return one ? QStringLiteral("history") : QStringLiteral("histories");
        return one ? QStringLiteral("measure") : QStringLiteral("measures");
    }
    if (lang != 0)
        return {};
    const QChar c = caseLetter.toUpper();
    // The column of the tables below; the row is 0 for one and 1 for several. In Polish, 'D' with
    // count 5 for measures reads meas[1][1], "pomiarów"; 'b' with count 1 for histories reads
    // hist[0][0], "historię".
    const int k = c == QLatin1Char('B') ? 0 : c == QLatin1Char('D') ? 1 : 2;
    static const char* const meas[2][3] = {{"pomiar", "pomiaru", "pomiar"},
                                           {"pomiary", "pomiarów", "pomiary"}};
    static const char* const hist[2][3] = {{"historię", "historii", "historia"},
                                           {"historie", "historii", "historie"}};
    return QString::fromUtf8((histories ? hist : meas)[one ? 0 : 1][k]);
}

uint32_t MixColors(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int x = int((a >> shift) & 0xFF);
        const int y = int((b >> shift) & 0xFF);
        const int hi = std::max(x, y), lo = std::min(x, y);
        // For 200 and 100 the result is 200 - 100 / 4 = 175, in either argument order. The quarter
        // is rounded down, so values less than 4 apart give the larger one unchanged. The loop
        // ends before bit 24, which leaves the top byte 0.
        out |= uint32_t(hi - (hi - lo) / 4) << shift;
    }
    return out;
}

} // namespace ziruvav
