// The picture assignment dialog and the picture viewer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ViewsFixtures.h"
#include "ZiruvavAddPicture.h"
#include "ZiruvavFun.h"
#include "ZiruvavPictures.h"
#include "ZiruvavShowPicture.h"

using namespace ziruvav;
using namespace viewfix;

namespace {

// The order matters, because tests address the pictures by index: 0 is a wide JPEG larger than a
// thumbnail, 1 an icon, 2 a JPEG small enough to fit. The dialog is given a pointer to the list,
// so each test keeps it in a local declared before the dialog and thus destroyed after it.
TDataPictures Three()
{
    return {JpegPicture("/tmp/a.jpg", 200, 100), Picture("/tmp/i.ico", PictureIcon, Ico(16, 16), 16, 16),
            JpegPicture("/tmp/c.jpg", 20, 10)};
}

// Clicks inside (or just outside) the check square of a row.
void ClickRow(TFormAddPicture& f, int row, int x)
{
    const QRect cell = f.SGData()->CellRect(row);
    // The height is fixed at the middle of a 13 pixel square centred in the row, so x alone
    // decides whether the click hits. In a row 50 high the square starts at 18 and the click lands
    // at 24.
    QTest::mouseClick(f.SGData()->viewport(), Qt::LeftButton, {},
                      QPoint(cell.left() + x, cell.top() + (cell.height() - 13) / 2 + 6));
}

} // namespace

TEST(AddPicture, AssignedPicturesCannotBeChosen)
{
    Object o;
    const TDataPictures pics = Three();
    // 7 and -1 name no picture in a list of three; the dialog has to ignore such indexes without
    // failing.
    TFormAddPicture f(nullptr, 0, &pics, {0, 1, 2, 7, -1});
    f.show();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("ZEL Ziruvav  Dodaj zdjęcia"));
    for (int r = 0; r < 3; ++r) {
        EXPECT_TRUE(f.Assigned(r));
        // Space acts on the current row, so the row is set first. Both ways of checking are then
        // tried, and x = 9 is a position that does check an unassigned row.
        f.SGData()->SetRow(r);
        QTest::keyClick(f.SGData(), Qt::Key_Space);
        ClickRow(f, r, 9);
        EXPECT_FALSE(f.Checked(r));
    }
    EXPECT_FALSE(f.BtnApply()->isEnabled());
}

TEST(AddPicture, ChoosingGivesTheNewIndexesAscending)
{
    Object o(1);
    const TDataPictures pics = Three();
    // Picture 1 is taken and 9 doesn't exist, which leaves 0 and 2 to choose from.
    TFormAddPicture f(nullptr, 1, &pics, {1, 9});
    f.show();
    EXPECT_EQ(f.BtnApply()->text(), QStringLiteral("Apply"));
    EXPECT_EQ(f.BtnAbort()->text(), QStringLiteral("Abort"));
    EXPECT_FALSE(f.Assigned(0));
    // Checking and unchecking the same picture leaves OK disabled again.
    f.SGData()->setFocus();
    // Row 0 is current when the dialog opens, so no row has to be set before the key. The button
    // follows what is checked at the moment, not whether something was ever toggled.
    QTest::keyClick(f.SGData(), Qt::Key_Space);
    EXPECT_TRUE(f.Checked(0));
    EXPECT_TRUE(f.BtnApply()->isEnabled());
    QTest::keyClick(f.SGData(), Qt::Key_Space);
    EXPECT_FALSE(f.BtnApply()->isEnabled());
    // A click strictly inside the box checks; beside it only selects the row.
    ClickRow(f, 2, 30);
    EXPECT_EQ(f.SGData()->Row(), 2);
    EXPECT_FALSE(f.Checked(2));
    ClickRow(f, 2, 9);
    EXPECT_TRUE(f.Checked(2));
    ClickRow(f, 0, 3);  // on the box's left edge: outside
    EXPECT_FALSE(f.Checked(0));
    // One pixel right of the edge is the first position that counts.
    ClickRow(f, 0, 4);
    EXPECT_TRUE(f.Checked(0));
    f.BtnApply()->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // Picture 2 was checked before picture 0, yet the result is in list order, not in the order of
    // clicks.
    EXPECT_EQ(f.NewIndexes, (TPictureIndexes{0, 2}));
}

TEST(AddPicture, ThumbnailsNeverEnlargedIconsAtTheirSize)
{
    Object o;
    TDataPictures pics = Three();
    // An icon larger than the 48 pixel box, to tell "icons keep their size" apart from "small
    // pictures are not enlarged".
    pics.push_back(Picture("/tmp/big.ico", PictureIcon, Ico(64, 64), 64, 64));
    TFormAddPicture f(nullptr, 0, &pics, {});
    // The width decides: 48 / 200 = 0.24, and 100 * 0.24 = 24.
    EXPECT_EQ(f.LoadPicture(0, 48, 48).size(), QSize(48, 24));
    EXPECT_EQ(f.LoadPicture(1, 48, 48).size(), QSize(16, 16));
    EXPECT_EQ(f.LoadPicture(2, 48, 48).size(), QSize(20, 10));
    EXPECT_EQ(f.LoadPicture(3, 48, 48).size(), QSize(64, 64));
    // There are four pictures, so 4 is the first index past the end. An index outside the list
    // gives a null image on either side.
    EXPECT_TRUE(f.LoadPicture(4, 48, 48).isNull());
    EXPECT_TRUE(f.LoadPicture(-1, 48, 48).isNull());
}

TEST(AddPicture, ObjectWithoutPicturesClosesAtOnce)
{
    Object o;
    const TDataPictures none;
    TFormAddPicture f(nullptr, 0, &none, {});
    // exec() runs an event loop, so this timer can end a dialog that fails to close by itself. It
    // ends it as accepted, which the check for Rejected then reports.
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(30000);   // a hang ends here, as accepted
    QObject::connect(&guard, &QTimer::timeout, &f, &QDialog::accept);
    EXPECT_EQ(f.exec(), QDialog::Rejected);
    // The timer still running proves that the dialog closed on its own.
    EXPECT_TRUE(guard.isActive());
}

TEST(AddPicture, Picture)
{
    Object o;
    const TDataPictures pics = Three();
    TFormAddPicture f(nullptr, 0, &pics, {1});
    f.show();
    f.SGData()->setFocus();
    // Picture 1 is assigned and picture 0 is checked here, so the three rows show the three
    // states: checked, assigned and free.
    QTest::keyClick(f.SGData(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(zeltest::MatchGolden(&f, Golden("add_picture.png")), QString());
}

TEST(ShowPicture, WithoutAPictureOnlyCloseWorks)
{
    Object o;
    // A null picture is allowed; the viewer opens with an empty area and SetPicture can supply one
    // later.
    TFormShowPicture v(nullptr, 1, nullptr);
    v.show();
    QApplication::processEvents();
    EXPECT_EQ(v.windowTitle(), QStringLiteral("ZEL Ziruvav  PICTURES"));
    EXPECT_EQ(v.BtnClose()->text(), QStringLiteral("Close"));
    for (QPushButton* b : {v.BtnPrev(), v.BtnNext(), v.BtnClp(), v.BtnPrint(), v.BtnSave()})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(v.BtnClose()->isEnabled());
    EXPECT_FALSE(v.Image()->isVisible());
    // Navigation only with handlers; Next takes Prev's place when Prev is hidden.
    EXPECT_FALSE(v.BtnPrev()->isVisible());
    EXPECT_FALSE(v.BtnNext()->isVisible());
    // An empty handler is enough: its presence shows the button, and the layout changes at once,
    // without events being processed.
    v.SetOnNext([] {});
    EXPECT_TRUE(v.BtnNext()->isVisible());
    EXPECT_EQ(v.BtnNext()->x(), v.BtnPrev()->x());
    v.SetOnPrev([] {});
    // With Prev visible again, Next moves right by its width and the two stand edge to edge.
    EXPECT_EQ(v.BtnNext()->x(), v.BtnPrev()->x() + v.BtnPrev()->width());
    EXPECT_EQ(TFormShowPicture::OpenViewer(), &v);
}

TEST(ShowPicture, PictureFitsTheAreaKeepingItsProportions)
{
    Object o;
    const TDataPicture small = JpegPicture("/tmp/s.jpg", 40, 30);
    const TDataPicture large = JpegPicture("/tmp/l.jpg", 1600, 400);
    TFormShowPicture v(nullptr, 0, &small);
    v.resize(600, 500);
    v.show();
    QApplication::processEvents();
    // The picture area is the client panel less 4 pixels on each side. It is read after the events
    // have run, when the panel has its final size.
    const QRect area = v.PanelClient()->rect().adjusted(4, 4, -4, -4);
    EXPECT_TRUE(v.Image()->isVisible());
    EXPECT_EQ(v.Image()->size(), QSize(40, 30));
    // Smaller than the area, the picture keeps its size and is centred; the halves are integer
    // divisions, so an odd pixel goes to the right or bottom.
    EXPECT_EQ(v.Image()->pos(), QPoint(area.left() + (area.width() - 40) / 2, area.top() + (area.height() - 30) / 2));
    v.SetPicture(&large);
    EXPECT_EQ(v.Image()->width(), area.width());
    // The width limits this picture, and the height follows from it, rounded with halves to even:
    // an area 586 wide gives 146.5, drawn as 146.
    EXPECT_EQ(v.Image()->height(), int(std::nearbyint(400.0 * area.width() / 1600)));
    EXPECT_EQ(v.Image()->y(), area.top() + (area.height() - v.Image()->height()) / 2);
    EXPECT_TRUE(v.BtnSave()->isEnabled());
    // The viewer keeps its own copy of the record.
    EXPECT_NE(v.Picture(), &large);
    EXPECT_EQ(v.Picture()->Bytes, large.Bytes);
}

TEST(ShowPicture, SavingWritesTheUnchangedBytes)
{
    Object o;
    const QString folder = TestRootDir() + "/photos";
    // The folder must exist, because the save question starts in the picture's own folder only
    // when it is there.
    QDir().mkpath(folder);
    const TDataPicture p = JpegPicture(folder + "/Hala.jpg", 64, 48);
    QString askedFolder, askedName;
    const QString target = TestRootDir() + "/saved/kopia.jpg";
    QDir().mkpath(TestRootDir() + "/saved");
    // SaveFileQuestion() returns a reference to a shared handler. auto makes a copy of it, so the
    // old handler survives the replacement and can be put back at the end.
    auto keep = TFormShowPicture::SaveFileQuestion();
    TFormShowPicture::SaveFileQuestion() = [&](QWidget*, const QString& f, const QString& name, const QString& filter) {
        askedFolder = f;
        askedName = name;
        EXPECT_TRUE(filter.endsWith(QStringLiteral("|Wszystkie pliki (*.*)|*.*")));
        // Stands for the user's answer, so no dialog opens and the click runs through to the
        // written file.
        return target;
    };
    TFormShowPicture v(nullptr, 0, &p);
    v.BtnSave()->click();
    EXPECT_EQ(askedFolder, folder);
    EXPECT_EQ(askedName, QStringLiteral("Hala.jpg"));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The stored bytes are written as they are; encoding the decoded image again would change a
    // JPEG.
    EXPECT_EQ(f.readAll(), p.Bytes);
    // The folder remembered is that of the chosen target, not the one the picture came from.
    EXPECT_EQ(TFormShowPicture::LastSaveFolder(), TestRootDir() + "/saved");
    // A picture from a folder that is gone starts in the folder last saved to.
    const TDataPicture gone = JpegPicture("/nowhere/x.jpg", 8, 8);
    v.SetPicture(&gone);
    v.BtnSave()->click();
    EXPECT_EQ(askedFolder, TestRootDir() + "/saved");
    // With no remembered folder either, the last choice is the shell's root. The full order is the
    // picture's folder, the last save folder, then the root.
    TFormShowPicture::LastSaveFolder().clear();
    v.BtnSave()->click();
    EXPECT_EQ(askedFolder, ShellRootPath());
    // The handler outlives this test, while the replacement refers to local variables of it.
    TFormShowPicture::SaveFileQuestion() = keep;
}

TEST(ShowPicture, Picture)
{
    Object o;
    const TDataPicture p = JpegPicture("/tmp/a.jpg", 300, 200);
    TFormShowPicture v(nullptr, 0, &p);
    v.SetOnPrev([] {});
    v.SetOnNext([] {});
    // The smallest allowed size is the tightest layout for the buttons, and the 300 x 200 picture
    // has to share it with them.
    v.resize(v.MinimumClientSize());
    v.show();
    QApplication::processEvents();
    EXPECT_EQ(zeltest::MatchGolden(&v, Golden("show_picture.png")), QString());
}
