/*
 * Finds the data units that share the key of the one being edited and settles with the user
 * whether the edit may go on. TLinkedEditGuard::Check gathers them with CollectLinkedUnits, takes
 * out the edited unit and leaves the others in linked_, which is emptied again when the edit is
 * refused. It remembers the confirmed unit, the check box and the synchronise setting, so that a
 * silenced question returns once the unit or the setting changes. The text functions give Polish
 * for language 0 and English otherwise.
 */
#include "ZiruvavTableLinks.h"

#include <algorithm>

#include "ConfBox.h"
#include "ViewerServices.h"
#include "ZiruvavData.h"

namespace ziruvav {

namespace {
QString Pick(int lang, const char* polish, const char* english)
{
    return QString::fromUtf8(lang == 0 ? polish : english);
}
const char* const kCaption = "ZEL Ziruvav";
} // namespace

// Looks in the group of the same index under the root's first two children. The list includes the
// node's own unit if it is met there, and locked counts the locked units of the list. On false
// both results are cleared.
bool CollectLinkedUnits(TTreeNode* node, std::vector<TData*>& units, int& locked)
{
    units.clear();
    locked = 0;
    TViewerServices& v = ViewerServices();
    TData* unit = v.NodeData(node);
    if (!unit)
        return false;
    const QString key = unit->UnitKey();
    const int group = v.GetGroupIndex(node);
    TTreeNode* root = v.GetRootNode(node);
    for (int category = 0; category < 2; ++category) {
        TTreeNode* g = v.ChildNode(v.ChildNode(root, category), group);
        // Both categories must have the group: if the second lacks it, the units already found in
        // the first are dropped as well.
        if (!root || group < 0 || !g) {
            units.clear();
            locked = 0;
            return false;
        }
        for (int i = 0;; ++i) {
            TTreeNode* child = v.ChildNode(g, i);
            if (!child)
                break;
            TData* d = v.NodeData(child);
            // Children without data or with another key are passed over; only a missing child ends
            // the loop.
            if (!d || !SameDataKey(d->UnitKey(), key))
                continue;
            units.push_back(d);
            if (d->Locked())
                ++locked;
        }
    }
    return true;
}

QString LinkedLockedText(int lang, int locked)
{
    if (lang != 0)
        return QStringLiteral("WARNING\r\nThere are some locked linked data units.\r\nSynchronous edition is "
                              "impossible!\r\nUnlock and try again.");
    // The number itself is not shown; it only chooses between the Polish singular and plural.
    const bool one = locked == 1;
    return QString::fromUtf8("UWAGA\r\nWśród powiązanych jednostek danych znajduje się %1 przed edycją.\r\n"
                             "Edycja synchroniczna nie jest możliwa!\r\nUsuń %2 i spróbuj ponownie.")
        .arg(QString::fromUtf8(one ? "jedna zablokowana" : "kilka zablokowanych"),
             QString::fromUtf8(one ? "blokadę" : "blokady"));
}

QString LinkedQuestionText(int lang, bool synchronize, int linkedCount)
{
    QString body;
    if (lang == 0) {
        const QString input = QString::fromUtf8("DANYCH WEJŚCIOWYCH");
        // A count of 1 takes the singular, others the plural; the English text does not use the
        // count.
        const QString copies = QString::fromUtf8(linkedCount == 1 ? "kopia" : "wszystkie kopie");
        const QString processed = QString::fromUtf8("ZESTAWIENIU");
        body = synchronize ? QString::fromUtf8("Zmienione zostaną wszystkie powiązane jednostki danych "
                                               "pomiarowych:\r\noryginał w %1 i %2 w %3.")
                           : QString::fromUtf8("Zmiana zostanie dokonana wyłącznie w aktualnej jednostce "
                                               "pomiarowej.\r\nOryginał w %1 i %2 w %3\r\nbędą zawierały "
                                               "różne wyniki tego samego pomiaru.");
        body = body.arg(input, copies, processed);
        return QStringLiteral("UWAGA\r\n\r\n") + body + QString::fromUtf8("\r\n\r\nKontynuować ?");
    }
    body = synchronize ? QStringLiteral("All linked data units will be changed:\r\nsource in %1 and %2 in %3.")
                             .arg(QStringLiteral("INPUT DATA"), QStringLiteral("all copies"),
                                  QStringLiteral("PROCESSED DATA"))
                       : QStringLiteral("Changes will be made only in current data unit.\r\n%1 and %2%3 will be "
                                        "different.")
                             .arg(QStringLiteral("INPUT DATA"), QString(), QStringLiteral("PROCESSED DATA"));
    return QStringLiteral("WARNING\r\n\r\n") + body + QStringLiteral("\r\n\r\nContinue ?");
}

QString LinkedSilenceCaption(int lang)
{
    return Pick(lang, "Nie pokazuj tego okna dla edycji aktualnej jednostki danych",
                "Don't show it again for current data unit");
}

QString LinkedSkippedText(int lang, int skipped)
{
    return Pick(lang,
                "Powiązane jednostki danych o innym układzie danych nie zostały zmienione (%1).",
                "Linked data units of another data layout were not changed (%1).")
        .arg(skipped);
}

bool TLinkedEditGuard::Check(QWidget* parent, TTreeNode* node, TData* unit, TEditSource source, int lang)
{
    // Edits from the editor pass unasked and leave linked_ as the previous call left it.
    if (source == TEditSource::Editor)
        return true;
    if (!node || !unit)
        return false;
    TViewerServices& v = ViewerServices();
    const bool setting = v.Options.EditSynchronize;
    bool answer = true;
    int locked = 0;
    // A failed search has emptied linked_, so the edit goes ahead for this unit alone.
    if (!CollectLinkedUnits(node, linked_, locked))
        return true;
    // The edited unit must not count as its own link, nor its lock as a foreign one: of three
    // units found with two locked, itself among them, two remain with one locked.
    const auto self = std::find(linked_.begin(), linked_.end(), unit);
    if (self != linked_.end()) {
        if ((*self)->Locked())
            --locked;
        linked_.erase(self);
    }
    if (!linked_.empty()) {
        // Locks matter only when the linked units are to be changed too. This comes before the
        // silenced question, so ticking the check box does not suppress it.
        if (setting && locked > 0) {
            ConfirmOK(parent, LinkedLockedText(lang, locked), QString::fromUtf8(kCaption), MB_ICONEXCLAMATION);
            // Skipped only for the same unit, silenced, under an unchanged setting; answer then
            // stays true.
            answer = false;
        } else if (ConfirmedUnit != unit || !ConfirmSilenced || EditSynchronize != setting) {
            ConfirmedUnit = unit;
            ConfirmSilenced = false;
            EditSynchronize = setting;
            const QString text = LinkedQuestionText(lang, setting, int(linked_.size()));
            // Only a grid edit offers the check box. After a question from another source
            // ConfirmSilenced stays false, so the next edit asks again.
            if (source == TEditSource::Grid)
                answer = ConfirmDlgCheck(parent, text, QString::fromUtf8(kCaption), LinkedSilenceCaption(lang),
                                         false, false, ConfirmSilenced, MB_ICONQUESTION);
            else
                answer = ConfirmDlg(parent, text, QString::fromUtf8(kCaption), false, false, MB_ICONQUESTION)
                         == crYes;
        }
    } else {
        // With no links left the confirmation is dropped, so a link that appears later is asked
        // about afresh.
        ConfirmedUnit = nullptr;
        ConfirmSilenced = false;
        EditSynchronize = setting;
    }
    if (!answer)
        linked_.clear();
    return answer;
}

// Units are remembered by address. Without this, a new unit at the address of a deleted one could
// pass as already confirmed, and linked_ would keep a dangling pointer.
void TLinkedEditGuard::Forget(const TData* unit)
{
    if (ConfirmedUnit == unit)
        ConfirmedUnit = nullptr;
    linked_.erase(std::remove(linked_.begin(), linked_.end(), unit), linked_.end());
}

} // namespace ziruvav
