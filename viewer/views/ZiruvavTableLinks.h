#pragma once
// Linked data units: the copies of one measurement within a measurement object (the
// downloaded unit in INPUT DATA and its copies in PROCESSED DATA, in the same group),
// which table edits can change together (the main window's setting EditSynchronize),
// and the question asked before the first edit of a unit.
#include <QString>
#include <vector>

class QWidget;

namespace ziruvav {

class TData;
class TTreeNode;

// The units of the node's object, in the node's group of INPUT DATA and then of
// PROCESSED DATA, whose measurement key matches the unit's (the unit itself among
// them), in tree order; locked counts the locked ones. False, with an empty list and
// no locked unit, when a group cannot be reached.
bool CollectLinkedUnits(TTreeNode* node, std::vector<TData*>& units, int& locked);

// The texts of the questions (lang 0 Polish, 1 English).
QString LinkedLockedText(int lang, int locked);
QString LinkedQuestionText(int lang, bool synchronize, int linkedCount);
QString LinkedSilenceCaption(int lang);

// Where an edit comes from: the grid asks with the check box, the cell editor asks
// nothing more (the grid's check ran when it opened), others ask without the box.
enum class TEditSource { Grid, Editor, Other };

// The decision whether an edit of the shown unit may go on, keeping what the user
// answered across edits: the question comes again only for another unit, after the
// setting changed, or when the user did not silence it.
class TLinkedEditGuard {
public:
    // Decides for the unit of the node; on true, Linked() holds the linked units to
    // write into while the main window's EditSynchronize is on (empty when none).
    bool Check(QWidget* parent, TTreeNode* node, TData* unit, TEditSource source, int lang);
    const std::vector<TData*>& Linked() const { return linked_; }
    bool HasLinked() const { return !linked_.empty(); }
    void Free() { linked_.clear(); }
    // Forgets a unit that is being deleted.
    void Forget(const TData* unit);

    TData* ConfirmedUnit = nullptr;
    bool ConfirmSilenced = false;
    bool EditSynchronize = false;

private:
    std::vector<TData*> linked_;
};

// The word to the user after linked units of another layout were left unchanged.
QString LinkedSkippedText(int lang, int skipped);

} // namespace ziruvav
