// The band limit commands: the rules of the named list, the conversion between a unit's
// limit and a named block, the import of a file's limits, and the commands in the main
// window with their dialogs.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "ConfBox.h"
#include "LimitFixtures.h"
#include "ZiruvavFixture.h"
#include "ZiruvavLimitFile.h"
#include "ZiruvavLimitList.h"

using namespace ziruvav;
using namespace zeltest;

namespace {

using fixture::LimitNamesOf;

TNamedLimitBlock Block(int16_t first) { return fixture::LimitBlock(first); }
TNamedLimitList Names(std::initializer_list<const char*> names) { return fixture::LimitNames(names); }

std::vector<int16_t> Values(const TNamedLimitBlock& b) { return {b.begin(), b.end()}; }

// Band k of the unit gets first + step × k, the Total `total`.
void FillLimits(TData& unit, int first, int step, int16_t total)
{
    for (int k = 0; k < unit.BandCount(); ++k)
        unit.SetBandLimit(k, int16_t(first + step * k));
    unit.SetBandLimit(unit.BandCount(), total);
}

} // namespace

TEST(LimitRules, TheStandardEntryComesFirstAndKeepsItsNameAlone)
{
    // "Default" wins over "Domyślny"; the other one is renamed when checked.
    TNamedLimitList list = Names({"noc", "Domyślny", "Ruch", "Default", "alfa"});
    CheckLimitList(list);
    SortLimitList(list);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].Name, "Default");
    EXPECT_EQ(StandardLimitOf(list), Values(Block(500)));
    EXPECT_TRUE(LimitNamesOf(list).contains(QString::fromUtf8("_Domyślny")));
    EXPECT_LT(LimitNamesOf(list).indexOf("alfa"), LimitNamesOf(list).indexOf("noc"));
    EXPECT_LT(LimitNamesOf(list).indexOf("noc"), LimitNamesOf(list).indexOf("Ruch"));

    // Without a standard entry: sorted, nothing renamed, no standard limit.
    TNamedLimitList plain = Names({"b", "Domyślny_", "A"});
    CheckLimitList(plain);
    SortLimitList(plain);
    EXPECT_EQ(LimitNamesOf(plain), (QStringList{"A", "b", QString::fromUtf8("Domyślny_")}));
    EXPECT_TRUE(StandardLimitOf(plain).empty());
    // A standard entry without values gives no standard limit either.
    TNamedLimitList blockless = {TNamedLimit{"default", std::nullopt}};
    EXPECT_TRUE(StandardLimitOf(blockless).empty());
}

TEST(LimitRules, OctaveAndThirdOctaveLimitsConvertThroughTheNamedBlock)
{
    auto octave = fixture::Input(fixture::Meas(1), 0);
    auto third = fixture::Input(fixture::Meas(2), 0);
    ASSERT_EQ(octave->BandCount(), 9);
    ASSERT_EQ(third->BandCount(), 29);
    FillLimits(*octave, 10, 100, 999);
    const std::vector<int16_t> named = GetUnitBandLimit(*octave);
    ASSERT_EQ(named.size(), 30u);
    // Three third octaves per octave; the last two bands take the ninth octave.
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(named[size_t(i)], 10 + 100 * std::min(i / 3, 8)) << i;
    EXPECT_EQ(named[29], 999);
    SetUnitBandLimit(named, *third);
    EXPECT_EQ(third->BandLimits()[28], 810);
    EXPECT_EQ(third->BandLimits()[29], 999);

    // Back into octaves: the middle third octave of each octave.
    FillLimits(*third, 0, 10, 555);
    SetUnitBandLimit(GetUnitBandLimit(*third), *octave);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(octave->BandLimits()[size_t(k)], (1 + 3 * k) * 10) << k;
    EXPECT_EQ(octave->BandLimits()[9], 555);

    EXPECT_TRUE(GetUnitBandLimit(*fixture::Input(fixture::Meas(0), 0)).empty());
}

TEST(LimitRules, ImportAsksOnlyAboutStoredNamesAndStopsOnlyOnCancel)
{
    const struct {
        std::vector<uint8_t> answers;
        int16_t a, b;        // the first values of the stored A and B afterwards
        bool c;              // the new name C taken
        int asked;
    } cases[] = {
        {{crYes, crNo}, 1000, 300, true, 2},
        {{crNo, crYes}, 200, 2000, true, 2},
        {{crNoToAll}, 200, 300, true, 1},   // a No leaves new names to be taken
        {{crYesToAll}, 1000, 2000, true, 1},
        {{crCancel}, 200, 300, false, 1},
        {{crNo, crCancel}, 200, 300, false, 2},
    };
    for (const auto& c : cases) {
        TNamedLimitList stored = Names({"A", "b"});
        TNamedLimitList entries = {{"a", Block(1000)}, {"B", Block(2000)}, {"C", Block(3000)}, {"D", std::nullopt}};
        int asked = 0;
        bool toAll = false;
        ImportNamedLimits(stored, entries, [&](const QString&, bool all) {
            toAll = all;
            return c.answers[size_t(asked++)];
        });
        EXPECT_EQ(asked, c.asked);
        EXPECT_TRUE(toAll);
        ASSERT_GE(stored.size(), 2u);
        EXPECT_EQ((*stored[0].Block)[0], c.a);
        EXPECT_EQ((*stored[1].Block)[0], c.b);
        EXPECT_EQ(LimitNamesOf(stored).contains("C"), c.c);
        EXPECT_FALSE(LimitNamesOf(stored).contains("D"));   // no values, not taken
    }
    // One stored name: no "to all" buttons; a stored name without values gets them.
    TNamedLimitList stored = {{"A", std::nullopt}};
    bool toAll = true;
    EXPECT_EQ(ImportNamedLimits(stored, {{"A", Block(7)}}, [&](const QString&, bool all) {
                  toAll = all;
                  return crYes;
              }),
              1);
    EXPECT_FALSE(toAll);
    ASSERT_TRUE(stored[0].Block);
    EXPECT_EQ((*stored[0].Block)[0], 7);
}

// ---- The commands in the main window ----------------------------------------------------------

namespace {

// Picks the list entry of the name in the open limit list dialog.
void ChooseEntry(QWidget* d, const QString& name)
{
    auto* dialog = qobject_cast<TFormLimitList*>(d);
    ASSERT_TRUE(dialog);
    const auto items = dialog->ListBox->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    dialog->ListBox->setCurrentItem(items[0]);
}

void SelectAllEntries(QWidget* d)
{
    auto* dialog = qobject_cast<TFormLimitList*>(d);
    ASSERT_TRUE(dialog);
    for (int i = 0; i < dialog->ListBox->count(); ++i)
        dialog->ListBox->item(i)->setSelected(true);
}

} // namespace

TEST(LimitCommands, CopyAndPasteMindTheLockAndMarkProcessedData)
{
    StoreLanguage(1);
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    TTreeNode* octave = AddData(*w, object, 0, fixture::Meas(1), 0, "M 1");
    TTreeNode* third = AddData(*w, object, 1, fixture::Meas(2), 0, "M 2");
    TData* target = w->NodeData(third);
    FillLimits(*w->NodeData(octave), 10, 100, 999);
    target->SetBandLimitName("Ruch");
    const TLimitArray before = target->BandLimits();

    w->SelectNode(octave);
    w->MenuLimitBandCopyClick();
    ASSERT_EQ(w->LimitClipboard.size(), 30u);

    w->SelectNode(third);
    target->SetLocked(255);
    DialogDriver warn;
    warn.Click("OK");
    w->MenuLimitBandPasteClick();
    EXPECT_TRUE(warn.Finished());
    EXPECT_EQ(target->BandLimits(), before);
    EXPECT_FALSE(w->IsObjectModified(object));

    target->SetLocked(0);
    EXPECT_FALSE(ShowsModal([&] { w->MenuLimitBandPasteClick(); }));
    EXPECT_EQ(target->BandLimits()[0], 10);
    EXPECT_EQ(target->BandLimits()[3], 110);
    EXPECT_EQ(target->BandLimits()[29], 999);
    EXPECT_EQ(target->BandLimitName(), "Ruch");
    EXPECT_TRUE(w->IsObjectModified(object));
}

TEST(LimitCommands, SaveOpenExportAndImportTheNamedLimits)
{
    StoreLanguage(1);
    TNamedLimitList none;
    ASSERT_TRUE(SaveLimitList(none));
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    TTreeNode* source = AddData(*w, object, 0, fixture::Meas(2), 0, "M 1");
    TTreeNode* other = AddData(*w, object, 1, fixture::Meas(2), 0, "M 2");
    FillLimits(*w->NodeData(source), 300, 10, 777);
    const std::vector<int16_t> saved = GetUnitBandLimit(*w->NodeData(source));

    // Open with nothing stored: told so.
    w->SelectNode(other);
    QStringList texts;
    DialogDriver empty;
    empty.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); }).Click("OK");
    w->MenuLimitBandClick("MenuLimitBandOpen");
    EXPECT_TRUE(empty.Finished());
    EXPECT_TRUE(texts.join(' ').contains("Band limits not found"));

    // Save under a typed name.
    w->SelectNode(source);
    DialogDriver save;
    save.Do([](QWidget* d) {
            auto* dialog = qobject_cast<TFormLimitList*>(d);
            ASSERT_TRUE(dialog);
            dialog->EditName->setText("Ruch");
            QTest::keyClick(dialog->EditName, Qt::Key_Return);
        })
        .Click("OK");
    w->MenuLimitBandClick("MenuLimitBandSave");
    ASSERT_TRUE(save.Finished());
    TNamedLimitList stored;
    ASSERT_TRUE(LoadLimitList(stored));
    ASSERT_EQ(LimitNamesOf(stored), QStringList{"Ruch"});
    EXPECT_EQ(Values(*stored[0].Block), saved);
    EXPECT_EQ(w->NodeData(source)->BandLimitName(), "Ruch");

    // Open it into the other unit: its limit lock goes.
    TData* target = w->NodeData(other);
    target->SetBandLimitLocked(255);
    w->SelectNode(other);
    DialogDriver open;
    open.Do([](QWidget* d) { ChooseEntry(d, "Ruch"); }).Click("OK");
    w->MenuLimitBandClick("MenuLimitBandOpen");
    ASSERT_TRUE(open.Finished());
    EXPECT_EQ(GetUnitBandLimit(*target), saved);
    EXPECT_EQ(target->BandLimitName(), "Ruch");
    EXPECT_EQ(target->BandLimitLocked(), 0);
    EXPECT_TRUE(w->IsObjectModified(object));

    // Export it to a file.
    const QString dir = TestRootDir() + "/limits";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    w->Settings().DirExportFiles = dir;
    QString proposed;
    QStringList done;
    DialogDriver exp;
    exp.Do([](QWidget* d) { SelectAllEntries(d); })
        .Click("OK")
        .Do([&](QWidget* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            ASSERT_TRUE(fd);
            proposed = QFileInfo(fd->selectedFiles().value(0)).fileName();
            QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
        })
        .Inspect([&](QWidget* d) { done = DialogDriver::Texts(d); })
        .Click("OK");
    w->MenuLimitBandClick("MenuLimitBandExport");
    ASSERT_TRUE(exp.Finished());
    EXPECT_EQ(proposed, "Band limits.zll");
    const QString file = dir + "/Band limits.zll";
    TNamedLimitList written;
    ASSERT_TRUE(ReadBandLimitFile(file, written));
    EXPECT_EQ(LimitNamesOf(written), QStringList{"Ruch"});
    EXPECT_TRUE(done.join(' ').contains("Band limits exported to file"));

    // Import it over a changed stored entry: asked, overwritten after Yes; the standard
    // entry that comes with it becomes the standard limit.
    written.push_back({"Default", Block(50)});
    ASSERT_TRUE(WriteBandLimitFile(file, written, 0));
    TNamedLimitList changed = {{"Ruch", Block(1)}};
    ASSERT_TRUE(SaveLimitList(changed));
    QStringList question;
    DialogDriver imp;
    imp.Do([&](QWidget* d) { DialogDriver::TypeFileName(d, file); })
        .Do([](QWidget* d) { SelectAllEntries(d); })
        .Click("OK")
        .Inspect([&](QWidget* d) { question = DialogDriver::Texts(d); })
        .Click("Yes");
    w->MenuLimitBandImportClick();
    ASSERT_TRUE(imp.Finished());
    EXPECT_TRUE(question.join(' ').contains("Band limit 'Ruch' already exists.")) << question.join('|').toStdString();
    ASSERT_TRUE(LoadLimitList(stored));
    EXPECT_EQ(LimitNamesOf(stored), (QStringList{"Default", "Ruch"}));
    EXPECT_EQ(Values(*stored[1].Block), saved);
    EXPECT_EQ(w->StandardBandLimit, Values(Block(50)));
}
