// The comment view: its text for objects and data units, the read-only prefix, locked
// units, and the picture strip with its keys, mouse, check boxes, adding, assigning,
// showing and deleting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "DialogDriver.h"
#include "SimpleCheckBox.h"
#include "ViewsFixtures.h"
#include "ZiruvavAddPicture.h"
#include "ZiruvavFrameComment.h"
#include "ZiruvavFun.h"
#include "ZiruvavPictures.h"
#include "ZiruvavShowPicture.h"

using namespace ziruvav;
using namespace viewfix;

namespace {

// Drives the comment view with keys, mouse and button clicks, then checks both what it shows and
// what reached the model. A test fills the objects and data units first and then calls Refresh,
// because the frame shows the selected tree node. Edits go the other way, from the memo straight
// into the object's comment or the unit's note, so tests read the model back beside the text.
// Model texts break lines with CR LF while the memo uses a bare LF, hence the differing literals.
// Dialogs that need an answer get a DialogDriver, prepared before the click that opens them.
struct View : Object {
    TFrameComment* frame;
    explicit View(int language = 0, QSize size = QSize(700, 360)) : Object(language)
    {
        // Created without a Qt parent, so the destructor has to delete it.
        frame = new TFrameComment(nullptr, language);
        // Changes to the picture list reach the strip through this callback. It captures this, so
        // a View must stay at the address where it was built.
        viewer.PicturesChanged = [this](bool full) { frame->RefreshPictures(full); };
        frame->resize(size);
        frame->show();
    }
    ~View()
    {
        // The picture viewer is found through a static call and is not held by the View, so one
        // left open would still be there for the next test. It goes before the frame whose
        // pictures it follows.
        if (TFormShowPicture* v = TFrameComment::OpenPictureViewer())
            delete v;
        delete frame;
    }
    void Refresh(TTreeNode* n)
    {
        // Selection comes first, since RefreshView takes no node and shows whatever is selected. A
        // null node is allowed and stands for no selection. Handling the pending events lets
        // layout and visibility settle before a test looks at them.
        Select(n);
        frame->RefreshView();
        QApplication::processEvents();
    }
    QString Text() const { return frame->Memo()->toPlainText(); }
    void Caret(int pos)
    {
        // textCursor() returns a copy, so the move takes effect only through setTextCursor.
        // setPosition moves the anchor too, which drops any selection left by an earlier step.
        QTextCursor c = frame->Memo()->textCursor();
        c.setPosition(pos);
        frame->Memo()->setTextCursor(c);
    }
    // With nothing selected this is the caret position, so tests prove a plain caret at p by
    // SelStart() == p together with SelLength() == 0.
    int SelStart() const { return frame->Memo()->textCursor().selectionStart(); }
    int SelLength() const
    {
        const QTextCursor c = frame->Memo()->textCursor();
        return c.selectionEnd() - c.selectionStart();
    }
    void Pictures(int n, int w = 200, int h = 100)
    {
        // The pictures go straight into the object's list, so call this before Refresh. The index
        // in each name (p0, p1, ...) lets a test tell which picture the viewer window shows.
        for (int i = 0; i < n; ++i)
            viewer.Pictures(node).push_back(JpegPicture(QStringLiteral("/tmp/p%1.jpg").arg(i), w, h));
    }
};

// The line the view puts between a unit's data comment and its note. Its 50 characters are part of
// the expected prefix lengths below.
const QString kDashes(50, QLatin1Char('-'));

} // namespace

TEST(FrameComment, TitleAndTextOfEachNode)
{
    for (int lang : {0, 1}) {
        View v(lang);
        v.viewer.SetObjectComment(v.node, QStringLiteral("Hala\r\nnr 3"));
        TTreeNode* n = v.AddHistory(0);
        v.Unit(n)->SetDataComment(QStringLiteral("Z miernika"));
        v.Unit(n)->SetNote(QStringLiteral("Moja\r\nnotatka"));
        // A group node shows the comment of the object it belongs to, but without the picture
        // strip.
        v.Refresh(v.viewer.GroupNode(v.node, 0, 1));
        EXPECT_EQ(v.frame->LabelTop()->text(),
                  lang ? QStringLiteral("Main comment") : QStringLiteral("Komentarz główny (globalny)"));
        EXPECT_EQ(v.Text(), QStringLiteral("Hala\nnr 3"));
        EXPECT_EQ(v.frame->PrefixLength(), 0);
        EXPECT_FALSE(v.frame->PanelPictures()->isVisible()); // pictures only for objects and units
        v.Refresh(n);
        EXPECT_EQ(v.frame->LabelTop()->text(),
                  lang ? QStringLiteral("Data comment") : QStringLiteral("Komentarz danych (indywidualny)"));
        EXPECT_EQ(v.Text(), QStringLiteral("Z miernika\n") + kDashes + QStringLiteral("\nMoja\nnotatka"));
        // The read-only part is the 10 characters of the data comment, a line break, 50 dashes and
        // another line break: 62 in all. The note starts at position 62.
        EXPECT_EQ(v.frame->PrefixLength(), 10 + 1 + 50 + 1);
        EXPECT_TRUE(v.frame->PanelPictures()->isVisible());
        v.Refresh(nullptr);
        EXPECT_FALSE(v.frame->Memo()->isVisible());
        EXPECT_TRUE(v.frame->LabelShowing()->isVisible());
    }
}

TEST(FrameComment, PrefixOfACommentEndingWithALineBreak)
{
    View v;
    TTreeNode* n = v.AddHistory(0);
    v.Unit(n)->SetDataComment(QStringLiteral("Z miernika\r\n"));
    v.Unit(n)->SetNote(QStringLiteral("Notatka"));
    v.Refresh(n);
    EXPECT_EQ(v.Text(), QStringLiteral("Z miernika\n") + kDashes + QStringLiteral("\nNotatka"));
    // The comment brings its own line break, so none is added before the dashes. CR LF counts as
    // one character in the memo: 10 + 1, then 50 dashes and a break, again 62.
    EXPECT_EQ(v.frame->PrefixLength(), 11 + 50 + 1);
}

TEST(FrameComment, CaretCannotEnterThePrefix)
{
    View v;
    TTreeNode* n = v.AddHistory(0);
    v.Unit(n)->SetDataComment(QStringLiteral("Z miernika"));
    v.Unit(n)->SetNote(QStringLiteral("N"));
    v.Refresh(n);
    // 62 here, as the data comment has 10 characters: positions 0 to 61 are refused, and the first
    // editable position is 62. The steps below build on each other, each starting from the caret
    // or selection the previous one left.
    const int p = v.frame->PrefixLength();
    const QString before = v.Text();
    TCommentMemo* m = v.frame->Memo();
    m->setFocus();

    // Typing inside the prefix selects the prefix and changes nothing.
    v.Caret(3);
    QTest::keyClick(m, Qt::Key_X);
    EXPECT_EQ(v.Text(), before);
    EXPECT_EQ(v.SelStart(), 0);
    EXPECT_EQ(v.SelLength(), p);
    // Escape with the prefix selected puts the caret at the note's start.
    QTest::keyClick(m, Qt::Key_Escape);
    EXPECT_EQ(v.SelStart(), p);
    EXPECT_EQ(v.SelLength(), 0);
    // Enter at the end of the dashes only moves into the note.
    v.Caret(p - 1);
    // Position p - 1 = 61 lies behind the last dash and before the break that closes the prefix. A
    // new line here would push the note away from the dashes, so the key only moves the caret on
    // to 62.
    QTest::keyClick(m, Qt::Key_Return);
    EXPECT_EQ(v.Text(), before);
    EXPECT_EQ(v.SelStart(), p);
    // Backspace at the note's first position selects the prefix.
    QTest::keyClick(m, Qt::Key_Backspace);
    // The caret stood at 62, where an ordinary Backspace would eat the prefix's closing break and
    // join the note to the dashes.
    EXPECT_EQ(v.Text(), before);
    EXPECT_EQ(v.SelLength(), p);
    // Delete of the prefix's last line break, and a paste into it, are refused.
    v.Caret(p - 1);
    QTest::keyClick(m, Qt::Key_Delete);
    v.Caret(5);
    QApplication::clipboard()->setText(QStringLiteral("wklejone"));
    m->paste();
    EXPECT_EQ(v.Text(), before);
    // The model is checked as well as the memo: a refused edit must not get into the stored note
    // either.
    EXPECT_EQ(v.Unit(n)->Note(), QStringLiteral("N"));

    // In the note everything goes, and the note is stored at once.
    v.Caret(p + 1);
    // p + 1 is behind the note's only letter, so the typing turns "N" into "Nota". Enter then adds
    // a break that is stored as CR LF, and "2" follows it.
    QTest::keyClicks(m, QStringLiteral("ota"));
    QTest::keyClick(m, Qt::Key_Return);
    QTest::keyClicks(m, QStringLiteral("2"));
    EXPECT_EQ(v.Unit(n)->Note(), QStringLiteral("Nota\r\n2"));
    // Only the text behind the prefix goes into the note; the data comment and the dashes must not
    // be written back with it.
    EXPECT_EQ(v.Unit(n)->DataComment(), QStringLiteral("Z miernika"));
    EXPECT_TRUE(v.viewer.IsObjectModified(v.node));
    EXPECT_TRUE(v.Text().startsWith(QStringLiteral("Z miernika\n") + kDashes));
}

TEST(FrameComment, NoteAloneIsFullyEditable)
{
    View v;
    TTreeNode* n = v.AddHistory(0);
    v.Unit(n)->SetNote(QStringLiteral("\r\nDruga linia"));
    v.Refresh(n);
    // Without a data comment there are no dashes and no prefix, so position 0 belongs to the note.
    // The note's leading line break has to survive both the display and the edit.
    EXPECT_EQ(v.frame->PrefixLength(), 0);
    EXPECT_EQ(v.Text(), QStringLiteral("\nDruga linia"));
    v.frame->Memo()->setFocus();
    v.Caret(0);
    QTest::keyClicks(v.frame->Memo(), QStringLiteral("A"));
    EXPECT_EQ(v.Unit(n)->Note(), QStringLiteral("A\r\nDruga linia"));
}

TEST(FrameComment, LockedUnitRefusesEditsWithTheLockWarning)
{
    fixture::Boxes boxes;
    View v(1);
    TTreeNode* n = v.AddHistory(0);
    v.Unit(n)->SetNote(QStringLiteral("Stała"));
    v.Unit(n)->SetLocked(255);
    v.Unit(n)->SetUserName(QStringLiteral("Pomiar A"));
    v.Refresh(n);
    TCommentMemo* m = v.frame->Memo();
    m->setFocus();
    // Inside the five letters of the note, so that Delete has a character it could remove and the
    // refusal really is tested.
    v.Caret(2);
    QTest::keyClick(m, Qt::Key_Z);
    QTest::keyClick(m, Qt::Key_Delete);
    QApplication::clipboard()->setText(QStringLiteral("x"));
    m->paste();
    // Three attempts, three warnings: the letter, Delete and the paste each bring one. The wait
    // allows for boxes that appear only after the call that caused them has returned.
    ASSERT_TRUE(WaitUntil([&] { return boxes.shown.size() == 3; }));
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("WARNING\r\nData object: 'Pomiar A' is locked.\r\nUnlock and try again."));
    EXPECT_EQ(v.Text(), QStringLiteral("Stała"));
    EXPECT_EQ(v.Unit(n)->Note(), QStringLiteral("Stała"));
    // A refused edit must not mark the object as modified.
    EXPECT_FALSE(v.viewer.IsObjectModified(v.node));
    // Moving the caret is no edit.
    QTest::keyClick(m, Qt::Key_Right);
    QApplication::processEvents();
    EXPECT_EQ(boxes.shown.size(), 3u);
}

TEST(FrameComment, EditOfTheMainCommentGoesToTheObject)
{
    View v;
    v.Refresh(v.node);
    v.frame->Memo()->setFocus();
    QTest::keyClicks(v.frame->Memo(), QStringLiteral("ab"));
    QTest::keyClick(v.frame->Memo(), Qt::Key_Return);
    QTest::keyClicks(v.frame->Memo(), QStringLiteral("c"));
    EXPECT_EQ(v.viewer.GetObjectComment(v.node), QStringLiteral("ab\r\nc"));
    EXPECT_TRUE(v.viewer.IsObjectModified(v.node));
    // A refresh alone changes nothing.
    v.viewer.SetObjectModified(v.node, false);
    // The flag was cleared just before, so it would come back here if filling the memo by program
    // counted as an edit by the user.
    v.Refresh(v.node);
    EXPECT_FALSE(v.viewer.IsObjectModified(v.node));
}

TEST(FrameComment, WordWrapFollowsTheSettingAndTheBox)
{
    View v;
    v.viewer.Options.WordWrapComment = false;
    // The setting is read when a frame is built: this second frame starts without wrapping, while
    // the one made earlier in the View keeps its own state.
    TFrameComment f(nullptr, 0);
    EXPECT_FALSE(f.WordWrap());
    EXPECT_FALSE(f.ChBWordWrap()->isChecked());
    EXPECT_TRUE(v.frame->WordWrap());
    v.frame->ChBWordWrap()->click();
    EXPECT_FALSE(v.frame->WordWrap());
    // Without wrapping, lines can run past the memo's edge, so its horizontal scroll bar is shown
    // permanently.
    EXPECT_EQ(v.frame->Memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST(FrameComment, ThumbnailsAreFittedAndCentredInTheirSlots)
{
    View v;
    auto& pics = v.viewer.Pictures(v.node);
    pics.push_back(JpegPicture("/tmp/wide.jpg", 200, 100));
    pics.push_back(Picture("/tmp/i.ico", PictureIcon, Ico(16, 16), 16, 16));
    TDataPicture cut = JpegPicture("/tmp/cut.jpg", 60, 60);
    // Half of the bytes are dropped while the record keeps its 60 x 60 size, so the view has a
    // size to draw at but no complete picture.
    cut.Bytes.truncate(cut.Bytes.size() / 2);
    pics.push_back(cut);
    pics.push_back(Picture("/tmp/m.emf", PictureMetafile, Emf(2540, 2540), 96, 96));
    pics.push_back(Picture("/tmp/none.jpg", PictureJpeg, QByteArray(), 10, 10));
    // A 2 x 2 icon whose record states 46341 x 46341: drawn at the icon's own size.
    pics.push_back(Picture("/tmp/tiny.ico", PictureIcon, Ico(2, 2), 46341, 46341));
    v.Refresh(v.node);
    ASSERT_EQ(v.frame->SlotCount(), 6);
    // Slots are 98 pixels apart and start 2 pixels in, so slot 1 begins at 100. Each is 96 x 96,
    // which leaves a 2 pixel gap between neighbours.
    EXPECT_EQ(v.frame->Thumbnail(1)->geometry(), QRect(98 + 2, 2, 96, 96));
    // 200 x 100 is scaled down to the slot's width, giving 96 x 48, and is centred with (96 - 48)
    // / 2 = 24 pixels above it.
    EXPECT_EQ(v.frame->ThumbnailImage(0)->geometry(), QRect(0, 24, 96, 48));
    // Small pictures are not enlarged: 16 x 16 keeps its size at (96 - 16) / 2 = 40 from both
    // edges.
    EXPECT_EQ(v.frame->ThumbnailImage(1)->geometry(), QRect(40, 40, 16, 16));
    // The placeholder is drawn at the recorded 60 x 60, below the slot's size. QImage's == also
    // compares formats, so the expected image is first converted to the format the pixmap gives
    // back.
    EXPECT_EQ(v.frame->ThumbnailImage(2)->pixmap().toImage(),
              PicturePlaceholder(TPictureLook::Damaged, QSize(60, 60), false, 0).convertToFormat(
                  v.frame->ThumbnailImage(2)->pixmap().toImage().format()));
    EXPECT_EQ(v.frame->ThumbnailImage(3)->geometry(), QRect(0, 0, 96, 96));
    // A record without bytes leaves an empty slot.
    EXPECT_EQ(v.frame->ThumbnailImage(4)->geometry(), QRect(0, 0, 96, 96));
    // Centred by the icon's own size: (96 - 2) / 2 = 47. The recorded size is no use here, and
    // 46341 squared is 2147488281, already more than a signed 32-bit int can hold.
    EXPECT_EQ(v.frame->ThumbnailImage(5)->geometry(), QRect(47, 47, 2, 2));
    EXPECT_EQ(v.frame->ThumbnailImage(5)->pixmap().size(), QSize(2, 2));
    EXPECT_TRUE(v.frame->SelectAll()->isEnabled());
}

TEST(FrameComment, StripKeysMoveTheCurrentPicture)
{
    View v(0, QSize(600, 360));
    v.Pictures(10);
    v.viewer.SetCurrentPicture(v.node, 0);
    v.Refresh(v.node);
    TPictureStrip* s = v.frame->ScrollBox();
    // Whole thumbnails that fit beside the 2 pixel margin; a strip 600 wide would give 598 / 98 =
    // 6. It is taken from the real strip, because the style decides how much of the frame's width
    // is left.
    const int perPage = (s->width() - 2) / 98;
    // With one thumbnail per page, Page Down could not be told from Right.
    ASSERT_GE(perPage, 2);
    struct Step {
        int key;
        int current;
    };
    // The steps run in order, each from where the last one ended. Movement is clamped at both ends
    // and does not wrap: Left and Up on picture 0 stay there.
    const Step steps[] = {
        {Qt::Key_Right, 1},
        {Qt::Key_Left, 0},
        {Qt::Key_Left, 0},
        {Qt::Key_PageDown, perPage},
        {Qt::Key_End, 9},
        {Qt::Key_Right, 9},       // Right on the last stays
        {Qt::Key_PageUp, 9 - perPage},
        {Qt::Key_Home, 0},
        {Qt::Key_Up, 0},
    };
    s->setFocus();
    for (const Step& st : steps) {
        QTest::keyClick(s, Qt::Key(st.key));
        EXPECT_EQ(v.frame->CurrentPicture(), st.current) << st.key;
        EXPECT_EQ(v.viewer.GetCurrentPicture(v.node), st.current);
        // The current thumbnail is in view.
        EXPECT_GE(st.current * 98, s->ScrollPos());
        // The thumbnail's right edge must not pass the visible part. Picture 9, for example,
        // covers 882 to 980, so the strip has to have scrolled until 980 is inside.
        EXPECT_LE(st.current * 98 + 98, s->ScrollPos() + s->viewport()->width());
    }
    // Page Down on the last page lands on the last thumbnail.
    QTest::keyClick(s, Qt::Key_End);
    QTest::keyClick(s, Qt::Key_Left);
    // End and Left leave picture 8 current. A page further would be 8 + perPage, at least 10, so
    // the move is cut to the last index, 9.
    QTest::keyClick(s, Qt::Key_PageDown);
    EXPECT_EQ(v.frame->CurrentPicture(), 9);
    EXPECT_EQ(s->ScrollPos(), s->MaxScroll());
    // Space ticks the current thumbnail.
    QTest::keyClick(s, Qt::Key_Space);
    EXPECT_TRUE(v.frame->ThumbnailCheck(9)->Checked());
    EXPECT_TRUE(v.frame->BtnDelete()->isEnabled());
}

TEST(FrameComment, ClickMakesCurrentAndDoubleClickShowsThatPicture)
{
    View v(1);
    v.Pictures(4);
    v.Refresh(v.node);
    // No current picture was set, so the index is -1 and there is nothing for the Show button to
    // open.
    EXPECT_EQ(v.frame->CurrentPicture(), -1);
    EXPECT_FALSE(v.frame->BtnShow()->isEnabled());
    QWidget* image = v.frame->ThumbnailImage(2);
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(v.frame->CurrentPicture(), 2);
    EXPECT_TRUE(v.frame->BtnShow()->isEnabled());
    // Users' double clicks begin with a single click. It makes picture 1 current in place of 2,
    // and the viewer must open with the one under the mouse. The click lands on the slot, the
    // earlier one on the image inside it; both count.
    QTest::mouseClick(v.frame->Thumbnail(1), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseDClick(v.frame->Thumbnail(1), Qt::LeftButton, {}, QPoint(10, 10));
    TFormShowPicture* viewer = TFrameComment::OpenPictureViewer();
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer->Picture());
    EXPECT_EQ(viewer->Picture()->Name, QStringLiteral("/tmp/p1.jpg"));
    // The viewer follows the current picture and steps through them.
    QTest::keyClick(v.frame->ScrollBox(), Qt::Key_Right);
    EXPECT_EQ(viewer->Picture()->Name, QStringLiteral("/tmp/p2.jpg"));
    viewer->BtnNext()->click();
    viewer->BtnNext()->click();
    // From picture 2, Next goes to 3 and then wraps to 0, and Prev from 0 goes back to 3. The
    // viewer's buttons wrap around, unlike the strip's keys.
    EXPECT_EQ(v.frame->CurrentPicture(), 0);
    EXPECT_EQ(viewer->Picture()->Name, QStringLiteral("/tmp/p0.jpg"));
    viewer->BtnPrev()->click();
    EXPECT_EQ(viewer->Picture()->Name, QStringLiteral("/tmp/p3.jpg"));
    // Showing again brings the one viewer forward.
    v.frame->BtnShow()->click();
    EXPECT_EQ(TFrameComment::OpenPictureViewer(), viewer);
    // Selecting a unit without pictures empties it, and it stays open.
    v.Refresh(v.AddHistory(0));
    EXPECT_EQ(TFrameComment::OpenPictureViewer(), viewer);
    EXPECT_EQ(viewer->Picture(), nullptr);
    viewer->close();
    QApplication::processEvents();
    // processEvents() does not carry out deleteLater() requests made at this level, so the
    // deferred deletion is sent by hand. Only then is the viewer gone and the static pointer null
    // again.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TFrameComment::OpenPictureViewer(), nullptr);
}

TEST(FrameComment, CheckBoxesAndSelectAll)
{
    View v;
    v.Pictures(3);
    v.Refresh(v.node);
    TSimpleCheckBox* all = v.frame->SelectAll();
    EXPECT_FALSE(v.frame->BtnDelete()->isEnabled());
    v.frame->ThumbnailCheck(1)->SetChecked(true);
    EXPECT_TRUE(all->Checked());
    // Some but not all thumbnails ticked shows as checked and grayed; all ticked, further down, as
    // checked without the gray.
    EXPECT_TRUE(all->Grayed());
    EXPECT_TRUE(v.frame->BtnDelete()->isEnabled());
    v.frame->ThumbnailCheck(1)->SetChecked(false);
    EXPECT_FALSE(all->Checked());
    EXPECT_FALSE(v.frame->BtnDelete()->isEnabled());
    all->SetChecked(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(v.frame->ThumbnailCheck(i)->Checked());
    EXPECT_FALSE(all->Grayed());
    EXPECT_TRUE(v.frame->BtnDelete()->isEnabled());
    // A full rebuild clears every mark; adding a picture keeps them.
    v.frame->RefreshPictures(false);
    EXPECT_TRUE(v.frame->ThumbnailCheck(0)->Checked());
    v.frame->RefreshPictures(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(v.frame->ThumbnailCheck(i)->Checked());
}

TEST(FrameComment, AddingFilesToAnObject)
{
    View v(1);
    auto write = [](const QString& name, const QByteArray& bytes) {
        const QString path = TestRootDir() + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    };
    const QString jpg = write("a.jpg", Jpeg(40, 30));
    const QString txt = write("b.txt", "text");
    const QString bmp = write("c.bmp", Bmp(20, 10));
    QString askedFolder;
    QStringList answer = {jpg, txt, bmp};
    // OpenFilesQuestion() gives a reference to a function shared by all frames, so the original is
    // copied here and put back at the end. Left in place, the replacement would refer to local
    // variables that no longer exist.
    auto keep = TFrameComment::OpenFilesQuestion();
    TFrameComment::OpenFilesQuestion() = [&](QWidget*, const QString& folder, const QString& filter) {
        askedFolder = folder;
        EXPECT_TRUE(filter.startsWith(QStringLiteral("Picture files (*.jpg;")));
        return answer;
    };
    v.Refresh(v.node);
    EXPECT_EQ(v.frame->BtnAdd()->text(), QStringLiteral("Open"));
    {
        // The text file is skipped, and said so once the others are in.
        DialogDriver drv;
        QStringList texts;
        size_t added = 0;
        // The driver is set up before the click, because click() returns only when the message box
        // is closed. Counting the pictures while the box is open shows that the message comes
        // after the readable files were added.
        drv.Inspect([&](QWidget* d) {
               texts = DialogDriver::Texts(d);
               added = v.viewer.Pictures(v.node).size();
           })
            .Click(QStringLiteral("OK"));
        v.frame->BtnAdd()->click();
        EXPECT_TRUE(drv.Finished());
        EXPECT_TRUE(texts.join(' ').contains(QStringLiteral("The picture in this file cannot be read:")))
            << texts.join(' ').toStdString();
        EXPECT_TRUE(texts.join(' ').contains(QStringLiteral("b.txt")));
        EXPECT_EQ(added, 2u);
    }
    EXPECT_EQ(askedFolder, ShellRootPath());
    ASSERT_EQ(v.viewer.Pictures(v.node).size(), 2u);
    // The skipped text file leaves no gap: the bitmap, third in the answer, is picture 1. The last
    // picture added also becomes the current one.
    EXPECT_EQ(v.viewer.Pictures(v.node)[1].Kind, PictureBitmap);
    EXPECT_EQ(v.frame->SlotCount(), 2);
    EXPECT_EQ(v.frame->CurrentPicture(), 1);
    EXPECT_TRUE(v.viewer.IsObjectModified(v.node));

    // The same file again: asked first; No adds nothing. The folder is remembered.
    answer = {jpg};
    {
        DialogDriver drv;
        QStringList texts;
        // The button is found by its Polish caption, although this view runs in language 1.
        drv.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); }).Click(QStringLiteral("Nie"));
        v.frame->BtnAdd()->click();
        EXPECT_TRUE(drv.Finished());
        EXPECT_TRUE(texts.join(' ').contains(QStringLiteral("is already open.")));
    }
    EXPECT_EQ(askedFolder, TestRootDir());
    EXPECT_EQ(v.viewer.Pictures(v.node).size(), 2u);

    // A file that cannot be read ends the adding; files before it stay added, and those
    // without a picture before it are named first (a PNG, a JPEG damaged in its header).
    answer = {write("d.bmp", Bmp(8, 8)), write("f.png", Encode(Pattern(8, 8), "PNG")),
              write("g.jpg", Jpeg(8, 8).left(12)), TestRootDir() + "/missing.jpg", write("e.jpg", Jpeg(8, 8))};
    {
        DialogDriver drv;
        QStringList first, texts;
        // Two boxes are expected in this order: first the files read but without a usable picture,
        // then the file that could not be read at all.
        drv.Inspect([&](QWidget* d) { first = DialogDriver::Texts(d); })
            .Click(QStringLiteral("OK"))
            .Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); })
            .Click(QStringLiteral("OK"));
        v.frame->BtnAdd()->click();
        EXPECT_TRUE(drv.Finished());
        EXPECT_TRUE(first.join(' ').contains(QStringLiteral("The pictures in these files cannot be read:")));
        EXPECT_TRUE(first.join(' ').contains(QStringLiteral("f.png")) && first.join(' ').contains(QStringLiteral("g.jpg")));
        EXPECT_TRUE(texts.join(' ').contains(QStringLiteral("missing.jpg")));
    }
    // Two from before plus d.bmp. The missing file stopped the adding, so e.jpg behind it was
    // never taken.
    EXPECT_EQ(v.viewer.Pictures(v.node).size(), 3u);
    EXPECT_EQ(v.frame->SlotCount(), 3);
    TFrameComment::OpenFilesQuestion() = keep;
}

TEST(FrameComment, AssigningPicturesToAUnit)
{
    View v(0);
    v.Pictures(3);
    TTreeNode* n = v.AddHistory(0);
    TData* u = v.Unit(n);
    u->SetPictureIndexes({1});
    v.Refresh(n);
    EXPECT_EQ(v.frame->BtnAdd()->text(), QStringLiteral("Dodaj"));
    EXPECT_EQ(v.frame->SlotCount(), 1);
    {
        DialogDriver drv;
        drv.Do([](QWidget* d) {
               auto* f = qobject_cast<TFormAddPicture*>(d);
               ASSERT_TRUE(f);
               EXPECT_TRUE(f->Assigned(1));
               // Row 2 is ticked before row 0 on purpose: the new pictures are put behind the
               // existing 1 in row order, not in the order of ticking, which gives {1, 0, 2}.
               f->ToggleRow(2);
               f->ToggleRow(0);
           })
            .Click(QStringLiteral("Zastosuj"));
        v.frame->BtnAdd()->click();
        EXPECT_TRUE(drv.Finished());
    }
    EXPECT_EQ(u->PictureIndexes(), (TPictureIndexes{1, 0, 2}));
    // The last picture added becomes current. Position and picture index are the same here, as
    // slot 2 holds picture 2.
    EXPECT_EQ(u->CurrentPicture(), 2);
    EXPECT_EQ(v.frame->SlotCount(), 3);
    EXPECT_TRUE(v.viewer.IsObjectModified(v.node));

    // A locked unit is refused with the lock warning.
    fixture::Boxes boxes;
    u->SetLocked(255);
    v.frame->BtnAdd()->click();
    // Exactly one box, the lock warning. No DialogDriver is waiting at this point, so the dialog
    // for choosing pictures must not open.
    EXPECT_EQ(boxes.shown.size(), 1u);

    // A unit whose object has no pictures cannot add any.
    View empty;
    TTreeNode* e = empty.AddHistory(0);
    empty.Refresh(e);
    EXPECT_FALSE(empty.frame->BtnAdd()->isEnabled());
}

TEST(FrameComment, DeletingAtAUnitOrAtTheObject)
{
    View v(1);
    v.Pictures(3);
    TTreeNode* a = v.AddHistory(0);
    TTreeNode* b = v.AddHistory(1);
    v.Unit(a)->SetPictureIndexes({0, 2});
    v.Unit(b)->SetPictureIndexes({2, 1});
    // Returns a driver already waiting to press the given button. The caller keeps it until the
    // click on Delete has returned and then asks it whether the box was answered.
    auto answer = [](const char* button) {
        auto* drv = new DialogDriver;
        drv->Click(QString::fromUtf8(button));
        return std::unique_ptr<DialogDriver>(drv);
    };
    // At the unit: only its assignment goes.
    v.Refresh(a);
    // Check boxes count slots, not pictures. At this unit slot 0 holds picture 0, so {0, 2}
    // becomes {2} and the object keeps its three pictures.
    v.frame->ThumbnailCheck(0)->SetChecked(true);
    {
        auto drv = answer("Tak");
        v.frame->BtnDelete()->click();
        EXPECT_TRUE(drv->Finished());
    }
    EXPECT_EQ(v.Unit(a)->PictureIndexes(), (TPictureIndexes{2}));
    EXPECT_EQ(v.viewer.Pictures(v.node).size(), 3u);
    EXPECT_EQ(v.frame->SlotCount(), 1);
    // At the object, No keeps everything; Yes removes the picture from every unit.
    v.Refresh(v.node);
    v.frame->ThumbnailCheck(2)->SetChecked(true);
    {
        auto drv = answer("Nie");
        v.frame->BtnDelete()->click();
        EXPECT_TRUE(drv->Finished());
    }
    EXPECT_EQ(v.viewer.Pictures(v.node).size(), 3u);
    {
        auto drv = answer("Tak");
        // The tick is not set again: it has to outlast the No, or this second click would have
        // nothing to delete.
        v.frame->BtnDelete()->click();
        EXPECT_TRUE(drv->Finished());
    }
    EXPECT_EQ(v.viewer.Pictures(v.node).size(), 2u);
    EXPECT_TRUE(v.Unit(a)->PictureIndexes().empty());
    // {2, 1} loses picture 2. Picture 1 stands before the removed one in the object's list, so its
    // index still fits.
    EXPECT_EQ(v.Unit(b)->PictureIndexes(), (TPictureIndexes{1}));
    EXPECT_EQ(v.frame->SlotCount(), 2);
}

TEST(FrameComment, Picture)
{
    // The size is fixed because the whole frame is compared with a stored image, and it decides
    // the layout and how much of the strip is visible.
    View v(0, QSize(560, 300));
    auto& pics = v.viewer.Pictures(v.node);
    pics.push_back(JpegPicture("/tmp/a.jpg", 200, 100));
    pics.push_back(JpegPicture("/tmp/b.jpg", 90, 120));
    pics.push_back(Picture("/tmp/i.ico", PictureIcon, Ico(16, 16), 16, 16));
    TDataPicture cut = JpegPicture("/tmp/cut.jpg", 80, 80);
    cut.Bytes.truncate(cut.Bytes.size() / 2);
    pics.push_back(cut);
    pics.push_back(Picture("/tmp/m.wmf", PictureMetafile, PlaceableWmf(1440, 1080), 96, 72));
    // The second picture is current and the fourth gets the tick, so the image shows the two marks
    // on different thumbnails.
    v.viewer.SetCurrentPicture(v.node, 1);
    v.viewer.SetObjectComment(v.node, QStringLiteral("Pomiary hałasu przy ul. Długiej"));
    v.Refresh(v.node);
    v.frame->ThumbnailCheck(3)->SetChecked(true);
    // The strip has the focus (no blinking caret in the picture): the current frame is red.
    v.frame->activateWindow();
    v.frame->ScrollBox()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(zeltest::MatchGolden(v.frame, Golden("comment_object.png")), QString());
}
