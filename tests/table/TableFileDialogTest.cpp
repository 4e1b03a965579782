// The table-file dialog and the reading and writing of table files from the table.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "DialogDriver.h"
#include "TableFixture.h"
#include "TestEnv.h"
#include "WidgetEnv.h"
#include "ZiruvavFrameTable.h"
#include "ZiruvavReadWriteTable.h"
#include "ZiruvavTableMarkers.h"

using namespace tabletest;

namespace {

// Drives the table's read and write of text files the way a user does: unit in a memory object,
// frame on the screen, mode dialog, file dialog, closing message. The frame's handler runs those
// dialogs before it returns, so a test first scripts its answers with Exchange and the
// DialogDriver, then calls the handler, then checks that the script ran out. Results are read from
// the unit's block bytes, the file on disk and the viewer's options.
class TableFileDialogTest : public TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        dir = TestRootDir() + "/table-files";
        QDir().mkpath(dir);
    }
    // The node is selected before the first RefreshView, which shows what the viewer has selected.
    // The unit belongs to the viewer's tree; data only points to it.
    TFrameTable& Open(TTreeNode* n)
    {
        node = n;
        data = Select(n);
        frame = std::make_unique<TFrameTable>(nullptr, 1);
        frame->resize(600, 300);
        // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which does not compile in
        // a method that returns a reference.
        EXPECT_TRUE(ShowActive(*frame));
        frame->RefreshView();
        return *frame;
    }
    static void Save(const QString& file, const QByteArray& bytes)
    {
        // The destructor of f closes and flushes the file, so its bytes are complete before a
        // dialog opens it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Answers the dialog: the mode, then OK, then the file dialog with the file.
    static void Exchange(DialogDriver& drv, bool read, const QString& file)
    {
        drv.WaitFor([](QWidget* d) { return qobject_cast<TFormReadWriteTable*>(d) != nullptr; })
            .Do([read](QWidget* d) {
                auto* f = qobject_cast<TFormReadWriteTable*>(d);
                (read ? f->RBRead() : f->RBWrite())->click();
                // OK is queued for the next turn of the event loop, so this step of the script has
                // ended before the mode dialog closes and the file dialog comes up.
                QTimer::singleShot(0, f->BtnOK(), &QPushButton::click);   // the radio buttons share the words
            })
            .WaitFor([](QWidget* d) { return qobject_cast<QFileDialog*>(d) != nullptr; })
            .Do([file](QWidget* d) {
                auto* fd = qobject_cast<QFileDialog*>(d);
                // The name belongs to Qt's own file dialog; a native platform dialog has no such
                // child widget.
                auto* name = fd->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_TRUE(name);
                name->setText(file);   // typed, as a user would
                // accept() is protected in QFileDialog but public in QDialog; the call is virtual,
                // so the file dialog's own version still runs.
                static_cast<QDialog*>(fd)->accept();
            });
    }

    QString dir;
    TTreeNode* node = nullptr;
    TData* data = nullptr;
    // TearDown has already taken the viewer services away when this member is destroyed.
    std::unique_ptr<TFrameTable> frame;
};

} // namespace

TEST_F(TableFileDialogTest, RangeLabelsAndChoices)
{
    // Values the table dialog does not use itself, so that the checks after the block can tell
    // restored settings from its own.
    viewer.OpenDialogState().Filter = "Data files (*.zel)|*.zel";
    viewer.OpenDialogState().InitialDir = "/data";
    viewer.Options.DirReadWriteTable = dir + "/";
    TTreeNode* n = Add(fixture::Processed(fixture::Hist(1, {1}, 100), 1), 1);
    TData* u = viewer.NodeData(n);
    // Cursors count from 0 and the label from 1: 9 and 19 show as "10 ÷ 20".
    u->SetCursorA(9);
    u->SetCursorB(19);
    {
        TFormReadWriteTable dlg(nullptr, u, 1);
        EXPECT_EQ(dlg.LabelBySample()->text(), QString::fromUtf8("1 ÷ 100  (full data range)"));
        // 100 samples one second apart: the last starts 99 s after the first, and times are
        // counted in days.
        EXPECT_EQ(dlg.LabelByDateTime()->text(),
                  u->FormatDateTime(u->StartTime()) + QString::fromUtf8(" ÷ ")
                      + u->FormatDateTime(u->StartTime() + 99 / 86400.0));
        EXPECT_EQ(dlg.ChBSkipCut()->text(), "not include skipped samples and bands");
        EXPECT_EQ(dlg.BtnOK()->text(), "Open");
        EXPECT_EQ(viewer.OpenDialogState().Filter, "Text files (*.txt)|*.txt|All files (*.*)|*.*");
        EXPECT_EQ(viewer.OpenDialogState().InitialDir, dir + "/");
        ASSERT_TRUE(dlg.ChBMarkers()->isEnabled());
        dlg.ChBMarkers()->click();
        EXPECT_EQ(dlg.RangeFirst(), 9);
        EXPECT_EQ(dlg.RangeLast(), 19);
        EXPECT_EQ(dlg.LabelBySample()->text(), QString::fromUtf8("10 ÷ 20"));
        dlg.RBWrite()->click();
        EXPECT_EQ(dlg.BtnOK()->text(), "Save");
        EXPECT_TRUE(dlg.RBWrite()->font().bold());
        dlg.reject();
    }
    // Cancelled: the main window's dialogs are as they were.
    EXPECT_EQ(viewer.OpenDialogState().Filter, "Data files (*.zel)|*.zel");
    EXPECT_EQ(viewer.OpenDialogState().InitialDir, "/data");

    // A measurement has no run of samples to choose from, so the range controls are off and the
    // label is empty.
    TFormReadWriteTable single(nullptr, viewer.NodeData(Add(fixture::Input(fixture::Meas(0), 0), 0)), 1);
    EXPECT_FALSE(single.GBRange()->isEnabled());
    EXPECT_FALSE(single.ChBSkipCut()->isEnabled());
    EXPECT_TRUE(single.LabelBySample()->text().isEmpty());
    // No unit at all is allowed: the dialog opens with OK disabled. The last argument picks the
    // language, 0 Polish and 1 English.
    TFormReadWriteTable none(nullptr, nullptr, 0);
    EXPECT_EQ(none.ChBSkipCut()->text(), QString::fromUtf8("opuszczaj pominięte"));
    EXPECT_FALSE(none.BtnOK()->isEnabled());
}

TEST_F(TableFileDialogTest, ReadingIntoLinkedCopies)
{
    viewer.Options.EditSynchronize = true;
    const QByteArray block = fixture::Hist(0, {1}, 4);
    // The copies carry the input's two texts joined by "||" and the same block.
    TTreeNode* input = Add(fixture::Input(block, 1, "ZEL-20", "D"), 0);
    TData* copy1 = viewer.NodeData(Add(fixture::Processed(block, 1, "ZEL-20||D"), 1));
    TData* copy2 = viewer.NodeData(Add(fixture::Processed(block, 1, "ZEL-20||D"), 1));
    Open(input);
    const QString file = dir + "/values.txt";
    // Five lines for four records, with a comma in one of them: 65 has no record to go to.
    Save(file, "61.5\r\n62\r\n63,5\r\n64\r\n65\r\n");
    DialogDriver drv;
    QStringList report;
    Exchange(drv, true, file);
    drv.Click("Yes")   // the linked units' question
        .Inspect([&](QWidget* d) { report = DialogDriver::Texts(d); })
        .Click("OK");
    frame->MenuReadWriteFileDataClick();
    EXPECT_TRUE(drv.Finished());
    const QString r = report.join("\n");
    EXPECT_TRUE(r.contains("was  successful.")) << r.toStdString();
    EXPECT_TRUE(r.contains("Changed data units: ")) << r.toStdString();
    EXPECT_TRUE(r.contains("\t3")) << r.toStdString();
    // Four records in each of three units, the input among them.
    EXPECT_TRUE(r.contains("Overwritten values: \t12")) << r.toStdString();
    for (TData* u : {data, copy1, copy2}) {
        // Values start at byte 30, three bytes a record: a status byte, then the level in tenths
        // of a dB. Record 0 has its level at 31, record 3 at 30 + 3 * 3 + 1 = 40.
        EXPECT_EQ(GetI16(u->BlockData() + 31), 615);
        EXPECT_EQ(GetI16(u->BlockData() + 40), 640);
        EXPECT_EQ(u->EditedByUser(), 255);
    }
    EXPECT_EQ(ParseCellText(frame->Sheet().Model.Cell(3, 1)).Text, "61.5");
    EXPECT_EQ(viewer.Options.DirReadWriteTable, dir + "/");
    EXPECT_TRUE(viewer.IsObjectModified(object));
}

TEST_F(TableFileDialogTest, WritingAndALockedUnit)
{
    TTreeNode* n = Add(fixture::Input(fixture::Hist(0, {1, 2}, 3), 1), 0);
    Open(n);
    // Given without an extension; the file is looked for below as out.txt.
    const QString file = dir + "/out";
    DialogDriver drv;
    Exchange(drv, false, file);
    frame->MenuReadWriteFileDataClick();
    EXPECT_TRUE(drv.Finished());
    QFile f(file + ".txt");
    // Opened without the Text flag, so the line ends are compared as they were written.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "50.0\r\n50.0\r\n50.1\r\n50.1\r\n50.2\r\n50.2\r\n");   // a line per record and parameter
    EXPECT_EQ(viewer.Options.DirReadWriteTable, dir + "/");

    // A locked unit is not read: the lock warning, and the folder stays.
    data->SetLocked(255);
    // Emptied because the write above has set it; a folder stored by the refused read would show.
    viewer.Options.DirReadWriteTable.clear();
    DialogDriver locked;
    QStringList seen;
    Exchange(locked, true, file + ".txt");
    locked.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
    frame->MenuReadWriteFileDataClick();
    EXPECT_TRUE(locked.Finished());
    EXPECT_TRUE(seen.join(" ").contains("is locked")) << seen.join("|").toStdString();
    EXPECT_TRUE(viewer.Options.DirReadWriteTable.isEmpty());
}
