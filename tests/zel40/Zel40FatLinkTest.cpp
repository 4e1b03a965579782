// The file transfer of ZEL40's main window: as the child of a test parent program (a
// real process speaking the parent side) the files of a run go to the parent one by
// one; alone, each file of a run ends in the save dialog of its text report.
#include "Zel40MemoFixtures.h"

#include "ConfBox.h"
#include "DialogDriver.h"
#include "LineProcess.h"
#include "Messages.h"
#include "QtPrinters.h"
#include "Registry.h"
#include "SerialComm.h"
#include "ShareLink.h"
#include "TestEnv.h"
#include "WindowOwner.h"
#include "ZEL40Explorer.h"
#include "ZEL40Main.h"
#include "ZEL40Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace zel40;
using namespace zel40test;
using Proc = zeltest::LineProcess;

namespace {

class Zel40FatLink : public ::testing::Test {
protected:
    QTemporaryDir media, exports;
    std::unique_ptr<Proc> sim;
    std::unique_ptr<TMainForm> form;
    QByteArray meas;

    void SetUp() override
    {
        meas = ReportFile(0, 0).Build();
        auto write = [&](const QString& name, const QByteArray& b) {
            QFile f(media.path() + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(b);
        };
        write("M0001.ZLM", meas);
        write("EMPTY.ZLM", {});
        write("H0001.ZLH", ReportFile(1, 1).Build());
        write("BIG.ZLH", QByteArray(5000, 'b'));
        // The simulated meter as ZEL40's port COM8; English texts.
        sim = std::make_unique<Proc>(ProgramDir() + "/zel40sim",
                                     QStringList{"--as-com", "COM8", "--media", "0", "1", media.path()});
        ASSERT_GE(sim->Wait("PTY ", 20000), 0);
        plat::RegKey key(SettingsKey(), true);
        key.WriteInteger(QStringLiteral("Language"), 1033);
        key.WriteString(QStringLiteral("ExportDir"), exports.path() + "/");
    }
    void TearDown() override { form.reset(); }

    void StartForm(const QStringList& params)
    {
        form = std::make_unique<TMainForm>(params);
        form->OnQuit = [] {};
        form->Start();
        ASSERT_TRUE(WaitUntil([&] { return form->Meter().Identified && form->Meter().StatusKnown; }, 10000))
            << sim->Dump().toStdString();
    }
    TFormExplorer* Ready()
    {
        TFormExplorer* b = nullptr;
        WaitUntil([&] {
            b = form->Explorer();
            return b && !b->Busy() && b->LineCaptions().size() == 4 && !form->FatDriver().Request().AnyPending;
        }, 10000);
        return b;
    }
};

} // namespace

TEST_F(Zel40FatLink, FilesGoToTheParentOneByOne)
{
    Proc parent(ProgramDir() + "/meter_parent", {"-", "11", "Explorer"});
    const int argsLine = parent.Wait("CHILDARGS ");
    ASSERT_GE(argsLine, 0);
    StartForm(parent.Line(argsLine).mid(10).split(' '));
    ASSERT_GE(parent.Wait("CHILDCALL 0 ", 20000), 0) << parent.Dump().toStdString();

    // "Explorer" opened the browser for the parent, the close-after box as the setting is.
    TFormExplorer* b = Ready();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Receiver(), plat::HWND(parent.Line(parent.Wait("PARENT ")).mid(7).toUInt()));
    EXPECT_FALSE(b->CloseAfterBox()->isChecked());
    // FatGetFiles with 1 only brings up the browser that exists; the setting follows it.
    parent.Send("fatget 1");
    ASSERT_GE(parent.Wait("DONE fatget"), 0);
    EXPECT_EQ(form->Explorer(), b);
    EXPECT_TRUE(form->FatDriver().CloseAfter());

    // Three files: one FatBeginRead, three blocks each answered, one FatEndRead.
    b->CloseAfterBox()->setChecked(true);
    b->FileList()->clearSelection();
    b->SelectCaptions({"EMPTY.ZLM", "H0001.ZLH", "M0001.ZLM"});
    b->BtnOpenClick();
    const int end = parent.Wait("FATEND", 15000);
    ASSERT_GE(end, 0) << parent.Dump().toStdString();
    QStringList run;
    for (int i = parent.Wait("FATBEGIN"); i >= 0 && i <= end; ++i)
        if (parent.Line(i).startsWith("FAT"))
            run << parent.Line(i);
    const int histSize = int(ReportFile(1, 1).Build().size());
    EXPECT_EQ(run, (QStringList{"FATBEGIN", "FATFILE 1 12 0 \\EMPTY.ZLM",
                                QString("FATFILE 1 %1 %2 \\H0001.ZLH").arg(histSize + 12).arg(histSize),
                                QString("FATFILE 1 %1 %2 \\M0001.ZLM").arg(meas.size() + 12).arg(meas.size()), "FATEND"}));
    // The box was checked: the browser closes after the run.
    EXPECT_TRUE(WaitUntil([&] { return form->Explorer() == nullptr; }));

    // Again for the parent, the box now unchecked: the next block carries 0.
    parent.Send("fatget 1");
    b = Ready();
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->CloseAfterBox()->isChecked());
    b->CloseAfterBox()->setChecked(false);
    EXPECT_TRUE(WaitUntil([&] { return !form->FatDriver().CloseAfter(); }));
    // The parent stops while it takes a file: its answer ends the run.
    parent.Send("fathold 1");
    b->FileList()->clearSelection();
    b->SelectCaptions({"M0001.ZLM", "EMPTY.ZLM"});
    int from = parent.Lines().size();
    b->BtnOpenClick();
    ASSERT_GE(parent.Wait("FATFILE 0 ", 20000, from), 0) << parent.Dump().toStdString();
    parent.Send("fatbreak");
    ASSERT_TRUE(WaitUntil([&] { return !b->Busy(); }));
    EXPECT_LT(parent.Wait("FATEND", 300, from), 0);
    parent.Send("fatok");
    EXPECT_GE(parent.Wait("FATEND", 20000, from), 0);
    EXPECT_EQ(form->Explorer(), b);   // stopped, not closed

    // ZEL40 ends while a file is read: FatEndRead goes before the goodbye.
    parent.Send("fathold 0");
    b->FileList()->clearSelection();
    b->SelectCaptions({"BIG.ZLH"});
    from = parent.Lines().size();
    b->BtnOpenClick();
    ASSERT_TRUE(WaitUntil([&] { return b->RunReceived() >= 1024 && form->FileReading(); }));
    form.reset();
    const int ended = parent.Wait("FATEND", 20000, from);
    const int gone = parent.Wait("DESTROYCHILD", 20000, from);
    ASSERT_GE(ended, 0) << parent.Dump().toStdString();
    EXPECT_GT(gone, ended);
    EXPECT_LT(parent.Wait("FATFILE", 100, from), 0);
    parent.Send("quit");
}

// A parent that takes a file and does not answer: while its window is disabled (a window
// of its own asks its user, such as where the file goes) the browser waits on; once the
// parent stays silent for the bound, the run ends with why and the browser serves again.
TEST_F(Zel40FatLink, ASilentParentEndsTheRunWithWhy)
{
    Proc parent(ProgramDir() + "/meter_parent", {"-", "11", "Explorer"});
    const int argsLine = parent.Wait("CHILDARGS ");
    ASSERT_GE(argsLine, 0);
    StartForm(parent.Line(argsLine).mid(10).split(' '));
    TFormExplorer* b = Ready();
    ASSERT_TRUE(b);
    b->AnswerWatch().SetBound(1000);
    parent.Send("fathold 1");
    parent.Send("enable 0");
    ASSERT_GE(parent.Wait("DONE enable"), 0);
    b->FileList()->clearSelection();
    b->SelectCaptions({"H0001.ZLH", "M0001.ZLM"});
    b->BtnOpenClick();
    ASSERT_GE(parent.Wait("FATFILE 0 ", 20000), 0) << parent.Dump().toStdString();
    RunEventsFor(2500);
    EXPECT_TRUE(b->Busy());
    EXPECT_LT(parent.Wait("FATEND", 0), 0);

    ConfirmLanguage = 9;
    QString message;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) { message = DialogDriver::Texts(d).join("|"); }).Click("OK");
    parent.Send("enable 1");
    ASSERT_TRUE(WaitUntil([&] { return drv.Finished(); }, 10000));
    EXPECT_EQ(message, "ZEL Ziruvav did not confirm that it took the file H0001.ZLH.\nThe download was stopped. "
                       "Files handed over: 0 of 2.")
        << message.toStdString();
    EXPECT_GE(parent.Wait("FATEND", 5000), 0);
    EXPECT_FALSE(b->Busy());
    ConfirmLanguage = 21;

    // Served again: the next run goes through.
    parent.Send("fathold 0");
    b->FileList()->clearSelection();
    b->SelectCaptions({"M0001.ZLM"});
    const int from = parent.Lines().size();
    b->BtnOpenClick();
    ASSERT_GE(parent.Wait("FATEND", 20000, from), 0) << parent.Dump().toStdString();
    EXPECT_GE(parent.Wait("FATFILE 0 " + QString::number(meas.size() + 12), 0, from), 0);
    EXPECT_EQ(form->Explorer(), b);
    parent.Send("quit");
}

TEST_F(Zel40FatLink, AloneEachFileEndsInTheSaveDialogOfItsReport)
{
    StartForm({"Explorer"});   // without a parent the switch opens nothing
    RunEventsFor(300);
    EXPECT_EQ(form->Explorer(), nullptr);
    // A FatGetFiles from another program is not the parent's.
    plat::SendMessage(form->Handle(), RegisterZel40Messages().fatGetFiles, 1234, 1);
    EXPECT_EQ(form->Explorer(), nullptr);

    form->MenuMemoPortRS232Click();
    TFormExplorer* b = Ready();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Receiver(), form->Handle());
    EXPECT_EQ(b->parentWidget(), form.get());
    EXPECT_TRUE(StaysAboveOwner(*b, *form));
    b->FileList()->clearSelection();
    b->SelectCaptions({"H0001.ZLH", "M0001.ZLM"});
    // Each file: the save dialog proposes its report's name in ExportDir, then the
    // message; the next file is read only after them.
    ConfirmLanguage = 9;
    DialogDriver drv;
    QStringList proposed, messages;
    for (int i = 0; i < 2; ++i) {
        drv.WaitFor([](QWidget* d) { return d->objectName() == "SaveDialog"; })
            .Inspect([&](QWidget* d) { proposed << static_cast<QFileDialog*>(d)->selectedFiles().value(0); })
            .Key(Qt::Key_Return);
        drv.Inspect([&](QWidget* d) { messages << DialogDriver::Texts(d).join("|"); }).Click("OK");
    }
    b->BtnOpenClick();
    ASSERT_TRUE(WaitUntil([&] { return drv.Finished() && !b->Busy(); }, 20000)) << proposed.join(",").toStdString();
    EXPECT_EQ(proposed, (QStringList{exports.path() + "/H0001.txt", exports.path() + "/M0001.txt"}));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains("Data exported to file")) << messages[0].toStdString();
    QFile m(exports.path() + "/M0001.txt");
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    EXPECT_TRUE(m.readAll().startsWith("Data file: \t\\M0001.ZLM\r\n"));
    EXPECT_TRUE(QFile::exists(exports.path() + "/H0001.txt"));
    EXPECT_EQ(form->Settings().ExportDir, exports.path() + "/");

    // The USB memory files go the same way.
    DialogDriver usb;
    usb.WaitFor([](QWidget* d) { return d->objectName() == "SaveDialog"; }).Key(Qt::Key_Escape);
    form->OnExportFiles({media.path() + "/M0001.ZLM"});
    EXPECT_TRUE(usb.Finished());
    ConfirmLanguage = 21;
}
