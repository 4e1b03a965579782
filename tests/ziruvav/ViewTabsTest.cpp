// The header and comment views on their tabs of the main window, the pictures of an
// object reaching the comment view's strip, and the print command.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTest>

#include "PdfPages.h"
#include "ZiruvavFixture.h"
#include "ZiruvavFrameComment.h"
#include "ZiruvavFrameHeader.h"
#include "ZiruvavMain.h"
#include "ZiruvavPrint.h"
#include "ZiruvavViews.h"

using namespace zeltest;

TEST(ViewTabs, HeaderAndCommentShowTheSelection)
{
    StoreLanguage(0);
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    TTreeNode* unit = AddUnit(*w, object);
    w->SelectNode(unit);
    auto* header = qobject_cast<TFrameHeader*>(w->Views().Frame(TabHeader));
    ASSERT_TRUE(header);
    w->Command("MenuShowHeader")->trigger();
    EXPECT_TRUE(header->isVisible());
    EXPECT_TRUE(header->SGHeader()->isVisible());
    EXPECT_EQ(header->RowValues().value(3), QStringLiteral("POMIAR"));

    auto* comment = qobject_cast<TFrameComment*>(w->Views().Frame(TabComment));
    ASSERT_TRUE(comment);
    w->Command("MenuShowComment")->trigger();
    EXPECT_TRUE(comment->isVisible());
    EXPECT_EQ(comment->Data(), w->NodeData(unit));
    comment->Memo()->setFocus();
    QTest::keyClicks(comment->Memo(), QStringLiteral("uwaga"));
    EXPECT_EQ(w->NodeData(unit)->Note(), QStringLiteral("uwaga"));

    // Pictures added to the object show in its strip while the comment tab is shown.
    w->SelectNode(object);
    EXPECT_EQ(comment->SlotCount(), 0);
    ASSERT_TRUE(w->AddPicture(object, JpegPicture("/tmp/a.jpg"), true));
    ASSERT_TRUE(w->AddPicture(object, JpegPicture("/tmp/b.jpg"), true));
    EXPECT_EQ(comment->SlotCount(), 2);
    EXPECT_EQ(comment->CurrentPicture(), 1);
    w->DeletePictures(object, {0});
    EXPECT_EQ(comment->SlotCount(), 1);

    // The memo's word wrap is what the main window stores.
    comment->ChBWordWrap()->click();
    EXPECT_FALSE(w->Views().CommentWordWrap(true));
}

TEST(ViewTabs, PrintCommandPrintsTheViewOfTheCurrentTab)
{
    StoreLanguage(0);
    auto w = StartWindow();
    const QString pdf = TestRootDir() + "/printed.pdf";
    SetPrinterSource([pdf] {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(pdf);
        p->setResolution(150);
        return p;
    });
    TTreeNode* object = w->NewObject();
    TTreeNode* unit = AddUnit(*w, object);
    // An object node has nothing to print.
    w->SelectNode(object);
    w->Command("MenuShowComment")->trigger();
    w->Command("MenuPrint")->trigger();
    EXPECT_FALSE(QFile::exists(pdf));
    // The comment of a unit, under the data heading.
    w->SetObjectComment(object, QStringLiteral("Hala nr 3"));
    w->SelectNode(unit);
    w->Command("BtnPrint")->trigger();
    ASSERT_EQ(PdfPageCount(pdf), 1);
    const QString text = PdfPageText(pdf, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("/DANE WEJŚCIOWE/POMIARY/"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Hala nr 3")));
    // Without the data name option the heading goes.
    w->Options.AddDataName = false;
    w->Command("MenuShowHeader")->trigger();
    w->Command("MenuPrint")->trigger();
    const QString header = PdfPageText(pdf, 1);
    EXPECT_FALSE(header.contains(QStringLiteral("/DANE WEJŚCIOWE/")));
    EXPECT_TRUE(header.contains(QStringLiteral("Wersja formatu danych:")));
    SetPrinterSource(nullptr);
}
