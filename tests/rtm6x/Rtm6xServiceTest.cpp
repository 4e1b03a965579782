// The service window against the simulated RTM-6x: the refresh and the writes between
// enter and leave blocks, the values read back, the tab keys, the FLASH page and the
// raw command page; the request bytes are read in the simulator's log.
#include "Rtm6xSimFixture.h"

#include "Comm32QB.h"
#include "DialogDriver.h"
#include "QUB1.h"
#include "RTM6xService.h"
#include "RTM6xWindowSet.h"
#include "SpyCOM.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

using namespace rtm6x;
using namespace rtm6xtest;

namespace {

// A whole frame: 68, the length of the frame low byte first (09 00 for these nine bytes), the
// command 60, 07, the data and 16. Enter and leave differ only in the first data byte, 01 or 00.
const QString kEnter = "68 09 00 60 07 01 A5 36 16";
const QString kLeave = "68 09 00 60 07 00 A5 36 16";

// Each test gets its own simulator and main window; service is null until Open has run, so a test
// calls that first.
class Rtm6xService : public Rtm6xSimFixture {
protected:
    TFormService* service = nullptr;
    void Open()
    {
        Start({}, {}, true, std::make_unique<TRtm6xWindowSet>());
        ASSERT_TRUE(Polling()) << sim->Dump().toStdString();
        form->BtnServiceClick();
        service = dynamic_cast<TFormService*>(form->ServiceWindowPtr());
        ASSERT_NE(service, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return service->AllKnown(); })) << sim->Dump().toStdString();
        // ... and its reads' service session answered to its end.
        ASSERT_TRUE(WaitUntil([&] { return !form->Requests().IsQueued(cmdService); })) << sim->Dump().toStdString();
    }
    // The lines of the simulator's log from `from` on that took these frames, in order.
    bool InOrder(const QStringList& frames, int from)
    {
        for (const QString& f : frames) {
            // Rx waits for a line not yet logged, so the caller need not wait after a click; a
            // frame that never comes ends the search with false.
            const int at = Rx(f, from);
            if (at < 0)
                return false;
            // The search goes on behind the match, so a frame listed twice needs two lines; other
            // lines may lie between.
            from = at + 1;
        }
        return true;
    }
    static void Key(QWidget* w, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
};

} // namespace

TEST_F(Rtm6xService, TheRefreshReadsEverythingInServiceModeAndFillsTheBoxes)
{
    Open();
    // Command 61 reads the parameters, 63 the serial number and year and 62 the contrast, each
    // with data 00; 05 asks for the clock and comes after the leave.
    EXPECT_TRUE(InOrder({kEnter, "68 07 00 61 07 00 16", "68 07 00 63 07 00 16", "68 07 00 62 07 00 16", kLeave,
                         "68 07 00 05 07 00 16"},
                        0));
    EXPECT_EQ(service->windowTitle(), "RTM6x SERWIS");
    EXPECT_EQ(service->Header()->text(), QString::fromUtf8("Parametry miernika"));
    EXPECT_EQ(service->ReadValue(1)->text(), "POLSKI");
    EXPECT_EQ(service->ReadValue(2)->text(), "TAK");
    EXPECT_EQ(service->ReadValue(3)->text(), "32");
    EXPECT_EQ(service->ReadValue(4)->text(), "421");
    EXPECT_EQ(service->ReadValue(5)->text(), "2009");
    // The values read also preset the entry controls, so contrast 32 and serial 421 appear twice,
    // as text and as entry.
    EXPECT_EQ(service->Microphone()->currentIndex(), 0);
    EXPECT_EQ(service->LanguageList()->currentIndex(), 0);
    EXPECT_TRUE(service->DataLogger()->isChecked());
    EXPECT_EQ(service->Contrast()->Value(), 32);
    EXPECT_EQ(service->SerialBox()->text(), "421");
    EXPECT_EQ(service->YearBox()->text(), "2009");
    EXPECT_TRUE(WaitUntil([&] { return service->ReadValue(6)->text() != QString::fromUtf8("———"); }));
    // All known: later replies queue no further reads.
    const int reads = TakenRx("68 07 00 61 07 00 16");
    // The meter is polled meanwhile, so replies do arrive during the 1200 ms; the count must not
    // move.
    RunEventsFor(1200);
    EXPECT_EQ(TakenRx("68 07 00 61 07 00 16"), reads);
}

TEST_F(Rtm6xService, WritesGoBetweenEnterAndLeave)
{
    Open();
    // Each write once the one before is answered to its end (the next one waits behind
    // it in the queue, so a user's next click does not come before that either).
    const auto answered = [&] { return WaitUntil([&] { return !form->Requests().IsQueued(cmdService); }); };
    // The log already holds the enter and leave frames from Open, so each search starts at its
    // present end.
    int from = int(sim->Lines().size());
    service->findChild<QToolButton*>("BtnContUp")->click();
    EXPECT_TRUE(InOrder({kEnter, "68 07 00 62 07 01 16", kLeave}, from));
    ASSERT_TRUE(answered());

    from = int(sim->Lines().size());
    service->Microphone()->setCurrentIndex(1);
    service->LanguageList()->setCurrentIndex(0);
    service->Contrast()->SetValue(20);
    service->DataLogger()->setChecked(true);
    ASSERT_TRUE(service->SetButton()->isEnabled());
    service->SetButton()->click();
    // After the write mark 01 come microphone 1, language 0, contrast 20 (14) and data logger 01.
    EXPECT_TRUE(InOrder({kEnter, "68 0B 00 61 07 01 01 00 14 01 16", kLeave}, from));
    ASSERT_TRUE(answered());

    from = int(sim->Lines().size());
    service->SerialBox()->setText("123");
    service->YearBox()->setText("2008");
    service->SetSNButton()->click();
    EXPECT_TRUE(InOrder({kEnter, "68 0B 00 63 07 01 7B 00 D8 07 16", kLeave}, from));
    // A year of 1999 or a contrast of 0 switches its button off as soon as the entry is made,
    // before anything is sent.
    service->YearBox()->setText("1999");
    EXPECT_FALSE(service->SetSNButton()->isEnabled());
    service->Contrast()->SetValue(0);
    EXPECT_FALSE(service->SetButton()->isEnabled());
}

TEST_F(Rtm6xService, TheTabStripKeysAndTheRefreshOnComingBack)
{
    Open();
    QTabBar* tabs = service->Tabs();
    // End goes to the last of the three tabs, Left one back and Home to the first; the heading
    // follows the tab.
    Key(tabs, Qt::Key_End);
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_EQ(service->Header()->text(), "Port komunikacji");
    Key(tabs, Qt::Key_Left);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(service->Header()->text(), QString::fromUtf8("Pamięć FLASH miernika"));
    // Counted with the log caught up, so that a read the simulator has already taken is not
    // mistaken for the one Home starts.
    const int reads = TakenRx("68 07 00 61 07 00 16");
    Key(tabs, Qt::Key_Home);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(WaitUntil([&] { return CountRx("68 07 00 61 07 00 16") > reads; }));
}

TEST_F(Rtm6xService, TheFlashPageReadsAPieceOfAPage)
{
    Open();
    service->Tabs()->setCurrentIndex(1);
    struct Case {
        const char *page, *address, *size;
        bool enabled;
        const char* kinds;
    };
    // 0x20F is 527, so one byte ends exactly at 528 and two do not fit. The last case must stay
    // valid, as its entries remain in the boxes for the click below.
    const Case cases[] = {
        {"0", "0x20F", "1", true, "DEC HEX DEC"},
        {"0", "0x20F", "2", false, "DEC HEX DEC"},
        {"4096", "0", "528", false, "DEC DEC DEC"},
        {"FFF", "0", "528", true, "HEX DEC DEC"},
        {"5", "0x010", "16", true, "DEC HEX DEC"},
    };
    for (const Case& c : cases) {
        service->FlashEntry(0)->setText(c.page);
        service->FlashEntry(1)->setText(c.address);
        service->FlashEntry(2)->setText(c.size);
        EXPECT_EQ(service->FlashButton()->isEnabled(), c.enabled) << c.page << " " << c.address << " " << c.size;
        EXPECT_EQ(service->FlashKind(0)->text() + " " + service->FlashKind(1)->text() + " " + service->FlashKind(2)->text(),
                  c.kinds);
    }
    const int from = int(sim->Lines().size());
    service->FlashButton()->click();
    EXPECT_TRUE(InOrder({kEnter, "68 0C 00 70 07 05 00 10 00 10 00 16", kLeave}, from));
    ASSERT_TRUE(WaitUntil([&] { return !service->Pane()->Entries().IsEmpty(); }));
    EXPECT_EQ(service->Pane()->Title(), "Strona: 5   Adres: 0x010   Rozmiar: 16");
    EXPECT_EQ(meterlink::EntriesTotalBytes(service->Pane()->Entries()), 16u);
    EXPECT_EQ(service->Address()->text(), " 0x010 ");
    EXPECT_FALSE(service->ReadoutValue(6)->text().isEmpty());
    // The sixteen bytes stand on one line.
    EXPECT_EQ(service->Pane()->BytesPerLine(), 16);

    // Values of their widest kind stand side by side, each column starting where the
    // previous heading or value ends, the last one inside the window.
    const QByteArray reply = QByteArray::fromHex("681300F0070000" "0500" "1000" "0400" "9F3F0BBC" "16");
    // The reply repeats page 5, address 16 and size 4 before its data. 9F 3F 0B BC is 0xBC0B3F9F,
    // or 3154853791 - 4294967296 = -1140113505 when signed, a long text with a minus sign that
    // puts the column widths to the test.
    service->HandleServiceReply(reply);
    // Runs the layout now; otherwise the positions checked below could still belong to the earlier
    // texts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(service->ReadoutValue(4)->text(), " | -1140113505");
    EXPECT_EQ(service->ReadoutValue(6)->text(), " | -8.499055e-03");
    for (int i = 0; i < 7; ++i) {
        QLabel* v = service->ReadoutValue(i);
        EXPECT_GE(v->width(), v->sizeHint().width()) << i;
        if (i < 6) {
            EXPECT_LE(v->geometry().right(), service->ReadoutValue(i + 1)->x()) << i;
        }
        EXPECT_LE(v->mapTo(service, QPoint(v->sizeHint().width(), 0)).x(), service->width()) << i;
    }
    service->findChild<QToolButton*>("BtnClear")->click();
    EXPECT_TRUE(service->Pane()->Entries().IsEmpty());
    EXPECT_TRUE(service->ReadoutValue(0)->text().isEmpty());
}

TEST_F(Rtm6xService, TheRawPageSendsFramesAndBytesAndRefusesBadItems)
{
    Open();
    service->Tabs()->setCurrentIndex(2);
    int from = int(sim->Lines().size());
    service->CommandBox(0)->setText("1");
    // Row 0 wraps the command in a frame, here six bytes with no data; row 5 sends the bytes of
    // its box as they stand, so the test types a whole frame there.
    service->SendRow(0);
    EXPECT_GE(Rx("68 06 00 01 07 16", from), 0);

    from = int(sim->Lines().size());
    service->DataBox(5)->setText("68 07 00 62 07 00 16");
    service->SendRow(5);
    EXPECT_GE(Rx("68 07 00 62 07 00 16", from), 0);

    struct Case {
        const char *command, *data;
        const char* message;
    };
    // Empty data is allowed, so the first case can fail only on its command; the others have a
    // good command and fail on their data.
    const Case cases[] = {
        {"", "", "Niewłaściwa wartość polecenia"},
        {"2", "1G", "Niewłaściwa wartość danych"},
        {"2", "0x12G4", "Niewłaściwa wartość danych"},
    };
    for (const Case& c : cases) {
        service->CommandBox(1)->setText(c.command);
        service->DataBox(1)->setText(c.data);
        QStringList seen;
        // The driver is set up before SendRow, because the message is shown and answered while
        // that call runs.
        DialogDriver d;
        d.Inspect([&](QWidget* w) { seen = DialogDriver::Texts(w); }).Click("OK");
        service->SendRow(1);
        EXPECT_TRUE(d.Finished());
        EXPECT_TRUE(seen.join("\n").contains(QString::fromUtf8(c.message))) << seen.join("|").toStdString();
    }
    // Longer than the port sends whole: refused with a message, nothing queued.
    service->DataBox(6)->setText(QString("00 ").repeated(int(form->Comm()->SizeBufTXD()) + 1));
    QStringList seen;
    DialogDriver d;
    d.Inspect([&](QWidget* w) { seen = DialogDriver::Texts(w); }).Click("OK");
    // Each 00 in the text makes one byte, so the box holds one byte more than SizeBufTXD gives.
    service->SendRow(6);
    EXPECT_TRUE(d.Finished());
    EXPECT_TRUE(seen.join("\n").contains(QString::fromUtf8("bufor nadawczy"))) << seen.join("|").toStdString();
}

TEST_F(Rtm6xService, ClosingTakesItsBlocksOutOfTheQueue)
{
    Open();
    // The close follows the refresh with no wait, so that there are blocks to take out of the
    // queue.
    service->BtnRefreshClick();
    service->close();
    EXPECT_TRUE(WaitUntil([&] { return form->ServiceWindowPtr() == nullptr; }));
    // (A leave may come back when the meter still reports its service mode.)
    for (uint8_t c : {cmdParameters, cmdContrast, cmdSerial, cmdFlash})
        EXPECT_FALSE(form->Requests().IsQueued(c)) << int(c);
}
