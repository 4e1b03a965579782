// Copies in PROCESSED DATA: adding them with the conflict question, deleting input units
// with their copies, the lock that keeps units from deletion, selecting by copies.
#include <gtest/gtest.h>

#include "ZiruvavFixture.h"

using namespace ziruvav;
using namespace zeltest;

namespace {

// Runs a command that is expected to open a dialog, answers it with the given button and returns
// the dialog's texts, one per line.
QString Answered(const std::function<void()>& command, const QString& button)
{
    QStringList texts;
    DialogDriver drv;
    // The answers are queued before the command runs, because a modal dialog keeps control inside
    // the command until it is closed. Inspect reads the same dialog that Click then closes.
    drv.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); }).Click(button);
    command();
    // Fails when the dialog never came, so a command that silently skips its question is noticed.
    EXPECT_TRUE(drv.Finished());
    return texts.join('\n');
}

} // namespace

TEST(ProcessedCopies, AddingTwiceAsksAndNamesTheOtherCopy)
{
    StoreLanguage(1);
    auto w = StartWindow();
    // This setting does not silence the conflict question, which is still asked further down.
    w->Settings().AskBeforePasteDelete = false;
    TTreeNode* object = w->NewObject();
    TTreeNode* input = AddData(*w, object, 0, fixture::Hist(0, {1, 2}, 5), 1, "H 1");
    w->NodeData(input)->SetUserName("Street");
    w->SelectNode(input);
    // The first copy has nothing to conflict with, so it is added without a dialog.
    EXPECT_FALSE(ShowsModal([&] { w->BtnAddItemClick(); }));
    std::vector<TData*> copies = GroupUnits(*w, object, 1, 1);
    // An assertion, not an expectation, because copies[0] is used right after it.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies[0]->IsProcessed());
    EXPECT_EQ(copies[0]->Block(), w->NodeData(input)->Block());
    EXPECT_EQ(copies[0]->UserName(), "Street");
    EXPECT_TRUE(w->IsObjectModified(object));

    // The copy was renamed: the question names it; No adds nothing.
    copies[0]->SetUserName("Renamed");
    // The command acts on the selection, so the input unit is selected again. The later click
    // answered with Yes relies on No having left that selection alone.
    w->SelectNode(input);
    const QString question = Answered([&] { w->BtnAddItemClick(); }, "No");
    // The input unit is named by its own user name and the copy by the one it was given later, so
    // the two must not be mixed up.
    EXPECT_TRUE(question.contains("already contains a copy of history 'Street'\nnamed: Renamed.")) << question.toStdString();
    EXPECT_EQ(GroupUnits(*w, object, 1, 1).size(), 1u);
    Answered([&] { w->BtnAddItemClick(); }, "Yes");
    EXPECT_EQ(GroupUnits(*w, object, 1, 1).size(), 2u);
}

TEST(ProcessedCopies, AddAllWithNoToAllAddsOnlyUnitsWithoutCopies)
{
    StoreLanguage(1);
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    TTreeNode* m1 = AddData(*w, object, 0, fixture::Meas(0), 0, "M 1");
    AddData(*w, object, 0, fixture::Meas(1), 0, "M 2");
    TTreeNode* h1 = AddData(*w, object, 0, fixture::Hist(0, {1}, 3), 1, "H 1");
    AddData(*w, object, 0, fixture::Hist(1, {1}, 3), 1, "H 2");
    // M 1 and H 1 get a copy in advance, so two of the four input units will conflict.
    for (TTreeNode* n : {m1, h1}) {
        w->SelectNode(n);
        w->BtnAddItemClick();
    }
    ASSERT_EQ(GroupUnits(*w, object, 1, 0).size() + GroupUnits(*w, object, 1, 1).size(), 2u);
    w->SelectNode(m1);
    // One answer has to cover both conflicts, as only one click is queued.
    const QString question = Answered([&] { w->MenuAddItemAllClick(); }, "No to all");
    EXPECT_TRUE(question.contains("Add new copy?"));
    // Each group held one copy and gains one: M 2 joins M 1, H 2 joins H 1. Copying the
    // conflicting units too would give 3, and stopping at the first conflict would leave 1.
    EXPECT_EQ(GroupUnits(*w, object, 1, 0).size(), 2u);
    EXPECT_EQ(GroupUnits(*w, object, 1, 1).size(), 2u);
}

TEST(ProcessedCopies, DeletingAnInputUnitTakesItsCopiesUnlessOneIsLocked)
{
    StoreLanguage(1);
    auto w = StartWindow();
    w->Settings().AskBeforePasteDelete = false;
    TTreeNode* object = w->NewObject();
    TTreeNode* input = AddData(*w, object, 0, fixture::Meas(0), 0, "M 1");
    TTreeNode* other = AddData(*w, object, 0, fixture::Meas(1), 0, "M 2");
    w->SelectNode(input);
    w->BtnAddItemClick();
    ASSERT_EQ(GroupUnits(*w, object, 1, 0).size(), 1u);
    // The pointer is valid only while the copy exists; its last use comes before the delete that
    // removes it.
    TData* copy = GroupUnits(*w, object, 1, 0)[0];

    // Lock the copy from its folder: the lock items change, the object is modified.
    w->SetObjectModified(object, false);
    w->SelectNode(w->ChildNode(w->ChildNode(object, 1), 0));
    w->MenuLockClick(true);
    EXPECT_EQ(copy->Locked(), 255);
    EXPECT_TRUE(w->IsObjectModified(object));

    // The input unit's copy is locked: warned about the copy, then told it is locked.
    w->SelectNode(input);
    QStringList texts;
    DialogDriver drv;
    // Two dialogs are expected in turn, and only the first is read: the warning about the copy,
    // answered Yes, and then the refusal, closed with OK.
    drv.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); }).Click("Yes").Click("OK");
    w->BtnDeleteItemClick();
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(texts.join('\n').contains("which will be removed")) << texts.join('|').toStdString();
    // The refusal covers the whole command: the input unit stays as well, not just its locked
    // copy.
    EXPECT_EQ(GroupUnits(*w, object, 0, 0).size(), 2u);
    EXPECT_EQ(GroupUnits(*w, object, 1, 0).size(), 1u);

    // Unlocked, both go.
    w->SelectNode(w->ChildNode(w->ChildNode(object, 1), 0));
    w->MenuLockClick(false);
    EXPECT_EQ(copy->Locked(), 0);
    w->SelectNode(input);
    // A question still comes although AskBeforePasteDelete is off, because a copy would go with
    // the unit.
    Answered([&] { w->BtnDeleteItemClick(); }, "Yes");
    EXPECT_EQ(GroupUnits(*w, object, 0, 0).size(), 1u);
    EXPECT_EQ(GroupUnits(*w, object, 1, 0).size(), 0u);
    EXPECT_EQ(w->NodeData(other)->InputDescription(), "M 2");
}

TEST(ProcessedCopies, SelectingByCopies)
{
    StoreLanguage(1);
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    TTreeNode* copied = AddData(*w, object, 0, fixture::Meas(0), 0, "M 1");
    TTreeNode* plain = AddData(*w, object, 0, fixture::Meas(1), 0, "M 2");
    w->SelectNode(copied);
    w->BtnAddItemClick();
    const struct {
        bool copied;
        TTreeNode* expected;
        TTreeNode* notExpected;
    } cases[] = {{true, copied, plain}, {false, plain, copied}};
    for (const auto& c : cases) {
        // Both cases start from the unit without a copy, so the first one must also deselect it,
        // not merely add the copied unit.
        w->SelectNode(plain);
        w->SelectInputByCopies(c.copied);
        EXPECT_TRUE(TMainZiruvav::Item(c.expected)->isSelected()) << c.copied;
        EXPECT_FALSE(TMainZiruvav::Item(c.notExpected)->isSelected()) << c.copied;
    }
}

TEST(SoundEventCommands, DeletingFromAnInputUnitTakesItsCopiesUnlessOneIsLocked)
{
    StoreLanguage(1);
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    TTreeNode* input = AddData(*w, object, 0, fixture::Hist(0, {1}, 10), 1, "H 1");
    TData* unit = w->NodeData(input);
    // The sound event has to be there before the unit is added to PROCESSED DATA, as the copy is
    // expected to carry it from the start.
    ASSERT_TRUE(unit->AddSoundEvent(TestRootDir() + "/s.wav", 1000, 0x10101, 500, 0, 1000));
    w->SelectNode(input);
    w->BtnAddItemClick();
    ASSERT_EQ(GroupUnits(*w, object, 1, 1).size(), 1u);
    TData* copy = GroupUnits(*w, object, 1, 1)[0];
    ASSERT_TRUE(copy->HasSoundEvents());

    copy->SetLocked(255);
    w->SelectNode(input);
    QStringList question, refusal;
    DialogDriver drv;
    // Each Inspect belongs to the dialog closed by the Click after it, so the question and the
    // refusal are collected separately.
    drv.Inspect([&](QWidget* d) { question = DialogDriver::Texts(d); })
        .Click("Yes")
        .Inspect([&](QWidget* d) { refusal = DialogDriver::Texts(d); })
        .Click("OK");
    w->BtnDeleteWaveClick();
    ASSERT_TRUE(drv.Finished());
    EXPECT_TRUE(question.join(' ').contains("and all their copies in PROCESSED DATA ?")) << question.join('|').toStdString();
    EXPECT_TRUE(refusal.join(' ').contains("There is at least one locked copy of")) << refusal.join('|').toStdString();
    // One locked copy stops the whole deletion, so the input unit keeps its sound events too.
    EXPECT_TRUE(unit->HasSoundEvents());
    EXPECT_TRUE(copy->HasSoundEvents());

    copy->SetLocked(0);
    // The mark is cleared so that the last check can only pass if the deletion sets it.
    w->SetObjectModified(object, false);
    w->SelectNode(input);
    Answered([&] { w->BtnDeleteWaveClick(); }, "Yes");
    EXPECT_FALSE(unit->HasSoundEvents());
    // Unlike deleting the unit, this removes only the sound events. The copy itself stays, so its
    // pointer can still be used here.
    EXPECT_FALSE(copy->HasSoundEvents());
    EXPECT_TRUE(w->IsObjectModified(object));
}
