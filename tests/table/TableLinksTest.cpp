// Linked data units and the question before synchronous editing.
#include "DialogDriver.h"
#include "TableFixture.h"
#include "ZiruvavTableLinks.h"

using namespace tabletest;

namespace {

// Checks how linked copies of a data unit are found and how the guard asks before an edit. The
// fixture files an input unit, a processed copy of it and two units that must not count as linked.
// Its check schedules the dialog answers, runs the guard and returns whether the edit may go on.
// One guard serves a whole test, so an answer given in one check affects the checks after it, and
// their order matters.
class TableLinksTest : public TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        const QByteArray block = fixture::Hist(0, {1}, 5);
        input = Add(fixture::Input(block, 1, "ZEL-20", "D, mode 1"), 0);
        // The link rests on the text: the input's two strings joined by "||" match here, while the
        // next unit has the same block but a different second part and stays unlinked.
        copy = Add(fixture::Processed(block, 1, "ZEL-20||D, mode 1"), 1);
        Add(fixture::Processed(block, 1, "ZEL-20||other"), 1);
        Add(fixture::Input(fixture::Meas(0), 0, "ZEL-20", "D, mode 1"), 0);   // another group
    }
    // Runs the check with the answers scheduled; the texts of the question.
    bool Check(TTreeNode* node, TEditSource source, std::function<void(DialogDriver&)> answer,
               QStringList* seen = nullptr)
    {
        DialogDriver drv;
        if (answer) {
            // Scheduled ahead of the answer, so the texts are read while the dialog is still open.
            drv.Inspect([&](QWidget* d) {
                if (seen)
                    *seen = DialogDriver::Texts(d);
            });
            answer(drv);
        }
        const bool ok = guard.Check(nullptr, node, viewer.NodeData(node), source, 1);
        EXPECT_TRUE(drv.Finished());
        return ok;
    }

    TTreeNode* input = nullptr;
    TTreeNode* copy = nullptr;
    TLinkedEditGuard guard;
};

} // namespace

TEST_F(TableLinksTest, CopiesAreFoundBothWays)
{
    std::vector<TData*> units;
    int locked = 0;
    ASSERT_TRUE(CollectLinkedUnits(input, units, locked));
    EXPECT_EQ(units, (std::vector<TData*>{viewer.NodeData(input), viewer.NodeData(copy)}));
    viewer.NodeData(copy)->SetLocked(255);
    ASSERT_TRUE(CollectLinkedUnits(copy, units, locked));
    // The vector still held the two units of the first search, so a size of 2 also shows that the
    // result is replaced, not appended. The locked unit is the one the search started from, and it
    // is counted too.
    EXPECT_EQ(units.size(), 2u);
    EXPECT_EQ(locked, 1);
    EXPECT_FALSE(CollectLinkedUnits(object, units, locked));
}

TEST_F(TableLinksTest, QuestionTexts)
{
    EXPECT_TRUE(LinkedQuestionText(0, true, 1).contains("oryginał w DANYCH WEJŚCIOWYCH i kopia w ZESTAWIENIU."));
    // Polish changes its wording with the number of copies, one "kopia" but "wszystkie kopie" for
    // two; the English text below says "all copies" even for one.
    EXPECT_TRUE(LinkedQuestionText(0, false, 2).contains("i wszystkie kopie w ZESTAWIENIU\r\nbędą"));
    EXPECT_TRUE(LinkedQuestionText(1, true, 1).contains("source in INPUT DATA and all copies in PROCESSED DATA."));
    EXPECT_TRUE(LinkedQuestionText(1, false, 2).contains("INPUT DATA and PROCESSED DATA will be different."));
    EXPECT_TRUE(LinkedQuestionText(1, false, 2).endsWith("\r\n\r\nContinue ?"));
    EXPECT_TRUE(LinkedLockedText(0, 1).contains("jedna zablokowana przed edycją"));
    EXPECT_TRUE(LinkedLockedText(0, 3).contains("Usuń blokady"));
}

TEST_F(TableLinksTest, AnswersAreKeptForTheSameUnit)
{
    viewer.Options.EditSynchronize = true;
    // Yes with the box ticked: no more questions for this unit ...
    QStringList seen;
    EXPECT_TRUE(Check(input, TEditSource::Grid, [](DialogDriver& d) {
        d.Toggle("Don't show it again for current data unit").Click("Yes");
    }, &seen));
    EXPECT_TRUE(seen.join(" ").contains("All linked data units will be changed")) << seen.join("|").toStdString();
    // The list leaves out the unit being edited and holds just its copy.
    EXPECT_EQ(guard.Linked(), std::vector<TData*>{viewer.NodeData(copy)});
    EXPECT_TRUE(Check(input, TEditSource::Grid, nullptr));
    // ... until the setting changes ...
    viewer.Options.EditSynchronize = false;
    EXPECT_TRUE(Check(input, TEditSource::Other, [](DialogDriver& d) { d.Click("Yes"); }, &seen));
    EXPECT_TRUE(seen.join(" ").contains("Changes will be made only in current data unit"));
    // ... or another unit is edited. No with the box ticked refuses this edit only.
    EXPECT_FALSE(Check(copy, TEditSource::Grid, [](DialogDriver& d) {
        d.Toggle("Don't show it again for current data unit").Click("No");
    }));
    EXPECT_FALSE(guard.HasLinked());
    // The ticked box silenced the question but did not store the No, so the next edit of the same
    // unit passes without a dialog.
    EXPECT_TRUE(Check(copy, TEditSource::Grid, nullptr));
    // The cell editor asks nothing.
    guard.ConfirmSilenced = false;
    // Silencing was switched off just before, so the pass comes from the edit source and not from
    // the ticked box.
    EXPECT_TRUE(Check(copy, TEditSource::Editor, nullptr));
}

TEST_F(TableLinksTest, ALockedCopyRefusesOnlySynchronousEditing)
{
    viewer.NodeData(copy)->SetLocked(255);
    viewer.Options.EditSynchronize = true;
    QStringList seen;
    EXPECT_FALSE(Check(input, TEditSource::Grid, [](DialogDriver& d) { d.Click("OK"); }, &seen));
    EXPECT_TRUE(seen.join(" ").contains("There are some locked linked data units"));
    viewer.Options.EditSynchronize = false;
    // Without synchronising, the locked copy would not be changed, so the usual question comes
    // back and Yes is enough.
    EXPECT_TRUE(Check(input, TEditSource::Grid, [](DialogDriver& d) { d.Click("Yes"); }));
    // A unit without copies goes on at once and forgets the last answer.
    TTreeNode* alone = Add(fixture::Input(fixture::Hist(3, {1}, 2), 1, "ZEL-20", "E 7"), 0);
    EXPECT_TRUE(Check(alone, TEditSource::Grid, nullptr));
    EXPECT_EQ(guard.ConfirmedUnit, nullptr);
}
