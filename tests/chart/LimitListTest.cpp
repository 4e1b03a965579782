// The named band limits: their store in the settings (LimitList, LimitData), the list
// dialog in its modes and the editor of one limit.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "DialogDriver.h"
#include "LimitFixtures.h"
#include "Registry.h"
#include "TestEnv.h"
#include "ZiruvavLimitEdit.h"
#include "ZiruvavLimitList.h"
#include "ZiruvavLevels.h"

using namespace ziruvav;

namespace {

using fixture::LimitBlock;
using fixture::LimitNames;
using fixture::LimitNamesOf;

// Reads the texts as the list box shows them, so a test can compare the display separately from
// the TNamedLimitList behind it.
QStringList Items(const QListWidget* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->item(i)->text();
    return out;
}

} // namespace

TEST(LimitStore, RoundTripThroughTheSettings)
{
    TNamedLimitList list = LimitNames({"Domyślny", "Ruch", "Noc"});
    list.push_back(TNamedLimit{QStringLiteral("bez wartości"), std::nullopt});
    ASSERT_TRUE(SaveLimitList(list));
    EXPECT_EQ(list.size(), 3u);   // the entry without values is dropped
    const plat::RegKey key(LimitListKey());
    EXPECT_EQ(key.ReadString(QStringLiteral("LimitList")), QString::fromUtf8("Domyślny\r\nRuch\r\nNoc\r\n"));
    // A missing value becomes an empty array here, so the size check below fails instead of an
    // empty optional being read.
    const QByteArray data = key.ReadBinary(QStringLiteral("LimitData")).value_or(QByteArray());
    // Three blocks of 60 bytes: 3 * 60 = 180. The dropped fourth entry adds nothing.
    ASSERT_EQ(data.size(), 180);
    // Bytes 60 to 119 are the second block, so the blocks lie in the order of the names with
    // nothing before or between them.
    EXPECT_EQ(data.mid(60, 60), NamedLimitBlockBytes(list[1].Block.value()));

    // The list starts with an entry of its own, which shows that loading replaces the content and
    // does not append to it.
    TNamedLimitList read = LimitNames({"stale"}, false);
    ASSERT_TRUE(LoadLimitList(read));
    ASSERT_EQ(LimitNamesOf(read), LimitNamesOf(list));
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i].Block, list[i].Block);

    // An empty list writes empty values, which read back as no names.
    TNamedLimitList none;
    ASSERT_TRUE(SaveLimitList(none));
    // The fallback "x" has one byte, so a missing value would give 1. Only a value that is present
    // and empty gives 0.
    EXPECT_EQ(plat::RegKey(LimitListKey()).ReadBinary(QStringLiteral("LimitData")).value_or("x").size(), 0);
    // False here comes with an emptied list. When the key itself is missing, as in the next test,
    // false leaves the list as it was.
    EXPECT_FALSE(LoadLimitList(read));
    EXPECT_TRUE(read.empty());
}

TEST(LimitStore, ValuesThatDoNotMatchTheNamesGiveNamesWithoutValues)
{
    // The tests share one settings key, so whatever an earlier test stored has to go before the
    // case without a key can be checked.
    plat::RegKey::DeleteKey(LimitListKey());
    TNamedLimitList missing = LimitNames({"kept"});
    EXPECT_FALSE(LoadLimitList(missing));   // no key yet: the list stays
    EXPECT_EQ(LimitNamesOf(missing), QStringList{"kept"});

    plat::RegKey key(LimitListKey(), true);
    // The three line ends CR LF, LF and CR each separate names, and the last name has none. CR LF
    // counts as one break, otherwise an empty name would stand between A and B.
    key.WriteString(QStringLiteral("LimitList"), QStringLiteral("A\r\nB\nC\rD"));
    // Four blocks for four names make 4 * 60 = 240 bytes. The cases below miss that by one byte
    // either way: 239 and 241.
    const QByteArray four = NamedLimitBlockBytes(LimitBlock(1)).repeated(4);
    struct Case {
        const char* what;
        std::function<void()> write;
        bool values;
    };
    // Each case replaces or removes only LimitData. The names written above stay in the key for
    // the whole loop.
    const Case cases[] = {
        {"exact", [&] { key.WriteBinary(QStringLiteral("LimitData"), four); }, true},
        {"short", [&] { key.WriteBinary(QStringLiteral("LimitData"), four.left(239)); }, false},
        {"long", [&] { key.WriteBinary(QStringLiteral("LimitData"), four + "x"); }, false},
        {"another type", [&] { key.WriteString(QStringLiteral("LimitData"), QString::fromLatin1(four.toHex())); }, false},
        {"missing", [&] { key.DeleteValue(QStringLiteral("LimitData")); }, false},
    };
    for (const Case& c : cases) {
        c.write();
        TNamedLimitList list;
        // The result tells that names were read, not that values were. Values are all or nothing:
        // 239 bytes still hold three whole blocks, yet no entry gets one.
        EXPECT_TRUE(LoadLimitList(list)) << c.what;
        EXPECT_EQ(LimitNamesOf(list), (QStringList{"A", "B", "C", "D"})) << c.what;
        for (const TNamedLimit& e : list)
            EXPECT_EQ(e.Block.has_value(), c.values) << c.what;
    }
}

TEST(LimitListDialog, DefaultNamesFollowTheLanguage)
{
    TNamedLimitList list = LimitNames({"Domyślny", "x"});
    // The selected name differs from the shown "Default" in both case and language and must still
    // find entry 0.
    TFormLimitList en(nullptr, 1, TFormLimitList::ModeOpen, list, QStringLiteral("DOMYŚLNY"), -1);
    EXPECT_EQ(Items(en.ListBox), (QStringList{"Default", "x"}));
    EXPECT_EQ(en.ItemIndex(), 0);   // the selected name, taken as the default one
    EXPECT_EQ(en.LabelChoice->text(), QStringLiteral("Select limit to open:"));
    TNamedLimitList other = LimitNames({"DEFAULT"});
    TFormLimitList pl(nullptr, 0, TFormLimitList::ModeOpen, other, QString(), -1);
    // The constructor renames the entry in the caller's own list. The dialog is neither shown nor
    // accepted here.
    EXPECT_EQ(other[0].Name, QString::fromUtf8("Domyślny"));
}

TEST(LimitListDialog, ManageModeAddsRenamesDeletesAndKeepsTwenty)
{
    TNamedLimitList list;
    TFormLimitList dlg(nullptr, 0, TFormLimitList::ModeManage, list, QString(), -1);
    EXPECT_FALSE(dlg.BtnOK->isEnabled());
    for (int i = 0; i < 3; ++i)
        dlg.BtnAdd->click();
    EXPECT_EQ(LimitNamesOf(list), (QStringList{"Nowy", "Nowy1", "Nowy2"}));
    // A new entry holds an empty block rather than no block. SaveLimitList drops entries without a
    // block, so this one would survive saving.
    EXPECT_EQ(list[2].Block, EmptyNamedLimitBlock());
    EXPECT_TRUE(dlg.BtnOK->isEnabled());
    // Renaming: a default name in any case becomes the default name of the language;
    // CR and LF typed in go.
    dlg.ListBox->setCurrentRow(1);
    // Choosing a row copies its name to the edit, and BtnNew then writes the edited name back to
    // that row.
    EXPECT_EQ(dlg.EditName->text(), QStringLiteral("Nowy1"));
    dlg.EditName->setText(QStringLiteral("default"));
    dlg.BtnNew->click();
    EXPECT_EQ(list[1].Name, QString::fromUtf8("Domyślny"));
    dlg.ListBox->setCurrentRow(2);
    dlg.EditName->setText(QStringLiteral("Dzień\r\n1"));
    // Names are stored one per line, so a line break inside a name would read back as two names.
    EXPECT_EQ(dlg.EditName->text(), QString::fromUtf8("Dzień1"));
    dlg.BtnNew->click();
    EXPECT_EQ(list[2].Name, QString::fromUtf8("Dzień1"));
    // A second default name is refused.
    dlg.EditName->setText(QStringLiteral("DEFAULT"));
    EXPECT_FALSE(dlg.BtnNew->isEnabled());
    // Delete selected, then the Delete key.
    dlg.ListBox->setCurrentRow(0);
    dlg.BtnDelSelect->click();
    EXPECT_EQ(LimitNamesOf(list), (QStringList{QString::fromUtf8("Domyślny"), QString::fromUtf8("Dzień1")}));
    // The selection stays on row 0, which now holds the former second entry. That is the one the
    // Delete key removes next.
    EXPECT_EQ(dlg.ListBox->currentRow(), 0);
    QTest::keyClick(dlg.ListBox, Qt::Key_Delete);
    EXPECT_EQ(LimitNamesOf(list), (QStringList{QString::fromUtf8("Dzień1")}));

    // Up to 20: the 21st is not added and the message tells why.
    while (list.size() < 20)
        dlg.BtnAdd->click();
    // The driver is prepared before the click because Finished is checked right after it: the
    // message must be opened and answered while click() runs.
    DialogDriver drv;
    QStringList seen;
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
    dlg.BtnAdd->click();
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(list.size(), 20u);
    EXPECT_TRUE(seen.join(' ').contains(QString::fromUtf8("Przekroczona została dopuszczalna")));
    EXPECT_FALSE(dlg.BtnAdd->isEnabled());
}

TEST(LimitListDialog, ALongListIsCutToTwentyWithTheMessageAtTheFirstShow)
{
    TNamedLimitList list;
    for (int i = 0; i < 25; ++i)
        list.push_back(TNamedLimit{QStringLiteral("L%1").arg(i), LimitBlock(int16_t(i))});
    TFormLimitList dlg(nullptr, 1, TFormLimitList::ModeManage, list, QString(), -1);
    // The cut happens in the constructor, on the caller's list, and keeps the first twenty
    // entries, L0 to L19.
    EXPECT_EQ(list.size(), 20u);
    EXPECT_EQ(list.back().Name, QStringLiteral("L19"));
    EXPECT_FALSE(dlg.BtnOK->isEnabled());
    DialogDriver drv;
    QStringList seen;
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
    dlg.show();
    // The message may come only after show() has returned, so the test waits for it.
    EXPECT_TRUE(WaitUntil([&] { return drv.Finished(); }));
    EXPECT_TRUE(seen.join(' ').contains(QStringLiteral("Maximum limit count exceeded.")));
}

TEST(LimitListDialog, SaveModeTakesATypedNameUntilAnotherEntryIsChosen)
{
    TNamedLimitList list = LimitNames({"A", "B"});
    TFormLimitList dlg(nullptr, 1, TFormLimitList::ModeSave, list, QStringLiteral("Nowa"), -1);
    EXPECT_EQ(dlg.EditName->text(), QStringLiteral("Nowa"));   // a name not in the list
    EXPECT_EQ(dlg.ItemIndex(), -1);
    EXPECT_FALSE(dlg.BtnOK->isEnabled());
    QTest::keyClick(dlg.EditName, Qt::Key_Return);
    EXPECT_EQ(LimitNamesOf(list), (QStringList{"A", "B", "Nowa"}));
    EXPECT_EQ(dlg.ItemIndex(), 2);
    // The typed entry has a name but no block yet. Unless it is given one, SaveLimitList would
    // drop it.
    EXPECT_FALSE(list[2].Block.has_value());
    EXPECT_TRUE(dlg.BtnOK->isEnabled());
    dlg.ListBox->setCurrentRow(0);   // another entry: the typed one goes again
    EXPECT_EQ(LimitNamesOf(list), (QStringList{"A", "B"}));
    EXPECT_EQ(dlg.ItemIndex(), 0);
}

TEST(LimitListDialog, ImportModeSelectsNoMoreThanTheRoom)
{
    TNamedLimitList list = LimitNames({"A", "B", "C"});
    // The last argument is the room left, two entries here.
    TFormLimitList dlg(nullptr, 0, TFormLimitList::ModeImport, list, QString(), 2);
    EXPECT_TRUE(dlg.SelectedIndexes().empty());
    dlg.ListBox->item(0)->setSelected(true);
    dlg.ListBox->item(2)->setSelected(true);
    EXPECT_EQ(dlg.SelectedIndexes(), (std::vector<int>{0, 2}));
    DialogDriver drv;
    drv.Click("OK");
    dlg.ListBox->item(1)->setSelected(true);
    EXPECT_TRUE(drv.Finished());
    // Entry 1 was chosen last but stays, while entry 2, chosen before it, is deselected.
    EXPECT_EQ(dlg.SelectedIndexes(), (std::vector<int>{0, 1}));   // the first two in list order
}

TEST(LimitEditor, EditsValuesByKeys)
{
    // Indexes 0 to 28 are bands and 29 is the Total. Row 0 of the grid holds no value, so index i
    // is shown in row i + 1, which gives 31 rows.
    TLimitArray values(30, LevelUnset);
    // Levels are in tenths of a dB: 900 is shown as 90.0 in row 30.
    values[29] = 900;
    TFormLimitEdit dlg(nullptr, QStringLiteral("Default"), values, 0);
    EXPECT_EQ(dlg.LabelLimitName->text(), QString::fromUtf8("Domyślny"));
    ASSERT_EQ(dlg.SGLimit->rowCount(), 31);
    EXPECT_EQ(dlg.SGLimit->item(1, 0)->text(), QStringLiteral("25 Hz"));
    EXPECT_EQ(dlg.SGLimit->item(2, 0)->text(), QStringLiteral("31,5 Hz"));
    EXPECT_EQ(dlg.SGLimit->item(30, 0)->text(), QStringLiteral("Suma"));
    EXPECT_EQ(dlg.SGLimit->item(30, 1)->text(), FormatFixed(90.0, 4, 1));
    EXPECT_TRUE(dlg.SGLimit->item(1, 1)->text().isEmpty());
    EXPECT_FALSE(dlg.BtnOK->isEnabled());
    dlg.show();
    // A widget gets the keyboard focus only in the active window, so this comes before setFocus.
    QApplication::setActiveWindow(&dlg);
    dlg.SGLimit->setFocus();
    dlg.SGLimit->setCurrentCell(1, 1);
    // Enter opens the editor; 70 and Enter store 700.
    QTest::keyClick(dlg.SGLimit, Qt::Key_Return);
    ASSERT_TRUE(dlg.EditCell->isVisible());
    QTest::keyClicks(dlg.EditCell, QStringLiteral("70"));
    QTest::keyClick(dlg.EditCell, Qt::Key_Return);
    EXPECT_FALSE(dlg.EditCell->isVisible());
    EXPECT_EQ(dlg.LimitValues[0], 700);
    EXPECT_EQ(dlg.SGLimit->item(1, 1)->text(), FormatFixed(70.0, 4, 1));
    EXPECT_TRUE(dlg.BtnOK->isEnabled());
    // Up on the first band row does nothing; Down commits and opens the next row.
    QTest::keyClick(dlg.SGLimit, Qt::Key_Return);
    QTest::keyClick(dlg.EditCell, Qt::Key_Up);
    EXPECT_EQ(dlg.SGLimit->currentRow(), 1);
    dlg.EditCell->setText(QStringLiteral("400"));   // out of range: no limit
    QTest::keyClick(dlg.EditCell, Qt::Key_Down);
    // The rejected text does not bring the old 700 back: the band ends up without a limit.
    EXPECT_EQ(dlg.LimitValues[0], LevelUnset);
    EXPECT_EQ(dlg.SGLimit->currentRow(), 2);
    EXPECT_TRUE(dlg.EditCell->isVisible());
    // Esc closes the editor only; the value stays.
    dlg.EditCell->setText(QStringLiteral("55"));
    QTest::keyClick(dlg.EditCell, Qt::Key_Escape);
    EXPECT_FALSE(dlg.EditCell->isVisible());
    // A QDialog closes on Esc by default, so the cell editor has to keep the key from reaching it.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.LimitValues[1], LevelUnset);
    // Down on the Total row does nothing.
    dlg.SGLimit->setCurrentCell(30, 1);
    QTest::keyClick(dlg.SGLimit, Qt::Key_Return);
    QTest::keyClick(dlg.EditCell, Qt::Key_Down);
    EXPECT_EQ(dlg.SGLimit->currentRow(), 30);
}
