// Printing on a machine without a print queue (the tests' print server answers nowhere):
// a PDF file stands in for the default printer. Every print path asks for the file's
// name in a save dialog and writes its pages there; the printer setup opens and offers
// the file.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>

#include "PdfPages.h"
#include "ZiruvavFixture.h"
#include "ZiruvavPrint.h"
#include "ZiruvavShowPicture.h"
#include "ZiruvavViews.h"

using namespace zeltest;

namespace {

struct PrintToFile : ::testing::Test {
    std::unique_ptr<TMainZiruvav> w;
    TTreeNode* object = nullptr;
    TTreeNode* history = nullptr;

    void SetUp() override
    {
        ForgetPrinterSetup();
        StoreLanguage(1);
        w = StartWindow();
        object = w->NewObject();
        history = AddData(*w, object, 0, fixture::Hist(0, {1, 2}, 120, 1), 1, "Hala");
        w->SelectNode(history);
    }
    void TearDown() override
    {
        w.reset();
        ForgetPrinterSetup();
    }

    // Answers the save dialog of the printout with the file (typed into its name field,
    // then Enter), keeping the dialog's title and the name it offered.
    struct Answer {
        QString title, offered;
    };
    static void SaveAs(DialogDriver& drv, const QString& file, Answer* seen)
    {
        drv.Do([=](QWidget* d) {
            auto* dialog = qobject_cast<QFileDialog*>(d);
            ASSERT_TRUE(dialog);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name);
            seen->title = dialog->windowTitle();
            seen->offered = name->text();
            name->setText(file);
        }).Key(Qt::Key_Return);
    }
    QString Pdf(const QString& name) const { return TestRootDir() + "/" + name + ".pdf"; }
};

} // namespace

TEST_F(PrintToFile, EveryViewIsPrintedIntoTheFileAsked)
{
    ASSERT_TRUE(PrintsToFile());
    const struct {
        const char* tab;
        const char* offered;   // the job's title as the file's name
        const char* text;      // a text of the printout
    } cases[] = {
        {"MenuShowTable", "ZEL Ziruvav - Table.pdf", "12:00:01"},
        {"MenuShowChart", "ZEL Ziruvav - Time history.pdf", "Time history"},
        {"MenuShowStat", "ZEL Ziruvav - Statistics.pdf", "Cumulated density"},
    };
    for (const auto& c : cases) {
        w->Command(c.tab)->trigger();
        const QString pdf = Pdf(c.tab);
        Answer seen;
        DialogDriver drv;
        SaveAs(drv, pdf, &seen);
        w->Command("MenuPrint")->trigger();
        ASSERT_TRUE(drv.Finished()) << c.tab;
        EXPECT_EQ(seen.title, "Save As") << c.tab;
        EXPECT_EQ(seen.offered, c.offered) << c.tab;
        ASSERT_GE(PdfPageCount(pdf), 1) << c.tab;
        const QString text = PdfPageText(pdf, 1);
        EXPECT_TRUE(text.contains(c.text)) << c.tab << ": " << text.toStdString();
        // The object's heading comes first, as on paper.
        EXPECT_TRUE(text.contains("/INPUT DATA/HISTORIES/")) << c.tab;
    }

    // The picture viewer prints the picture on one page of the file: the picture's ink
    // at the top of the page.
    TDataPicture picture = JpegPicture("/tmp/hala.jpg", 400, 300);
    auto* viewer = new TFormShowPicture(w.get(), 1, &picture);
    viewer->show();
    const QString pdf = Pdf("picture");
    Answer seen;
    DialogDriver drv;
    SaveAs(drv, pdf, &seen);
    viewer->BtnPrint()->click();
    ASSERT_TRUE(drv.Finished());
    EXPECT_EQ(seen.offered, "ZEL Ziruvav - hala.jpg.pdf");
    ASSERT_EQ(PdfPageCount(pdf), 1);
    const QImage page = PdfPageImage(pdf, 1, 30);
    ASSERT_FALSE(page.isNull());
    EXPECT_LT(qGray(page.pixel(page.width() / 2, page.height() / 6)), 100);
    EXPECT_GT(qGray(page.pixel(page.width() / 2, page.height() - 5)), 200);
    viewer->close();
}

TEST_F(PrintToFile, ACancelledQuestionPrintsNothingAndTellsNothing)
{
    w->Command("MenuShowTable")->trigger();
    DialogDriver drv;
    drv.WaitFor([](QWidget* d) { return qobject_cast<QFileDialog*>(d) != nullptr; }).Key(Qt::Key_Escape);
    w->Command("MenuPrint")->trigger();
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(QDir(TestRootDir()).entryList({"*.pdf"}).isEmpty());
}

TEST_F(PrintToFile, PrinterSetupOffersTheFileAndItsFolderServesTheNextPrintout)
{
    const QString folder = TestRootDir() + "/printouts";
    QDir().mkpath(folder);
    QStringList printers;
    QString title;
    DialogDriver drv;
    drv.Do([&](QWidget* d) {
        auto* dialog = qobject_cast<QPrintDialog*>(d);
        ASSERT_TRUE(dialog);
        title = dialog->windowTitle();
        for (auto* combo : dialog->findChildren<QComboBox*>())
            if (combo->objectName() == "printers")
                for (int i = 0; i < combo->count(); ++i)
                    printers << combo->itemText(i);
        for (auto* edit : dialog->findChildren<QLineEdit*>())
            if (edit->objectName() == "filename")
                edit->setText(folder + "/setup.pdf");
    }).Click("OK");
    w->Command("MenuPrintSetup")->trigger();
    ASSERT_TRUE(drv.Finished());
    EXPECT_EQ(title, "Printer setup");
    EXPECT_EQ(printers, QStringList{"Print to File (PDF)"});

    // The next printout offers the setup's folder.
    w->Command("MenuShowTable")->trigger();
    Answer seen;
    DialogDriver save;
    save.Inspect([&](QWidget* d) {
        if (auto* dialog = qobject_cast<QFileDialog*>(d))
            seen.offered = dialog->directory().absolutePath();
    }).Key(Qt::Key_Return);
    w->Command("MenuPrint")->trigger();
    ASSERT_TRUE(save.Finished());
    EXPECT_EQ(seen.offered, folder);
    EXPECT_GE(PdfPageCount(folder + "/ZEL Ziruvav - Table.pdf"), 1);
}
