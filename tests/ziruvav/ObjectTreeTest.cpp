// The tree of measurement objects in the main window: new objects and their entries,
// levels, pictures, sorting and the object submenu, renaming in place, hints, keys, the
// copies and source of a unit, the destination dialog, insertion, and the marks drawn
// before a unit's name.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPaintEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>

#include "ConfBox.h"
#include "DialogDriver.h"
#include "ZiruvavAskDest.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFixture.h"

using namespace ziruvav;
using namespace zeltest;

namespace {

QTreeWidgetItem* ItemOf(TTreeNode* node) { return TMainZiruvav::Item(node); }

TTreeNode* Group(TMainZiruvav& w, TTreeNode* object, int category, int kind)
{
    return w.ChildNode(w.ChildNode(object, category), kind);
}

// A unit of the category and kind with the description (its key) under the object.
TTreeNode* AddUnitAt(TMainZiruvav& w, TTreeNode* object, int category, int kind, const QString& description)
{
    const QByteArray block = kind ? fixture::Hist(0, {1}, 5) : fixture::Meas(0);
    auto unit = category ? fixture::Processed(block, kind, "ZEL-20||" + description)
                         : fixture::Input(block, kind, "ZEL-20", description);
    const QString caption = unit->DisplayName();
    return w.AddDataNode(Group(w, object, category, kind), caption, unit.release());
}

TDataPicture Picture(const QString& name, int bytes = 10)
{
    return {name, QString(), 1, 2, 2, QByteArray(bytes, 'p')};
}

} // namespace

TEST(ObjectTree, NewObjectsTheirNamesEntriesAndPlaces)
{
    StoreLanguage(1);
    auto w = StartWindow();
    TTreeNode* first = w->NewObject();
    TTreeNode* second = w->NewObject();
    EXPECT_EQ(w->GetNodeCaption(first), "New object");
    EXPECT_EQ(w->GetNodeCaption(second), "New object 1");
    // The entry: name, "|", three flags, two equal stamps, the version.
    const QString entry = w->OpenObjectList()[0];
    ASSERT_TRUE(entry.startsWith("New object|000")) << entry.toStdString();
    const QString value = entry.mid(entry.indexOf('|') + 1);
    EXPECT_EQ(value.size(), 3 + 23 + 23 + 4);
    EXPECT_EQ(value.mid(3, 23), value.mid(26, 23));
    EXPECT_EQ(w->GetObjectFormatVersion(first), "2.63");
    EXPECT_FALSE(w->IsObjectOnDisk(first));
    EXPECT_EQ(w->SelectedNode(), second);
    // The levels of the nodes.
    TTreeNode* unit = AddUnitAt(*w, first, 1, 1, "H 1");
    struct Level {
        TTreeNode* node;
        int level, category, group;
    } levels[] = {{first, 0, -1, -1},
                  {w->ChildNode(first, 0), 1, 0, -1},
                  {Group(*w, first, 0, 1), 2, 0, 1},
                  {unit, 3, 1, 1},
                  {nullptr, -1, -1, -1}};
    for (const Level& l : levels) {
        EXPECT_EQ(w->GetNodeLevel(l.node), l.level);
        EXPECT_EQ(w->GetCategoryIndex(l.node), l.category);
        EXPECT_EQ(w->GetGroupIndex(l.node), l.group);
        EXPECT_EQ(w->GetRootNode(l.node), l.node ? first : nullptr);
    }
    // The name comes free again when its object closes.
    ASSERT_TRUE(w->CloseObjects(first, false, false, false));
    EXPECT_EQ(w->GetNodeCaption(w->NewObject()), "New object");

    // Sorting by name: a new object goes before the first greater caption.
    auto v = StartWindow();
    v->SetObjectShortName(v->NewObject(), "Hala");
    v->SetObjectShortName(v->NewObject(), "Pomiar");
    v->SortObjects();
    v->NewObject();
    ASSERT_EQ(v->ObjectCount(), 3);
    EXPECT_EQ(v->GetNodeCaption(v->ObjectNode(0)), "Hala");
    EXPECT_EQ(v->GetNodeCaption(v->ObjectNode(1)), "New object");
    EXPECT_EQ(v->GetNodeCaption(v->ObjectNode(2)), "Pomiar");
    EXPECT_EQ(v->OpenObjectList()[1].section('|', 0, 0), "New object");
}

TEST(ObjectTree, EntryAccessorsSortingAndTheObjectSubmenu)
{
    const QString alpha = WriteZelFile("Alpha.zel");
    auto w = StartWindow({alpha});
    TTreeNode* saved = w->ObjectNode(0);
    TTreeNode* fresh = w->NewObject();
    w->SetObjectShortName(fresh, "Tom & Jerry");
    EXPECT_EQ(w->GetObjectFileName(fresh), "Tom & Jerry");   // a name without folder
    // The required node: none changes nothing, though a node is selected.
    w->SelectNode(fresh);
    w->SetObjectModified(nullptr, true);
    EXPECT_FALSE(w->IsObjectModified(nullptr));
    w->SetObjectModified(fresh, true);
    EXPECT_TRUE(w->IsObjectModified(nullptr));

    // Unsaved objects last, whatever the names.
    w->Command("MenuSortNotSaveToEnd")->trigger();
    EXPECT_TRUE(w->Command("MenuSortNotSaveToEnd")->isChecked());
    EXPECT_EQ(w->ObjectNode(0), saved);
    EXPECT_EQ(w->ObjectNode(1), fresh);
    w->Command("MenuSortNotSaveToEnd")->trigger();
    w->Command("MenuSortByName")->trigger();   // ticked already: stays ticked
    EXPECT_TRUE(w->Command("MenuSortByName")->isChecked());
    EXPECT_EQ(w->ObjectNode(0), saved);   // "Alpha" before "Tom & Jerry"
    // By modification date: the object written last goes to the end.
    w->Command("MenuSortByModifyDate")->trigger();
    EXPECT_FALSE(w->Command("MenuSortByName")->isChecked());
    w->SelectNode(saved);
    w->Command("BtnSave")->trigger();
    EXPECT_EQ(w->ObjectNode(1), saved);
    EXPECT_EQ(w->SelectedNode(), saved);

    // The submenu: one item per object, ampersands doubled, the selected one ticked.
    TTreeNode* unit = AddUnitAt(*w, fresh, 0, 0, "M 1");
    w->SelectNode(unit);
    QMenu* menu = w->Menu("MenuOpenedFiles");
    ASSERT_EQ(menu->actions().size(), 2);
    const int at = w->GetObjectIndex(fresh);
    EXPECT_EQ(menu->actions()[at]->text(), "Tom && Jerry");
    EXPECT_TRUE(menu->actions()[at]->isChecked());
    EXPECT_FALSE(menu->actions()[1 - at]->isChecked());
    menu->actions()[1 - at]->trigger();
    EXPECT_EQ(w->SelectedNode(), saved);
    // A name in the tree keeps the file's folder.
    w->SetObjectShortName(saved, "Beta.zel");
    EXPECT_EQ(w->GetObjectFileName(saved), FolderOf(alpha) + "Beta.zel");
    EXPECT_EQ(w->GetNodeCaption(saved), "Beta");
}

TEST(ObjectTree, PicturesOfAnObjectAndItsUnits)
{
    StoreLanguage(1);
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        ASSERT_TRUE(w->AddPicture(object, Picture(n), true));
    EXPECT_EQ(w->GetCurrentPicture(object), 3);
    TTreeNode* u1 = AddUnitAt(*w, object, 0, 0, "M 1");
    TTreeNode* u2 = AddUnitAt(*w, object, 0, 1, "H 2");
    TTreeNode* u3 = AddUnitAt(*w, object, 1, 1, "H 3");
    w->NodeData(u1)->SetPictureIndexes({1, 3});
    w->NodeData(u2)->SetPictureIndexes({2});
    w->NodeData(u3)->SetPictureIndexes({-1, 0});
    EXPECT_EQ(w->GetPicture(u3, 0), nullptr);   // -1 in the unit's list
    ASSERT_TRUE(w->GetPicture(u3, 1));
    EXPECT_EQ(w->GetPicture(u3, 1)->Name, "a.jpg");

    w->DeletePictures(object, {0, 2});
    ASSERT_EQ(w->GetPictureCount(object), 2);
    EXPECT_EQ(w->GetPicture(object, 0)->Name, "b.jpg");
    EXPECT_EQ(w->GetPicture(object, 1)->Name, "d.jpg");
    EXPECT_EQ(w->NodeData(u1)->PictureIndexes(), TPictureIndexes({0, 1}));
    EXPECT_TRUE(w->NodeData(u2)->PictureIndexes().empty());
    EXPECT_EQ(w->GetCurrentPicture(object), 1);
    // Deleting through a unit only drops positions of its own list.
    w->DeletePictures(u1, {0});
    EXPECT_EQ(w->NodeData(u1)->PictureIndexes(), TPictureIndexes({1}));
    EXPECT_EQ(w->GetPictureCount(object), 2);

    // The serialised size; a name that differs in letter case only is asked about.
    TTreeNode* other = w->NewObject();
    ASSERT_TRUE(w->AddPicture(other, {"x", "", 1, 1, 1, QByteArray(10, 'x')}, false));
    EXPECT_EQ(w->GetPicturesSize(other), 26);
    QStringList seen;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("No");
    EXPECT_FALSE(w->AddPicture(other, Picture("X"), true));
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.join(' ').contains("is already open."));
    EXPECT_FALSE(ShowsModal([&] { EXPECT_TRUE(w->AddPicture(other, Picture("X"), false)); }));

    // A picture block read from a file: a record that runs past the block ends it.
    TTreeNode* loaded = w->NewObject();
    const QByteArray two = SerializePictures({Picture("p1.jpg", 5), Picture("p2.jpg", 50)});
    w->LoadPictures(loaded, two.left(two.size() - 10));
    ASSERT_EQ(w->GetPictureCount(loaded), 1);
    EXPECT_EQ(w->GetPicture(loaded, 0)->Name, "p1.jpg");
    EXPECT_EQ(w->GetCurrentPicture(loaded), 0);
    w->SetCurrentPicture(loaded, 9);
    EXPECT_EQ(w->GetCurrentPicture(loaded), 0);
    w->SetCurrentPicture(loaded, -5);
    EXPECT_EQ(w->GetCurrentPicture(loaded), -1);
}

TEST(ObjectTree, RenamingObjectsAndUnitsInPlace)
{
    const QString alpha = WriteZelFile("Alpha.zel");
    StoreLanguage(1);
    auto w = StartWindow({alpha});
    TTreeNode* saved = w->ObjectNode(0);
    TTreeNode* fresh = w->NewObject();
    EXPECT_FALSE(w->TVOpenEditing(saved));
    EXPECT_FALSE(w->TVOpenEditing(w->ChildNode(fresh, 0)));
    EXPECT_TRUE(w->TVOpenEditing(fresh));

    // Illegal characters: cleaned, told, no question about duplicates.
    {
        QStringList seen;
        DialogDriver drv;
        drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
        w->TVOpenEdited(fresh, "Alpha?");
        EXPECT_TRUE(drv.Finished());
        EXPECT_TRUE(seen.join(' ').contains("contained illegal characters and was changed."));
        EXPECT_FALSE(ShowsModal([] {}));
    }
    EXPECT_EQ(w->GetNodeCaption(fresh), "Alpha");
    EXPECT_EQ(w->GetObjectFileName(fresh), "Alpha");
    // The name of another open object's file: asked, No keeps the old name.
    for (const char* answer : {"No", "Yes"}) {
        w->TVOpenEdited(fresh, "Room");
        QStringList seen;
        DialogDriver drv;
        drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click(answer);
        w->TVOpenEdited(fresh, "ALPHA");
        EXPECT_TRUE(drv.Finished());
        EXPECT_TRUE(seen.join(' ').contains("Object: 'ALPHA' already open."));
        EXPECT_EQ(w->GetNodeCaption(fresh), QLatin1String(answer) == QLatin1String("No") ? "Room" : "ALPHA");
    }

    // A unit: a new user name; an empty one shows the default name.
    TTreeNode* unit = AddUnitAt(*w, fresh, 0, 0, "M 1");
    TData* data = w->NodeData(unit);
    w->SetObjectModified(fresh, false);
    w->TVOpenEdited(unit, "Hall east");
    EXPECT_EQ(data->UserName(), "Hall east");
    EXPECT_TRUE(w->IsObjectModified(fresh));
    w->TVOpenEdited(unit, "");
    EXPECT_EQ(data->UserName(), "");
    EXPECT_EQ(w->GetNodeCaption(unit), data->InternalName());
    data->SetLocked(255);
    EXPECT_FALSE(w->TVOpenEditing(unit));
    data->SetLocked(0);

    // Restoring names, and offering a name to the units of the same data.
    TTreeNode* copy = AddUnitAt(*w, fresh, 1, 0, "M 1");
    w->NodeData(copy)->SetLocked(255);
    w->SelectNode(unit);
    w->Command("MenuUndoUserName")->trigger();   // the previous user name was "Hall east"
    EXPECT_EQ(w->GetNodeCaption(unit), "Hall east");
    QStringList seen;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("Yes");
    w->RenameLinkedUnits(unit);
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.join(' ').contains("Change name of linked data unit ?"));
    EXPECT_TRUE(seen.join(' ').contains("Name of locked unit will be changed."));
    EXPECT_EQ(w->GetNodeCaption(copy), "Hall east");
    EXPECT_EQ(w->NodeData(copy)->UserName(), "Hall east");
    w->Command("MenuUndoName")->trigger();
    EXPECT_EQ(w->GetNodeCaption(unit), data->InternalName());
    EXPECT_EQ(data->PreviousUserName(), "Hall east");
}

TEST(ObjectTree, HintsCopyNounsAndFindingCopies)
{
    StoreLanguage(0);
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    for (int i = 1; i <= 3; ++i)
        AddUnitAt(*w, object, 0, 0, QString("M %1").arg(i));
    AddUnitAt(*w, object, 1, 0, "M 1");
    AddUnitAt(*w, object, 0, 1, "H 1");
    TTreeNode* history = AddUnitAt(*w, object, 0, 1, "H 2");
    EXPECT_EQ(w->NodeHint(object), QString::fromUtf8("pomiarów: 3/1,  historii: 2/0"));
    EXPECT_EQ(w->NodeHint(w->ChildNode(object, 0)), QString::fromUtf8("pomiarów: 3,  historii: 2"));
    EXPECT_EQ(w->NodeHint(Group(*w, object, 0, 1)), "historii: 2");
    TTreeNode* input = w->ChildNode(Group(*w, object, 0, 0), 0);
    EXPECT_EQ(w->NodeHint(input), QString::fromUtf8("1 kopia w ZESTAWIENIU"));
    EXPECT_EQ(w->NodeHint(history), QString::fromUtf8("brak kopii w ZESTAWIENIU"));
    EXPECT_EQ(w->NodeHint(w->ChildNode(Group(*w, object, 1, 0), 0)), "jedyna kopia w ZESTAWIENIU");
    AddUnitAt(*w, object, 1, 0, "M 1");
    EXPECT_EQ(w->NodeHint(w->ChildNode(Group(*w, object, 1, 0), 0)), "jedna z 2 kopii w ZESTAWIENIU");
    const struct {
        int n;
        const char* pl;
    } nouns[] = {{0, "kopii"}, {1, "kopia"}, {2, "kopie"}, {5, "kopii"}, {12, "kopii"}, {22, "kopie"}, {112, "kopii"}, {-3, "kopie"}};
    for (const auto& n : nouns)
        EXPECT_EQ(w->CopyNoun(n.n), n.pl) << n.n;

    // Hovering a node's name shows its hint.
    w->TVOpen()->expandAll();
    const QRect r = w->TVOpen()->visualItemRect(ItemOf(object));
    w->TVOpenMouseMove(r.topLeft() + QPoint(4, r.height() / 2));
    EXPECT_EQ(w->PStatusHint()->text(), QString::fromUtf8("pomiarów: 3/2,  historii: 2/0"));

    // The copies of an input unit become the selection; a processed unit's sibling copies.
    w->SelectNode(input);
    w->MenuSelectData("MenuSelectOut");
    EXPECT_EQ(w->SelectedItems().size(), 2);
    EXPECT_EQ(w->GetCategoryIndex(w->SelectedNode()), 1);
    w->MenuSelectData("MenuSelectSiblings");
    EXPECT_EQ(w->SelectedItems().size(), 2);
    w->SelectNode(w->ChildNode(Group(*w, object, 0, 0), 2));
    QStringList seen;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
    w->MenuSelectData("MenuSelectOut");
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.contains("Nie znaleziono wymaganych Danych"));
}

TEST(ObjectTree, EnglishNounsAndTheSiblingSearchWithoutSiblings)
{
    StoreLanguage(1);
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    TTreeNode* input = AddUnitAt(*w, object, 0, 0, "M 1");
    TTreeNode* copy = AddUnitAt(*w, object, 1, 0, "M 1");
    EXPECT_EQ(w->NodeHint(input), "1 copy in PROCESSED DATA");
    EXPECT_EQ(w->NodeHint(copy), "single copy in PROCESSED DATA");
    for (int n : {0, 1})
        EXPECT_EQ(w->CopyNoun(n), "copy");
    EXPECT_EQ(w->CopyNoun(2), "copies");
    w->SelectNode(copy);
    QStringList seen;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
    w->Command("MenuSelectSiblings")->trigger();
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.contains("Data not found"));
}

TEST(ObjectTree, KeysOfTheTree)
{
    auto w = StartWindow();
    w->resize(800, 500);
    TTreeNode* object = w->NewObject();
    const int start = w->PanelLeft()->width();
    EXPECT_TRUE(w->TVOpenKeyDown(Qt::Key_Right, Qt::ShiftModifier));
    EXPECT_EQ(w->PanelLeft()->width(), start + 1);
    EXPECT_TRUE(w->TVOpenKeyDown(Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier));
    EXPECT_EQ(w->PanelLeft()->width(), std::max(start + 1 - 8, w->LeftPanelMinimumWidth()));
    // While the panel fits itself: consumed, nothing changes, the selection stays.
    w->Settings().AutoSizeDataList = true;
    const int fitted = w->PanelLeft()->width();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::sendEvent(w->TVOpen(), &key);
    EXPECT_EQ(w->PanelLeft()->width(), fitted);
    EXPECT_EQ(w->SelectedNode(), object);
    EXPECT_FALSE(w->TVOpenKeyDown(Qt::Key_Right, Qt::NoModifier));
}

TEST(ObjectTree, DestinationDialog)
{
    StoreLanguage(1);
    auto w = StartWindow();
    TTreeNode* hall = w->NewObject();
    w->TVOpen()->setCurrentItem(nullptr);
    // One object, none selected: a new object is proposed, the list is disabled until
    // the list is chosen, then its first item is selected.
    {
        std::vector<TFormAskDest::TObjectItem> items {{"Hall", hall}};
        TFormAskDest dialog(w.get(), 1, items, -1);
        EXPECT_EQ(dialog.LabelTitle()->text(), "Destination object: ");
        EXPECT_TRUE(dialog.RBNew()->isChecked());
        EXPECT_TRUE(dialog.RBNew()->font().bold());
        EXPECT_FALSE(dialog.ListBox()->isEnabled());
        EXPECT_EQ(dialog.BtnOK()->size(), QSize(97, 28));
        EXPECT_EQ(dialog.BtnCancel()->text(), "Cancel");
        dialog.RBChoice()->click();
        EXPECT_TRUE(dialog.ListBox()->isEnabled());
        EXPECT_EQ(dialog.ListBox()->currentRow(), 0);
        EXPECT_TRUE(dialog.RBChoice()->font().bold());
        EXPECT_FALSE(dialog.RBNew()->font().bold());
        EXPECT_EQ(dialog.ChosenObject(), hall);
    }
    // Through the window: OK with the list, Cancel, and a new object.
    TTreeNode* room = w->NewObject();
    w->SelectNode(w->ChildNode(room, 0));
    bool failed = true;
    {
        DialogDriver drv;
        drv.Inspect([&](QWidget* d) {
               auto* f = dynamic_cast<TFormAskDest*>(d);
               ASSERT_TRUE(f);
               EXPECT_TRUE(f->RBChoice()->isChecked());
               EXPECT_EQ(f->ListBox()->currentItem()->text(), "New object 1");
           })
            .Click("OK");
        EXPECT_EQ(w->AskDestination(&failed, 1), room);
        EXPECT_TRUE(drv.Finished());
        EXPECT_FALSE(failed);
    }
    {
        DialogDriver drv;
        drv.Click("Cancel");
        EXPECT_EQ(w->AskDestination(&failed, 1), nullptr);
        EXPECT_TRUE(drv.Finished());
    }
    DialogDriver drv;
    drv.Click("Create new").Click("OK");
    TTreeNode* made = w->AskDestination(&failed, 1);
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(w->ObjectCount(), 3);
    EXPECT_EQ(w->GetRootNode(w->SelectedNode()), made);
}

TEST(ObjectTree, InsertedUnitsInTheWindow)
{
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    w->SetObjectModified(object, false);
    TInsertDataArgs a;
    a.Mode = 0;
    a.Group = Group(*w, object, 0, 0);
    a.MeterText = "ZEL-20";
    a.Description = "cell 1";
    a.Block = fixture::Meas(0);
    TInsertDataResult r;
    ASSERT_TRUE(w->InsertDataUnit(a, nullptr, &r));
    // Selected, since its object was; the object changed; the views re-read only when
    // the command state runs.
    EXPECT_EQ(w->SelectedNode(), r.Node);
    EXPECT_TRUE(w->IsObjectModified(object));
    EXPECT_EQ(w->NodeData(r.Node)->NewMark(), 255);
    w->UpdateCommands();
    w->ArmNewDataBlink(nullptr);
    EXPECT_TRUE(w->NewDataBlinkArmed());
    // Another object's unit is filed without taking the selection.
    TTreeNode* other = w->NewObject();
    a.Group = Group(*w, object, 0, 0);
    a.Description = "cell 2";
    ASSERT_TRUE(w->InsertDataUnit(a, nullptr, &r));
    EXPECT_EQ(w->SelectedNode(), other);
}

TEST(ObjectTree, LockAndNewDataMarksBeforeTheUnitsName)
{
    auto w = StartWindow();
    w->resize(700, 500);
    TTreeNode* object = w->NewObject();
    TTreeNode* unit = AddUnitAt(*w, object, 1, 0, "M 1");
    w->TVOpen()->expandAll();
    const auto marked = [&] {
        const QRect r = w->TVOpen()->visualItemRect(ItemOf(unit));
        const QImage shot = w->TVOpen()->viewport()->grab().toImage();
        // The mark stands left of the name, where nothing else is drawn.
        const int right = r.left() - w->TVOpen()->indentation() + 5;
        int coloured = 0;
        for (int x = std::max(0, right - 10); x < right; ++x)
            for (int y = r.top(); y < r.bottom(); ++y) {
                const QColor c = shot.pixelColor(x, y);
                coloured += c.saturation() > 80 ? 1 : 0;
            }
        return coloured;
    };
    EXPECT_EQ(marked(), 0);
    w->NodeData(unit)->SetLocked(255);
    EXPECT_GT(marked(), 5);
    w->NodeData(unit)->SetLocked(0);
    w->NodeData(unit)->SetNewMark(255);
    EXPECT_GT(marked(), 5);
    w->NodeData(unit)->SetNewMark(0);

    // Locking and unlocking repaint the padlock's place at once, not only the name.
    struct PaintLog : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } log;
    w->TVOpen()->viewport()->installEventFilter(&log);
    w->SelectNode(unit);
    for (const bool lock : {true, false}) {
        QCoreApplication::processEvents();
        log.painted = QRegion();
        w->MenuLockClick(lock);
        ASSERT_EQ(w->NodeData(unit)->Locked() != 0, lock);
        const QRect r = w->TVOpen()->visualItemRect(ItemOf(unit));
        const QRect mark(r.left() - w->TVOpen()->indentation() - 5, r.top(), 10, r.height());
        EXPECT_TRUE(WaitUntil([&] { return (QRegion(mark) - log.painted).isEmpty(); })) << (lock ? "lock" : "unlock");
    }
}
