// The memory window against the simulated RTM-6x, driven as a user would: listings,
// checks with Shift, stores, delete runs, grouped cell downloads with their save
// dialogs, history downloads in chunks, Stop, the close question and the parent rule.
#include "Rtm6xSimFixture.h"
#include "Rtm6xTestHost.h"

#include "ConfBox.h"
#include "DialogDriver.h"
#include "QUB1.h"
#include "RTM6xMemo.h"
#include "RTM6xProgress.h"
#include "RTM6xWindowSet.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

using namespace rtm6x;
using namespace rtm6xtest;

namespace {

// Opens the memory window on a running simulator and drives it through its own buttons. Open must
// come first, since the other helpers use memo and do not test it for null.
class Rtm6xMemo : public Rtm6xSimFixture {
protected:
    // Receives the saved files and is deleted with the fixture, so each test starts with an empty
    // folder.
    QTemporaryDir dir;
    // Belongs to the main window's side, not to the fixture. It is set by Open and must not be
    // deleted here.
    TFormMemo* memo = nullptr;

    void Open(const QStringList& before, const QStringList& params = {}, const QStringList& simArgs = {})
    {
        // Start takes the parameters first and the simulator's commands second, the other way
        // round than Open. The commands in `before` fill the meter's memory before the window
        // connects.
        Start(params, before, true, std::make_unique<TRtm6xWindowSet>(), simArgs);
        ASSERT_TRUE(Polling()) << sim->Dump().toStdString();
        // Set before the window opens, so the save dialogs propose names in the temporary folder.
        // The slash belongs to the value, as ReadSettings would leave it.
        form->Settings().DirMemoryExport = dir.path() + "/";
        form->MenuMemoClick();
        memo = dynamic_cast<TFormMemo*>(form->MemoWindow());
        ASSERT_NE(memo, nullptr);
        // The window is ready for a task only when its buttons are enabled, and that may come
        // after it has opened.
        ASSERT_TRUE(WaitUntil([&] { return memo->Button("BtnAskMeas")->isEnabled(); }));
    }
    // Clicks a button of the window; returns once the task (and its modal progress
    // window) is over. A task that hangs is stopped after `ms`.
    void Press(const char* name, int ms = 60000)
    {
        QPushButton* b = memo->Button(name);
        // A click on a disabled button does nothing and would look like a task that ended at once.
        ASSERT_TRUE(b->isEnabled()) << name;
        bool hung = false;
        QTimer guard;
        guard.setSingleShot(true);
        // The click below does not return while the task's modal window is open, but that window's
        // event loop still fires timers. This is the way to end a task that hangs, so the test
        // fails with the log instead of standing still.
        QObject::connect(&guard, &QTimer::timeout, [&] {
            hung = true;
            if (TFormProgress* p = memo->Progress())
                p->reject();
        });
        guard.start(ms);
        b->click();
        guard.stop();
        EXPECT_FALSE(hung) << name << " did not end\n" << sim->Dump().right(3000).toStdString();
    }
    // Checks the items with these numbers (as clicks would, without Shift).
    void Check(bool history, std::initializer_list<int> numbers)
    {
        // Row i of the list shows item i of the vector, so a number found in one gives the row in
        // the other. A number that is not listed is passed over without an error.
        QListWidget* l = history ? memo->HistList() : memo->MeasList();
        const auto& items = history ? memo->HistItems() : memo->MeasItems();
        for (int n : numbers)
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].Number == n)
                    l->item(int(i))->setCheckState(Qt::Checked);
    }
    std::vector<int> Numbers(bool history) const
    {
        std::vector<int> r;
        for (const auto& i : history ? memo->HistItems() : memo->MeasItems())
            r.push_back(i.Number);
        return r;
    }
    QByteArray File(const QString& name) const
    {
        // A missing file and an empty one both give an empty array, so an empty result is enough
        // to show that nothing was saved.
        QFile f(dir.path() + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // How many frames the simulator took that start with the hex.
    // Answers the next question or message box: its texts, then the button.
    static void Answer(DialogDriver& d, QStringList* seen, const QString& button)
    {
        // The steps are only queued here and run once the box appears. Answer must therefore be
        // called before the action that opens the box, and `seen` has to live until then; it may
        // be null when the texts do not matter.
        d.WaitFor([](QWidget* w) { return qobject_cast<TConfirmForm*>(w) != nullptr; }, 10000);
        d.Inspect([seen](QWidget* w) {
            if (seen)
                *seen = DialogDriver::Texts(w);
        });
        d.Click(button);
    }
    // Answers the next save dialog: accepted with its proposed name (its title is kept).
    static void SaveAs(DialogDriver& d, QStringList* titles, bool accept = true)
    {
        d.WaitFor([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; }, 10000);
        // The title is recorded for a rejected dialog as well, so the list shows which files were
        // offered, not which were saved. Accept goes through QDialog because QFileDialog declares
        // its own accept protected.
        d.Do([titles, accept](QWidget* w) {
            auto* f = qobject_cast<QFileDialog*>(w);
            if (titles)
                *titles << f->windowTitle();
            if (accept)
                static_cast<QDialog*>(f)->accept();
            else
                f->reject();
        });
    }
};

} // namespace

TEST_F(Rtm6xMemo, ListingsEndAtTheMetersRefusalAndShowTheItems)
{
    Open({"nocells", "cellgen 1 3", "cellgen 5", "cells 40", "nohistories", "histgen 1 1 41 30", "histgen 2 0 43 600"});
    Press("BtnAskMeas");
    EXPECT_EQ(Numbers(false), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_TRUE(memo->ListComplete());
    // Command 08 with a leading 00 reads cells: the first cell, then the count, both low byte
    // first. FF FF asks for as many as there are, starting at cell 1.
    EXPECT_GE(Rx("68 0B 00 08 07 00 01 00 FF FF 16"), 0);
    EXPECT_GE(Rx("68 0B 00 08 07 00 29 00 FF FF 16"), 0);   // from 41: refused, the end
    EXPECT_EQ(memo->MeasList()->item(1)->text(), "02. 03-03-2009 10:12:02;  0:02:05  AS");
    EXPECT_EQ(memo->MeasState()->text(), "Measures: 4,  Selected: 0");
    // The cell proposed for storing is the one after the last listed, 5 + 1. The gap at cell 4 is
    // not offered.
    EXPECT_EQ(memo->CellValue(), 6);
    EXPECT_EQ(memo->CellEdit()->Edit()->text(), "6");

    Press("BtnAskHist");
    EXPECT_EQ(Numbers(true), (std::vector<int>{1, 2}));
    // The end is the start plus records times interval: 30 records at code 1, one second each, end
    // 30 s later.
    EXPECT_EQ(memo->HistList()->item(0)->text(), QString::fromUtf8("01. 02-05-2009 09:01:00 ÷ 02-05-2009 09:01:30"));
    // Interval code 0: a record is a second.
    EXPECT_EQ(memo->HistList()->item(1)->text(), QString::fromUtf8("02. 03-05-2009 09:02:00 ÷ 03-05-2009 09:12:00"));
    EXPECT_GE(Rx("68 07 00 0A 07 03 16"), 0);

    // The preview of the selected item.
    memo->MeasList()->setCurrentRow(1);
    QStringList seen;
    DialogDriver d;
    Answer(d, &seen, "OK");
    // The box opens inside the click and holds it until the queued OK, so its texts are complete
    // on the next line.
    memo->Button("BtnPreViewMeas")->click();
    EXPECT_TRUE(d.Finished());
    EXPECT_TRUE(seen.join("\n").contains("Cell no ")) << seen.join("|").toStdString();
    EXPECT_TRUE(seen.join("\n").contains("RTM-61")) << seen.join("|").toStdString();
}

TEST_F(Rtm6xMemo, ShiftSpreadsACheckUpToTheNearestLikeItem)
{
    Open({"nocells", "cellgen 1 8"});
    Press("BtnAskMeas");
    QListWidget* l = memo->MeasList();
    // Check cannot be used here because setCheckState carries no Shift key. Real mouse events with
    // a modifier are sent to the list's viewport.
    auto click = [&](int row, Qt::KeyboardModifiers mods) {
        const QRect r = l->visualItemRect(l->item(row));
        // Aims at the middle of the check box, half an indicator's width plus a small margin from
        // the row's left edge. Beside it a click would select the row without checking it.
        const QPoint check(r.left() + l->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 3, r.center().y());
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(t, QPointF(check), l->viewport()->mapToGlobal(QPointF(check)), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, mods);
            QApplication::sendEvent(l->viewport(), &e);
        }
    };
    l->show();
    click(1, Qt::NoModifier);
    ASSERT_EQ(l->item(1)->checkState(), Qt::Checked) << "the click did not reach the check box";
    click(5, Qt::ShiftModifier);   // down from 1 to 5: 2..4 follow
    std::vector<int> checked;
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->checkState() == Qt::Checked)
            checked.push_back(i);
    EXPECT_EQ(checked, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(memo->MeasState()->text(), "Measures: 8,  Selected: 5");
    auto checkedRows = [&] {
        std::vector<int> r;
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->checkState() == Qt::Checked)
                r.push_back(i);
        return r;
    };
    click(7, Qt::ShiftModifier);   // up from 7 to the checked 5: 6 follows
    // Row 0 finds its nearest checked row directly below. All eight rows are checked now, which
    // the last click needs as its starting state.
    click(0, Qt::ShiftModifier);   // down from 0: 1 is checked already, nothing between
    EXPECT_EQ(checkedRows(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    click(3, Qt::ShiftModifier);   // unchecked, and nothing up to 0 is unchecked: 3 alone
    EXPECT_EQ(checkedRows(), (std::vector<int>{0, 1, 2, 4, 5, 6, 7}));
}

TEST_F(Rtm6xMemo, StoringReadsTheCellFirstAndAsksBeforeOverwriting)
{
    Open({"nocells", "cellgen 1 5", "measured 12"});
    Press("BtnAskMeas");
    // Emptied after the listing, so the window still lists cell 4 as occupied. What decides is the
    // read made just before the store, not the list.
    Ctl("empty 4");
    ASSERT_EQ(memo->CellValue(), 6);

    // An occupied cell: No ends the store.
    memo->CellEdit()->SetValue(2);
    ASSERT_EQ(memo->CellValue(), 2);
    {
        DialogDriver d;
        QStringList seen;
        // No must leave the cell as it is. Below, the read of cell 2 is in the log, but no frame
        // with the leading 01 that stores.
        Answer(d, &seen, "No");
        Press("BtnSaveMeas");
        EXPECT_TRUE(d.Finished());
        EXPECT_TRUE(seen.join("\n").contains("There is a measure saved in cell no 2.")) << seen.join("|").toStdString();
    }
    EXPECT_GE(Rx("68 0B 00 08 07 00 02 00 01 00 16"), 0);
    EXPECT_EQ(TakenRx("68 0B 00 08 07 01"), 0);

    // An empty cell of a complete listing: read, store, and the cell is listed in order.
    memo->CellEdit()->SetValue(4);
    {
        DialogDriver d;
        QStringList seen;
        Answer(d, &seen, "OK");
        Press("BtnSaveMeas");
        EXPECT_TRUE(d.Finished());
        EXPECT_TRUE(seen.join("\n").contains("Measure saved in cell no 4.")) << seen.join("|").toStdString();
    }
    // Read and store differ only in the byte after the device: 00 reads, 01 stores. Both name cell
    // 4 and a count of 1.
    const int read = Rx("68 0B 00 08 07 00 04 00 01 00 16");
    const int store = Rx("68 0B 00 08 07 01 04 00 01 00 16");
    EXPECT_GE(read, 0);
    // A greater position in the log means a later frame. A store sent before the read could
    // overwrite a measurement without asking.
    EXPECT_GT(store, read);
    // Cell 4 was listed before it was emptied, so the store must replace its entry and not add a
    // second one.
    EXPECT_EQ(Numbers(false), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(memo->CellValue(), 6);
}

TEST_F(Rtm6xMemo, DeletesRunInRequestsOfTheirType)
{
    Open({"nocells", "cellgen 1 6", "nohistories", "histgen 1 1 4 3", "histgen 2 1 4 3", "histgen 3 1 4 3",
          "histgen 4 1 4 3", "histgen 5 1 4 3"});
    Press("BtnAskMeas");
    Press("BtnAskHist");
    ASSERT_EQ(Numbers(true).size(), 5u);

    // Cells 1, 2 and 5: 1 to 2, then 5 to 5.
    Check(false, {1, 2, 5});
    {
        DialogDriver d;
        d.Click("Yes");
        Press("BtnDelCheckedMeas");
        EXPECT_TRUE(d.Finished());
    }
    // Command 07 of type 01 carries the first and the last cell, not a count. Neighbouring checked
    // cells share one request: 1 to 2, then 5 to 5.
    const int first = Rx("68 0B 00 07 07 01 01 00 02 00 16");
    EXPECT_GE(first, 0);
    EXPECT_GT(Rx("68 0B 00 07 07 01 05 00 05 00 16"), first);
    EXPECT_EQ(Numbers(false), (std::vector<int>{3, 4, 6}));

    // A history in the middle cannot go; the last two go one by one.
    Check(true, {3});
    // Histories can only be removed from the end. With 3 checked alone, 4 and 5 would be left
    // behind it, so the button stays off.
    EXPECT_FALSE(memo->Button("BtnDelCheckedHist")->isEnabled());
    Check(true, {4, 5});
    // Row 2 is history 3. Unchecking it leaves 4 and 5, an unbroken end of the list, and the
    // button comes on.
    memo->HistList()->item(2)->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(memo->Button("BtnDelCheckedHist")->isEnabled());
    {
        DialogDriver d;
        d.Click("Yes");
        Press("BtnDelCheckedHist");
        EXPECT_TRUE(d.Finished());
    }
    // Type 03 names no history and takes away the last one, so two identical requests remove 5 and
    // then 4.
    EXPECT_EQ(TakenRx("68 0B 00 07 07 03 3C C3 C3 3C 16"), 2);
    EXPECT_EQ(Numbers(true), (std::vector<int>{1, 2, 3}));

    // All of them: one request of type 2, and of type 4.
    memo->Button("BtnCheckAllMeas")->click();
    memo->Button("BtnCheckAllHist")->click();
    for (const char* b : {"BtnDelCheckedMeas", "BtnDelCheckedHist"}) {
        // A driver for each press, because each delete asks its own question.
        DialogDriver d;
        d.Click("Yes");
        Press(b);
        EXPECT_TRUE(d.Finished());
    }
    EXPECT_EQ(TakenRx("68 0B 00 07 07 02 5A A5 A5 5A 16"), 1);
    EXPECT_EQ(TakenRx("68 0B 00 07 07 04 69 96 96 69 16"), 1);
    EXPECT_TRUE(Numbers(false).empty());
    EXPECT_TRUE(Numbers(true).empty());
    // Still the two requests of the first step: deleting everything did not go through the runs of
    // cells.
    EXPECT_EQ(TakenRx("68 0B 00 07 07 01"), 2);
}

TEST_F(Rtm6xMemo, AGroupedDownloadSavesAFilePerWeightingAndStopsAtACancel)
{
    // Cells 1..5 weigh C/F, A/S, C/S, A/F, C/F.
    Open({"nocells", "cellgen 1 5"});
    Press("BtnAskMeas");
    memo->GroupBox()->setChecked(true);
    // The checked cells form three groups: C/F with 1 and 5, A/S with 2, C/S with 3. Cell 4 is
    // left out, which also splits the reading into two runs.
    Check(false, {1, 2, 3, 5});
    QStringList titles;
    {
        DialogDriver d;
        SaveAs(d, &titles);
        SaveAs(d, &titles, false);   // the second group is cancelled: the third is not offered
        Press("BtnGetCheckedMeas");
        EXPECT_TRUE(d.Finished());
    }
    EXPECT_EQ(titles, (QStringList{"Save measure no 1, 5", "Save measure no 2"}));
    // Reading follows the cell numbers and not the groups: three cells from 1, then one from 5.
    // Sorting into files comes after that.
    EXPECT_GE(Rx("68 0B 00 08 07 00 01 00 03 00 16"), 0);
    EXPECT_GE(Rx("68 0B 00 08 07 00 05 00 01 00 16"), 0);
    const QByteArray cf = File("Measures_LCF.txt");
    // One heading line and one line for each of cells 1 and 5.
    EXPECT_EQ(cf.count("\r\n"), 3);
    EXPECT_TRUE(cf.contains("\r\n1\tRTM-61\t421/2009\t"));
    EXPECT_TRUE(cf.contains("\r\n5\tRTM-61\t421/2009\t"));
    // The cancelled group and the one no longer offered leave no file. The group saved before the
    // cancel is kept.
    EXPECT_TRUE(File("Measures_LAS.txt").isEmpty());
    EXPECT_TRUE(File("Measures_LCS.txt").isEmpty());
    EXPECT_FALSE(memo->TaskRunning());

    // Again into the existing group file: the box offers Append (chosen) or Overwrite.
    memo->Button("BtnUncheckAllMeas")->click();
    Check(false, {1, 5});
    QStringList box;
    {
        DialogDriver d;
        // The inner driver ends inside a step of the outer one. Its result is carried out in this
        // flag and checked after the task is over.
        bool innerDone = false;
        d.WaitFor([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; }, 10000);
        d.Do([&](QWidget* w) {
            // The box comes up inside the dialog's accept.
            DialogDriver inner;
            inner.WaitFor([](QWidget* x) { return qobject_cast<TConfirmForm*>(x) != nullptr; });
            inner.Inspect([&](QWidget* x) {
                // Collects what the box offers: the buttons, the radio buttons with a star at the
                // chosen one, and the check boxes that are visible.
                box = DialogDriver::ButtonTexts(x);
                for (QRadioButton* r : x->findChildren<QRadioButton*>())
                    box << r->text() + (r->isChecked() ? "*" : "");
                for (QCheckBox* c : x->findChildren<QCheckBox*>())
                    if (c->isVisible())
                        box << c->text();
            });
            inner.Click("OK");
            static_cast<QDialog*>(w)->accept();
            innerDone = inner.Finished();
        });
        Press("BtnGetCheckedMeas");
        EXPECT_TRUE(d.Finished());
        EXPECT_TRUE(innerDone);
    }
    EXPECT_TRUE(box.contains("Append*")) << box.join("|").toStdString();
    EXPECT_TRUE(box.contains("Overwrite")) << box.join("|").toStdString();
    EXPECT_TRUE(box.contains("Don't show it again for current action.")) << box.join("|").toStdString();
    // Three lines from the first save and two more measurements: appending does not repeat the
    // heading.
    EXPECT_EQ(File("Measures_LCF.txt").count("\r\n"), 5);
}

TEST_F(Rtm6xMemo, SingleFilesWithoutGroupingAndAnOpenedEditor)
{
    Open({"nocells", "cellgen 1 2"});
    Press("BtnAskMeas");
    memo->GroupBox()->setChecked(false);
    // Clicked rather than set, because click emits the clicked signal and setChecked does not.
    memo->NotepadBox()->click();
    QStringList opened;
    // Takes the place of starting an editor and records how each file would be opened. Only the
    // name is kept, since the temporary folder differs from run to run.
    memo->OnOpenFile = [&](const QString& how, const QString& file) { opened << how + " " + QFileInfo(file).fileName(); };
    Check(false, {1, 2});
    QStringList titles;
    {
        DialogDriver d;
        SaveAs(d, &titles);
        SaveAs(d, &titles);
        Press("BtnGetCheckedMeas");
        EXPECT_TRUE(d.Finished());
    }
    EXPECT_EQ(titles, (QStringList{"Save measure no 1", "Save measure no 2"}));
    // The proposed name is built from the date and time in the measurement, so cells 1 and 2 get
    // different files.
    EXPECT_EQ(opened, (QStringList{"notepad M 2009 02 02 09 11 01.txt", "notepad M 2009 03 03 10 12 02.txt"}));
    // Without grouping every file has its own heading and a single measurement, which makes two
    // lines.
    EXPECT_EQ(File("M 2009 02 02 09 11 01.txt").count("\r\n"), 2);
}

TEST_F(Rtm6xMemo, AHistoryComesInChunksAndIsKeptForSavingAgain)
{
    // 100 records of 10 samples with two channels: 50 bytes each, 81 to a reply.
    Open({"nohistories", "histgen 1 0 41 100", "histgen 2 1 4 0"});
    Press("BtnAskHist");
    Check(true, {1, 2});
    uint32_t remaining = 0;
    QStringList titles, seen;
    {
        DialogDriver d;
        d.WaitFor([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; }, 10000);
        d.Do([&](QWidget* w) {
            // The progress window exists only during the task, so the time left is read while the
            // save dialog is open and checked later.
            remaining = memo->Progress() ? memo->Progress()->Remaining() : 0;
            titles << w->windowTitle();
            static_cast<QDialog*>(w)->accept();
        });
        Answer(d, &seen, "OK");   // history 2 is empty
        Press("BtnGetCheckedHist");
        EXPECT_TRUE(d.Finished());
    }
    // Command 0B names the history, the first record in four bytes and the count in two, low byte
    // first. 51 is 81 records, and the next request starts at record 81 with 13, which is 19.
    EXPECT_GE(Rx("68 0D 00 0B 07 01 00 00 00 00 51 00 16"), 0);
    EXPECT_GE(Rx("68 0D 00 0B 07 01 51 00 00 00 13 00 16"), 0);   // only the 19 missing
    EXPECT_GT(remaining, 0u);
    EXPECT_EQ(titles, QStringList{"Save measurement history"});
    EXPECT_TRUE(seen.join("\n").contains("Empty history.")) << seen.join("|").toStdString();
    const QByteArray file = File("H 2009 05 02 09 01 00.txt");
    // Ten lines of heading, then one line for each sample: 100 records of 10 samples make 1000.
    EXPECT_EQ(file.count("\r\n"), 10 + 1000);
    // The empty history 2 came after it and did not replace the kept history 1.
    EXPECT_TRUE(memo->HasKeptHistory());
    ASSERT_TRUE(memo->Button("BtnSaveLastHist")->isEnabled());

    // With the file gone, saving does not meet an existing file, and what is read afterwards can
    // only come from the second save.
    QFile::remove(dir.path() + "/H 2009 05 02 09 01 00.txt");
    DialogDriver d;
    SaveAs(d, nullptr);
    memo->Button("BtnSaveLastHist")->click();
    EXPECT_TRUE(d.Finished());
    EXPECT_EQ(File("H 2009 05 02 09 01 00.txt").count("\r\n"), 10 + 1000);
}

TEST_F(Rtm6xMemo, StopEndsADownloadAndLateRepliesChangeNothing)
{
    Open({"nohistories", "histgen 1 0 41 3000"});
    Press("BtnAskHist");
    Check(true, {1});
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [&] {
        // Looks every 20 ms until at least one record has arrived, so the stop falls in the middle
        // of the download and not before its first reply. The timer runs within the progress
        // window's event loop while Press waits.
        if (memo->Task(TFormMemo::tkHistory).Received > 0 && memo->Progress()) {
            // The timer is stopped before the click, so it cannot fire again while the stop is
            // being handled.
            stop.stop();
            memo->Progress()->StopButton()->click();
        }
    });
    stop.start(20);
    Press("BtnGetCheckedHist");
    EXPECT_FALSE(memo->TaskRunning());
    // A history that was cut short is not kept, so it cannot be saved later as if it were
    // complete.
    EXPECT_FALSE(memo->HasKeptHistory());
    // A request that was pending already may still go out; nothing follows it: the
    // requests come to rest far short of the whole history.
    EXPECT_TRUE(WaitQuiet([&] { return CountRx("68 0D 00 0B"); }, 1000));
    // At 81 records to a request, 3000 records need 38 requests. The integer quotient is 37, so
    // the limit lies below a full download.
    EXPECT_LT(TakenRx("68 0D 00 0B"), 3000 / 81);
    EXPECT_TRUE(memo->Button("BtnAskHist")->isEnabled());
}

TEST_F(Rtm6xMemo, ClosingDuringATaskAsksFirst)
{
    Open({"nohistories", "histgen 1 0 41 3000"});
    Press("BtnAskHist");
    Check(true, {1});
    QStringList seen;
    // Press does not return before the task ends, so the attempt to close has to come from a timer
    // that fires while the download is running. The 3000 records keep it busy well past the delay.
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [&] {
        DialogDriver d;
        // Set up before close, which shows the question and waits for its answer.
        Answer(d, &seen, "No");
        memo->close();   // No: the window stays, the task goes on
        EXPECT_TRUE(d.Finished());
        EXPECT_TRUE(memo->TaskRunning());
        // The task goes on after No, so it has to be stopped here for Press to come back.
        memo->Progress()->StopButton()->click();
    });
    later.start(300);
    Press("BtnGetCheckedHist");
    EXPECT_TRUE(seen.join("\n").contains("Current task will be terminated.")) << seen.join("|").toStdString();
    EXPECT_TRUE(memo->isVisible() || !memo->isHidden());
}

TEST_F(Rtm6xMemo, WithAParentTheDownloadControlsAreHidden)
{
    plat::TopWindow parent(QStringLiteral("TTestParent"), QStringLiteral("parent"));
    Open({"nocells", "cellgen 1 3"}, {QStringLiteral("TAVORIX_ZEL_SHARE_ParentHandle%1|0").arg(parent.Handle())});
    ASSERT_TRUE(form->HasParent());
    // isHidden tells of the button itself, whatever the state of the window around it.
    for (const char* b : {"BtnGetCheckedMeas", "BtnGetCheckedHist", "BtnSaveLastHist"})
        EXPECT_TRUE(memo->Button(b)->isHidden()) << b;
    for (QCheckBox* c : {memo->GroupBox(), memo->NotepadBox(), memo->ExcelBox()})
        EXPECT_TRUE(c->isHidden());
    Press("BtnAskMeas");
    memo->Button("BtnCheckAllMeas")->click();
    // Only the downloads go with a parent. Listing, checking and deleting stay available.
    EXPECT_TRUE(memo->Button("BtnDelCheckedMeas")->isEnabled());
}

TEST_F(Rtm6xMemo, ARefusedDownloadIsReportedAndWhatCameIsOffered)
{
    // Cell 45 is listed, then the meter stops reading beyond cell 40.
    Open({"nocells", "cellgen 1 2", "cellgen 45", "cells 50"});
    Press("BtnAskMeas");
    // With 50 cells the listing reaches cell 45. The limit is lowered only afterwards, so the
    // refusal comes during the download.
    ASSERT_EQ(Numbers(false), (std::vector<int>{1, 2, 45}));
    Ctl("cells 40");
    memo->GroupBox()->setChecked(false);
    Check(false, {1, 2, 45});
    QStringList seen, titles;
    {
        DialogDriver d;
        // The message comes first, then the dialogs for what was read before the refusal. The
        // steps have to be queued in that order.
        Answer(d, &seen, "OK");
        SaveAs(d, &titles);
        SaveAs(d, &titles, false);
        Press("BtnGetCheckedMeas");
        EXPECT_TRUE(d.Finished());
    }
    EXPECT_TRUE(seen.join("\n").contains("Reading measurements from meter memory was unsuccessful."))
        << seen.join("|").toStdString();
    // Cells 1 and 2 were read in a request of their own, so they are offered in spite of the
    // error. Cell 45 has no data and no dialog.
    EXPECT_EQ(titles, (QStringList{"Save measure no 1", "Save measure no 2"}));
    EXPECT_EQ(File("M 2009 02 02 09 11 01.txt").count("\r\n"), 2);
    EXPECT_FALSE(memo->TaskRunning());
}

TEST_F(Rtm6xMemo, AHeaderThatDoesNotDescribeItsRecordsIsSkippedWithAMessage)
{
    // A header whose record size (7) is not 10 x (1 + 2 x 2) for interval 0 and two channels.
    const QString header = QStringLiteral("000000000000" "D824" "F1FF" "00" "04010000" "0700" "00000901" "05D907" "03000000");
    Open({"nohistories", "history 1 " + header + " 000102030405060708090A0B0C0D0E0F1011121314",
          "histgen 2 1 4 3"});
    Press("BtnAskHist");
    Check(true, {1, 2});
    QStringList seen, titles;
    {
        DialogDriver d;
        Answer(d, &seen, "OK");
        // After the message the task goes on with history 2 and offers its file as usual.
        SaveAs(d, &titles);
        Press("BtnGetCheckedHist");
        EXPECT_TRUE(d.Finished());
    }
    EXPECT_TRUE(seen.join("\n").contains("The header of history no 1 does not match its records."))
        << seen.join("|").toStdString();
    // The header alone is enough to refuse the history: ten samples of 5 bytes need 50 bytes, not
    // 7. Splitting the records by a wrong size would give false values.
    EXPECT_EQ(TakenRx("68 0D 00 0B 07 01"), 0);   // no record of history 1 was asked for
    // The one dialog belongs to history 2.
    EXPECT_EQ(titles.size(), 1);
}
