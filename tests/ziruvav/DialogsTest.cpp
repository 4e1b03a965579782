// The configuration, presentation options and about dialogs of the main window, help,
// the hint panel and the logo.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QTreeView>

#include "DialogDriver.h"
#include "ZiruvavAbout.h"
#include "ZiruvavConfig.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFolderTree.h"
#include "ZiruvavFixture.h"
#include "ZiruvavOptions.h"

using namespace ziruvav;
using namespace zeltest;

TEST(ConfigDialog, NormalizeFolder)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"/data/x", "/data/x/"}, {"/data/x///", "/data/x/"}, {"", "/"}, {"/", "/"}, {" /a ", "/a/"}};
    for (const auto& c : cases)
        EXPECT_EQ(TFormConfig::NormalizeFolder(c.in), c.out) << c.in;
}

TEST(ConfigDialog, FolderPanelCancelAndOK)
{
    auto w = StartWindow();
    const TViewerSettings before = w->Settings();
    const QString chosen = TestRootDir() + "/chosen";
    QDir().mkpath(chosen);
    {
        // Cancel in the folder panel returns to the main panel; a second Cancel closes
        // the dialog without a change.
        TFormConfig d(w.get(), 1);
        d.BtnDirClick(1);
        EXPECT_EQ(d.FolderRow(), 1);
        EXPECT_TRUE(d.PanelDir()->isVisibleTo(&d));
        EXPECT_FALSE(d.PanelConfig()->isVisibleTo(&d));
        EXPECT_EQ(d.PanelTitle()->text(), "Export directory:");
        EXPECT_EQ(d.EditDir()->text(), before.DirExportFiles);
        d.EditDir()->setText(chosen);
        d.BtnCancelClick();
        EXPECT_EQ(d.FolderRow(), -1);
        EXPECT_TRUE(d.PanelConfig()->isVisibleTo(&d));
        EXPECT_EQ(d.PendingFolder(1), before.DirExportFiles);
        d.BtnCancelClick();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    EXPECT_EQ(w->Settings().DirExportFiles, before.DirExportFiles);
    {
        TFormConfig d(w.get(), 1);
        d.BtnDirClick(0);
        d.EditDir()->setText(chosen + "//");
        d.BtnOKClick();
        EXPECT_EQ(d.PendingFolder(0), chosen + "/");
        EXPECT_TRUE(d.DirLabel(0)->text().endsWith("chosen/")) << d.DirLabel(0)->text().toStdString();
        d.Check("ChBHideMeter")->setChecked(true);
        d.Check("ChBJustDataArea")->setChecked(true);
        d.Check("ChBShowHint")->setChecked(false);
        d.BtnOKClick();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(w->Settings().DirDataFiles, chosen + "/");
    EXPECT_TRUE(w->Settings().HideMeter);
    EXPECT_FALSE(w->Settings().ShowHint);
    // The left panel is fitted and locked at once.
    EXPECT_FALSE(w->SplitterVert()->handle(1)->isEnabled());
}

namespace {

// A folder with `folders` subfolders and as many files beside them, made in the reverse
// order of their names (the tree sorts them again).
void FillFolder(const QString& dir, int folders)
{
    QDir().mkpath(dir);
    for (int i = folders; i-- > 0;) {
        const QString name = dir + QStringLiteral("/f%1").arg(i);
        QDir().mkpath(name);
        QFile(name + ".txt").open(QIODevice::WriteOnly);
    }
}

} // namespace

TEST(ConfigDialog, TheChosenFolderIsShownAtOnceAmongThousands)
{
    // The data folder (134 entries) beside 3000 entries, under folders of thousands more.
    const QString top = TestRootDir() + "/many";
    FillFolder(top, 1500);
    const QString parent = top + "/f700/parent";
    FillFolder(parent, 1500);
    const QString chosen = parent + "/f1400x";   // between "f1400" and "f1401"
    FillFolder(chosen, 67);
    auto w = StartWindow();
    w->Settings().DirDataFiles = chosen + "/";
    w->Settings().DirExportFiles = TestRootDir() + "/";
    TFormConfig d(w.get(), 1);
    d.show();
    QTreeView* tree = d.ShellTreeView();
    TFolderTreeModel* model = d.FolderModel();
    const auto shown = [&] {
        const QModelIndex c = tree->currentIndex();
        const QRect r = tree->visualRect(c);
        return tree->selectionModel()->isSelected(c) && r.isValid() && tree->viewport()->rect().contains(r);
    };
    // The export folder's choice in between scrolls the tree elsewhere.
    for (const int row : {0, 1, 0}) {
        d.DirButton(row)->click();
        // Chosen, selected and in view when the click returns, with every sibling already
        // in its place: nothing that comes later moves it.
        const QModelIndex c = tree->currentIndex();
        EXPECT_EQ(WithDelimiter(model->FilePath(c)), d.PendingFolder(row)) << row;
        EXPECT_TRUE(shown()) << row << ": " << tree->visualRect(c).y() << " in " << tree->viewport()->height();
        if (row == 0) {
            EXPECT_EQ(model->rowCount(c.parent()), 1501);
            EXPECT_EQ(model->rowCount(c.parent().parent().parent()), 1500);
            EXPECT_EQ(model->FilePath(tree->indexAbove(c)), parent + "/f1400");
            EXPECT_EQ(model->FilePath(tree->indexBelow(c)), parent + "/f1401");
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown()) << row;
        EXPECT_EQ(d.EditDir()->text(), d.PendingFolder(row));
        d.BtnCancelClick();
    }
    // Chosen while the dialog is hidden (a hidden tree scrolls nowhere): in view once shown.
    d.hide();
    d.BtnDirClick(0);
    d.show();
    EXPECT_TRUE(WaitUntil(shown, 3000));
}

TEST(ConfigDialog, FolderTreeListsFoldersOnly)
{
    const QString base = TestRootDir() + "/tree";
    for (const char* name : {"B1", "a2", ".hidden", "b", "A10", "a2/inner", "empty"})
        QDir().mkpath(base + "/" + name);
    QFile(base + "/a3.txt").open(QIODevice::WriteOnly);
    QFile::link(base + "/b", base + "/link");
    QFile::link(base + "/missing", base + "/broken");
    // Sorted as in the user's language (the C locale compares plain character codes).
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    TFolderTreeModel model;
    QLocale::setDefault(before);
    const QModelIndex i = model.Index(base + "/");
    ASSERT_TRUE(i.isValid());
    EXPECT_EQ(model.FilePath(i), base);
    EXPECT_EQ(model.Index(base + "//a2/../b"), model.Index(base + "/b"));
    EXPECT_FALSE(model.Index(base + "/a3.txt").isValid());
    EXPECT_FALSE(model.Index(base + "/none").isValid());
    EXPECT_FALSE(model.Index("relative").isValid());
    // Numbers by value, case aside; hidden folders and links to folders are there, files
    // and broken links are not.
    QStringList names;
    for (int r = 0; r < model.rowCount(i); ++r)
        names << model.index(r, 0, i).data().toString();
    names.removeOne(".hidden");
    EXPECT_EQ(names, QStringList({"a2", "A10", "b", "B1", "empty", "link"}));
    EXPECT_EQ(model.rowCount(i), 7);
    // A folder is read when it is expanded, at once; one without folders has no expander.
    QTreeView tree;
    tree.setModel(&model);
    tree.setRootIndex(i);
    tree.show();
    tree.doItemsLayout();
    const QModelIndex a2 = model.Index(base + "/a2"), empty = model.Index(base + "/empty");
    EXPECT_TRUE(model.hasChildren(a2) && model.hasChildren(empty));
    tree.expand(a2);
    tree.expand(empty);
    EXPECT_EQ(model.FilePath(tree.indexBelow(a2)), base + "/a2/inner");
    EXPECT_FALSE(model.hasChildren(empty));
    // Nothing is watched: a new folder shows after Refresh.
    QDir().mkpath(base + "/c");
    EXPECT_EQ(model.rowCount(i), 7);
    model.Refresh();
    const QModelIndex again = model.Index(base);
    model.fetchMore(again);
    EXPECT_EQ(model.rowCount(again), 8);
}

TEST(ConfigDialog, AVanishedFolderFallsBackToTheDocuments)
{
    auto w = StartWindow();
    const QString gone = TestRootDir() + "/soon-gone";
    QDir().mkpath(gone);
    TFormConfig d(w.get(), 1);
    for (int row : {0, 2}) {
        d.BtnDirClick(row);
        d.EditDir()->setText(gone);
        d.BtnOKClick();
    }
    QDir(gone).removeRecursively();
    d.BtnOKClick();
    EXPECT_EQ(w->Settings().DirDataFiles, w->Folders().Doc);
    EXPECT_EQ(w->Settings().DirBackupFiles, w->Folders().Doc + "Backup/");
}

TEST(ConfigDialog, SettingsWrittenWhateverTheAnswer)
{
    auto w = StartWindow();
    plat::RegKey(ViewerSettingsKey(), true).DeleteValue("HideMeter");
    DialogDriver drv;
    drv.Click("Cancel");
    w->BtnConfigClick();
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(plat::RegKey(ViewerSettingsKey()).ValueExists("HideMeter"));
}

TEST(OptionsDialog, CancelKeepsOKTakes)
{
    TViewOptions o;
    {
        DialogDriver drv;
        drv.Toggle("show constant limit value").Click("Cancel");
        TFormOptions(nullptr, 1, o).exec();
        EXPECT_TRUE(drv.Finished());
    }
    EXPECT_TRUE(o.LimitValue);
    {
        DialogDriver drv;
        drv.Toggle("pokaż wartość limitu stałego").Toggle("pytaj o pomijanie klawiszem spacji").Click("OK");
        TFormOptions(nullptr, 0, o).exec();
        EXPECT_TRUE(drv.Finished());
    }
    EXPECT_FALSE(o.LimitValue);
    EXPECT_FALSE(o.CutUseTable);
    EXPECT_FALSE(o.AskSpaceToggle);
    EXPECT_TRUE(o.AddDataName && o.AddMarkParam && o.AddBandValue);
    // A new start turns them all on again.
    auto w = StartWindow();
    EXPECT_TRUE(w->Options.LimitValue && w->Options.CutUseTable && w->Options.AddDataName);
}

TEST(AboutBox, ViewerTexts)
{
    TAboutProgram pl(nullptr, 0, false);
    EXPECT_EQ(pl.windowTitle(), "ZEL Ziruvav... O programie");
    EXPECT_EQ(pl.Wersja()->text(), "wersja 2.63");
    EXPECT_EQ(pl.ProductName()->text(), "ZEL Ziruvav");
    EXPECT_TRUE(pl.Opis()->text().contains("ZEL_Meter.exe"));
    // Polish: the panel is at least one and a half addresses wide.
    EXPECT_GE(pl.Panel()->width(), int(1.5 * pl.Adres()->width()));
    TAboutProgram en(nullptr, 1, true);
    EXPECT_EQ(en.windowTitle(), "ZEL Ziruvav... About");
    EXPECT_EQ(en.Wersja()->text(), "ver. 2.63");
    EXPECT_TRUE(en.Label1()->isVisibleTo(&en));
    EXPECT_FALSE(pl.Label1()->isVisibleTo(&pl));
    en.SetOpenUrlForTest(true);
    const QPoint c = en.LabelWWW()->rect().center();
    QMouseEvent release(QEvent::MouseButtonRelease, c, en.LabelWWW()->mapToGlobal(c), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(en.LabelWWW(), &release);
    EXPECT_EQ(en.LastOpened(), "http://www.tavorix.pl");
}

TEST(MainWindowHelp, MissingHelpFileIsReported)
{
    auto w = StartWindow();
    EXPECT_EQ(w->HelpFileName(), "ZEL_Ziruvav.hlp");
    EXPECT_EQ(w->HelpCopyPath(), w->Folders().Doc + "Help/ZEL_Ziruvav.hlp");
    QStringList seen;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
    w->Command("BtnHelp")->trigger();
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.join('\n').contains("Cannot open the help file:")) << seen.join('|').toStdString();
}

TEST(MainWindowHints, HintPanelAndLogo)
{
    auto w = StartWindow();
    QStatusTipEvent tip("Zoom in");
    QApplication::sendEvent(w.get(), &tip);
    EXPECT_EQ(w->PStatusHint()->text(), "Zoom in");
    QStringList opened;
    w->OpenUrl = [&](const QString& u) { opened << u; };
    QLabel* logo = w->Logo();
    const QPoint in = logo->rect().center(), out(-5, -5);
    const auto mouse = [&](QEvent::Type t, QPoint p) {
        QMouseEvent e(t, p, logo->mapToGlobal(p), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(logo, &e);
    };
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(logo, &enter);
    EXPECT_EQ(w->PStatusHint()->text(), "www.tavorix.pl");
    mouse(QEvent::MouseButtonPress, in);
    mouse(QEvent::MouseButtonRelease, out);   // a press on the logo, a release elsewhere
    EXPECT_TRUE(opened.isEmpty());
    mouse(QEvent::MouseButtonPress, in);
    mouse(QEvent::MouseButtonRelease, in);
    EXPECT_EQ(opened, QStringList {"http://www.tavorix.pl"});
}
