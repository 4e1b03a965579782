/*
 * Drives the traffic viewer window as a user and a meter program would, and checks its panes,
 * navigation, readout, colours, settings and files. Blocks go in through the window, which posts
 * them; they become entries of the receive (0), frame (1) or send (2) pane only when events are
 * handled, so the tests add, flush and then look. One sequence counter runs across the three panes
 * and gives the order of arrival that navigation and saved files rely on. Modal dialogs are
 * answered by a driver whose steps must be queued before the call that opens the dialog.
 */
#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "FormSpyCOM.h"
#include "SpyCOMFile.h"
#include "SpyCOMHelpers.h"
#include "TavBusFun.h"
#include "TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QKeyEvent>

#include <memory>
#include <thread>

using namespace meterlink;

namespace {

// Builds a kind-A frame: 0x68, the length low byte first, command, 2, data, 0x16. The length
// counts the whole frame, six bytes more than the data, so data "x" with command 0x81 gives 68 07
// 00 81 02 78 16.
QByteArray FrameA(uint8_t command, const QByteArray& data)
{
    QByteArray f;
    const int n = 6 + int(data.size());
    f.append(char(0x68)).append(char(n & 0xFF)).append(char(n >> 8)).append(char(command)).append(char(2));
    f.append(data).append(char(0x16));
    return f;
}

// A kind-B frame: header length 12, flags (bit 0: data CRC), D data bytes.
QByteArray FrameB(uint32_t flags, QByteArray data)
{
    // The data CRC is appended before the length field is written, so the length counts it too:
    // four data bytes give a length of 6.
    if (flags & 1) {
        const uint16_t crc = Crc16Modbus(reinterpret_cast<const uint8_t*>(data.constData()), int(data.size()));
        data.append(char(crc & 0xFF)).append(char(crc >> 8));
    }
    QByteArray f;
    f.append(char(0x10)).append(char(12));
    for (int i = 0; i < 4; ++i)
        f.append(char((flags >> (8 * i)) & 0xFF));
    f.append(QByteArray(4, 0));
    f.append(char(data.size() & 0xFF)).append(char(data.size() >> 8));
    // The header CRC covers the ten bytes after the first two: flags (4), zeros (4) and data
    // length (2). Like the data CRC it goes in low byte first.
    const uint16_t crc = Crc16Modbus(reinterpret_cast<const uint8_t*>(f.constData()) + 2, 10);
    f.append(char(crc & 0xFF)).append(char(crc >> 8));
    f.append(data).append(char(0x11));
    return f;
}

// sendEvent delivers straight to the widget and returns after handling, so the effect can be
// checked on the next line, whichever widget has the focus.
void KeyClick(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

// A release reports no button as still held, the other types the left one, as Qt does for real
// clicks.
void Mouse(QWidget* w, QEvent::Type type, QPoint at)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The pointer is into the array's own storage, so it holds only while the array lives unchanged.
const uint8_t* U(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }

// A shown window with the modes and frame formats the meter programs use: separation by entry in
// the receive pane, kind-A frame colours in the other two.
struct Viewer {
    std::unique_ptr<TFormSpyCOM> w = std::make_unique<TFormSpyCOM>();
    Viewer()
    {
        w->SetViewModes(3, 3, 3);
        w->SetFrameFormats(1, 2, 2);
        w->show();
        QApplication::processEvents();
    }
    // Only hands the block over; entries appear after Flush. The byte array may be gone by then,
    // as with the temporaries passed in these tests.
    void Add(int pane, const QByteArray& b)
    {
        if (pane == 0)
            w->AddReceived(nullptr, U(b), uint32_t(b.size()));
        else if (pane == 1)
            w->AddFrame(nullptr, U(b), uint32_t(b.size()));
        else
            w->AddSent(nullptr, U(b), uint32_t(b.size()));
    }
    void Flush() { QApplication::processEvents(); }
    const TrafficEntryList& E(int pane) const { return w->Pane(pane)->Entries(); }
};

// The arrival numbers of one pane's entries, which show both their order and how they interleave
// with the other panes.
std::vector<uint32_t> Sequences(const TrafficEntryList& list)
{
    std::vector<uint32_t> s;
    for (int i = 0; i < list.Count(); ++i)
        s.push_back(list.Entry(i).Sequence);
    return s;
}

} // namespace

TEST(TrafficViewer, SettingsWordOfTheMeterPrograms)
{
    TFormSpyCOM w;
    // Three two-bit modes fill bits 0 to 5 (3, 3, 3 is 3F); the formats take a byte each from bit
    // 8 up, receive pane lowest. So formats 1, 0, 1 read 01 00 01 from the top, and 1, 2, 2 read
    // 02 02 01.
    EXPECT_EQ(w.Settings(), 0x0100013Fu);   // at creation: modes 3,3,3, formats 1,0,1
    EXPECT_EQ(w.windowTitle(), "Bufor portu komunikacji");
    w.SetViewModes(3, 3, 3);
    w.SetFrameFormats(1, 2, 2);
    EXPECT_EQ(w.Settings(), TFormSpyCOM::kMeterProgramSettings);
    EXPECT_EQ(w.Pane(1)->FrameFormat(), 2);
    // A format above 3 leaves that pane's format alone.
    w.SetFrameFormats(0, 7, 3);
    EXPECT_EQ(w.Pane(0)->FrameFormat(), 0);
    EXPECT_EQ(w.Pane(1)->FrameFormat(), 2);
    EXPECT_EQ(w.Pane(2)->FrameFormat(), 3);
    // Mode 0 hides a pane.
    w.SetViewModes(1, 0, 2);
    EXPECT_FALSE(w.PaneSettings(1).Shown);
    EXPECT_EQ(w.Pane(0)->ViewMode(), 1);
    EXPECT_EQ(w.Pane(2)->ViewMode(), 2);

    w.SetPortName("COM3 & co");
    // The ampersand is doubled in the title only; the port name is given with a single one.
    EXPECT_EQ(w.windowTitle(), "COM3 && co - Bufor portu komunikacji");
    w.SetPortName("");
    EXPECT_EQ(w.windowTitle(), "Bufor portu komunikacji");
    EXPECT_EQ(PaneTitle(0), "Receive buffer:");   // the tests run under an English locale
    // The action is found by its caption without the key, while its text carries the key after a
    // tab.
    EXPECT_EQ(w.MenuAction("Włącz receive buffer")->text(), "Włącz receive buffer\t<F1>");
}

TEST(TrafficViewer, BlocksReachTheirPanesInOrder)
{
    Viewer v;
    // Numbers are given in the order of the calls, across the panes: receive 1, send 2, frame 3.
    // The empty block and the null pointer use up no number, as the total of 53 further down
    // shows.
    v.Add(0, "abc");
    v.Add(2, FrameA(1, {}));
    v.Add(1, FrameA(0x81, "x"));
    v.Add(0, QByteArray());                        // no bytes: nothing
    v.w->AddReceived(nullptr, nullptr, 3);
    EXPECT_EQ(v.E(0).Count(), 0);                  // posted, not yet handled
    v.Flush();
    EXPECT_EQ(Sequences(v.E(0)), (std::vector<uint32_t>{1}));
    EXPECT_EQ(Sequences(v.E(2)), (std::vector<uint32_t>{2}));
    EXPECT_EQ(Sequences(v.E(1)), (std::vector<uint32_t>{3}));

    // With BtnGo up blocks are lost, not kept for later.
    v.w->SetRunning(false);
    v.Add(0, "lost");
    v.Flush();
    v.w->SetRunning(true);
    // A second flush after switching on again would bring out the block if it had only been held
    // back.
    v.Flush();
    EXPECT_EQ(v.E(0).Count(), 1);

    // A hidden pane takes nothing.
    v.w->SetViewModes(3, 0, 3);
    v.Add(1, FrameA(0x81, "y"));
    // Flushed while the pane is still hidden, so that the block is handled in that state; the
    // flush after showing it again proves nothing was kept.
    v.Flush();
    v.w->SetViewModes(3, 3, 3);
    v.Flush();
    EXPECT_EQ(v.E(1).Count(), 1);

    // From another thread.
    std::thread t([&] {
        for (int i = 0; i < 50; ++i)
            v.Add(2, QByteArray(10, char(i)));
    });
    // Joined before the flush, so that all 50 blocks are posted by the time events are handled.
    t.join();
    v.Flush();
    EXPECT_EQ(v.E(2).Count(), 51);
    // 3 entries at first and 50 from the thread; the lost block and the one for the hidden pane
    // were not counted.
    EXPECT_EQ(v.w->SequenceCounter(), 53u);
    // Send pane: one frame of 6 bytes and 50 blocks of 10 make 51 entries and 506 bytes. The frame
    // pane's 7 bytes are the six of an empty frame and "x".
    EXPECT_EQ(v.w->StatusSizeText(), " (1)  3 B  |  (1)  7 B  |  (51)  506 B  ");

    // Clear all: the next entry is number 1 again.
    v.w->BtnClearClick();
    EXPECT_EQ(v.E(2).Count(), 0);
    v.Add(1, "z");
    v.Flush();
    EXPECT_EQ(Sequences(v.E(1)), (std::vector<uint32_t>{1}));
}

TEST(TrafficViewer, NavigationFollowsTheOrderOfArrival)
{
    Viewer v;
    v.Add(0, "r1");     // 1
    v.Add(2, "s2");     // 2
    v.Add(1, "f3");     // 3
    v.Add(0, "r4");     // 4
    v.Add(2, "s5");     // 5
    v.Flush();
    // Where navigation stands, as pane index and sequence number: the entry under the caret of the
    // active pane.
    const auto at = [&] {
        TDualBuf* p = v.w->ActivePane();
        const int i = EntryIndexAt(p->Entries(), p->ActiveView()->Caret().CaretPosition);
        return std::make_pair(v.w->ActivePane() == v.w->Pane(0) ? 0 : v.w->ActivePane() == v.w->Pane(1) ? 1 : 2,
                              EntrySequence(p->Entries(), i));
    };
    v.w->GoHome();
    EXPECT_EQ(at(), std::make_pair(0, 1u));
    // Going to an entry also selects it, here the two bytes of "r1".
    EXPECT_EQ(v.w->ActivePane()->ActiveView()->Selection().Length, 2u);
    v.w->GoBack();                                  // from 1: the same entry again
    EXPECT_EQ(at(), std::make_pair(0, 1u));
    v.w->GoFore();
    EXPECT_EQ(at(), std::make_pair(2, 2u));
    v.w->GoFore();
    EXPECT_EQ(at(), std::make_pair(1, 3u));
    v.w->GoEnd();
    EXPECT_EQ(at(), std::make_pair(2, 5u));
    v.w->GoFore();                                  // from the highest: the same again
    EXPECT_EQ(at(), std::make_pair(2, 5u));
    // Entries of a hidden pane are skipped.
    v.w->SetViewModes(3, 0, 3);
    // From 1 the next is 2 in the send pane; 3 lies in the hidden frame pane, so the step after
    // that lands on 4 in the receive pane.
    v.w->GoHome();
    v.w->GoFore();
    v.w->GoFore();
    EXPECT_EQ(at(), std::make_pair(0, 4u));
    // Keys of the window: Ctrl+Up is Home, Delete clears, Enter toggles BtnGo.
    KeyClick(v.w->ActivePane()->ActiveView(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(at(), std::make_pair(0, 1u));
    KeyClick(v.w->ActivePane()->ActiveView(), Qt::Key_Return);
    EXPECT_FALSE(v.w->Running());
    // Clearing works although recording was stopped by the Enter before it.
    KeyClick(v.w->ActivePane()->ActiveView(), Qt::Key_Delete);
    EXPECT_EQ(v.E(0).Count(), 0);
    // F3 with a pane hidden does nothing; F1 toggles the first shown pane's recording.
    KeyClick(v.w.get(), Qt::Key_F3);
    EXPECT_TRUE(v.w->Pane(2)->Recording());
    KeyClick(v.w.get(), Qt::Key_F1);
    EXPECT_FALSE(v.w->Pane(0)->Recording());
    KeyClick(v.w.get(), Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(v.w->Pane(0)->Recording());
    EXPECT_TRUE(v.w->Pane(2)->Recording());
}

TEST(TrafficViewer, TypedValuesAtTheCaret)
{
    Viewer v;
    v.Add(0, QByteArray("\x12\x34", 2));
    v.Add(0, QByteArray("\x56\x78\x9a", 3));
    v.Add(1, FrameA(0x81, QByteArray("\x12\x34", 2)));
    v.Flush();
    v.w->ReadValuesAt(v.w->Pane(0), 0, true);
    // The receive pane reads on into the next entry.
    EXPECT_EQ(v.w->ReadoutCount(), 4);
    // Little-endian by default: 12 34 reads as 0x3412, 13330. The 32-bit value takes 56 78 from
    // the second entry and gives 0x78563412, 2018915346.
    EXPECT_EQ(v.w->ReadoutValue(2), " | 13330");
    EXPECT_EQ(v.w->ReadoutValue(5), " | 2018915346");
    EXPECT_EQ(v.w->SequenceText(), " 1 ");
    v.w->Button("BtnBigEn")->click();
    // Big-endian the same two bytes are 0x1234, 4660. The button is a toggle, so the second click
    // restores the default for the rest of the test.
    EXPECT_EQ(v.w->ReadoutValue(2), " | 4660");
    v.w->Button("BtnBigEn")->click();

    // In the frame pane: two bytes before the end of the frame only int8 and int16.
    TDualBuf* frames = v.w->Pane(1);
    // The active pane follows the focus, and the change is looked at only after events were
    // handled.
    frames->ActiveView()->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(v.w->ActivePane(), frames);
    // The frame is 68 08 00 81 02 12 34 16, eight bytes; from offset 6 only 34 16 remain, too few
    // for a 32-bit value, whose row stays empty.
    v.w->ReadValuesAt(frames, 6, true);
    EXPECT_EQ(v.w->ReadoutCount(), 2);
    EXPECT_NE(v.w->ReadoutValue(2), " |");
    EXPECT_EQ(v.w->ReadoutValue(4), " |");
    EXPECT_EQ(v.w->ReadoutName(7), " | bin16");
    // The frame came after the two receive entries, so its number is 3; the offset is counted
    // within the pane's data.
    EXPECT_EQ(v.w->SequenceText(), " 3 ");
    EXPECT_EQ(v.w->OffsetText(), " 6 ");
    // At the end of the data: nothing to read, the readout is reset.
    v.w->ReadValuesAt(frames, 8, true);
    EXPECT_EQ(v.w->ReadoutCount(), 0);
    EXPECT_EQ(v.w->ReadoutValue(0), "");
    EXPECT_EQ(v.w->ReadoutName(7), " | bin");
}

TEST(TrafficViewer, FrameColoursAndCopies)
{
    const QColor win(255, 255, 255), txt(0, 0, 0);
    const QByteArray a = FrameA(0x81, "abc");
    const uint32_t n = uint32_t(a.size());
    // The frame has 9 bytes: start 0, length 1 and 2, command 3, the fixed 2 at 4, data 5 to 7,
    // end 8. The flag brk marks the last byte of a part: start, header and data. Start and end
    // share one background.
    struct Want { uint32_t i; QColor bg; QColor fg; bool brk; } wantA[] = {
        {0, {255, 224, 0}, txt, true}, {1, {224, 255, 224}, {0, 0, 128}, false},
        {3, {224, 255, 224}, {0, 0, 255}, false}, {4, {224, 255, 224}, {0, 128, 0}, true},
        {5, {255, 255, 224}, txt, false}, {n - 2, {255, 255, 224}, txt, true}, {n - 1, {255, 224, 0}, txt, false}};
    for (const Want& w : wantA) {
        const ByteStyle s = StyleOfByte(U(a), n, 0, w.i, 2, win, txt);
        EXPECT_EQ(s.background, w.bg) << w.i;
        EXPECT_EQ(s.text, w.fg) << w.i;
        EXPECT_EQ(s.breakAfter, w.brk) << w.i;
    }
    // A frame with a trailing byte is no whole frame: plain colours.
    const QByteArray more = a + "x";
    EXPECT_EQ(StyleOfByte(U(more), n + 1, 0, 0, 2, win, txt).background, win);
    // Frame separation: odd entries light green, even light yellow.
    EXPECT_EQ(StyleOfByte(U(a), n, 1, 0, 1, win, txt).background, QColor(224, 255, 224));
    EXPECT_EQ(StyleOfByte(U(a), n, 2, 0, 1, win, txt).background, QColor(255, 255, 224));

    // 21 bytes: start 0, header length 1, flags 2 to 5, zeros 6 to 9, data length 10 and 11,
    // header CRC 12 and 13, data 14 to 17, data CRC 18 and 19, end 20.
    const QByteArray b = FrameB(1, "wxyz");
    ASSERT_TRUE(IsWholeFrameB(U(b), int(b.size())));
    const uint32_t m = uint32_t(b.size());
    // Both CRCs are red, and a part ends after the second byte of each. Counted from the end, m -
    // 3 and m - 2 are the data CRC.
    struct Want wantB[] = {
        {0, {255, 224, 0}, txt, true}, {1, win, {0, 0, 128}, false}, {2, {224, 255, 224}, {0, 0, 255}, false},
        {6, {224, 255, 224}, {0, 128, 0}, false}, {10, {224, 255, 224}, {0, 0, 128}, false},
        {12, {224, 255, 224}, {255, 0, 0}, false}, {13, {224, 255, 224}, {255, 0, 0}, true},
        {14, {255, 255, 224}, {0, 0, 255}, false}, {15, {255, 255, 224}, {0, 128, 0}, false},
        {m - 3, {255, 255, 224}, {255, 0, 0}, false}, {m - 2, {255, 255, 224}, {255, 0, 0}, true},
        {m - 1, {255, 224, 0}, txt, false}};
    for (const Want& w : wantB) {
        const ByteStyle s = StyleOfByte(U(b), m, 0, w.i, 3, win, txt);
        EXPECT_EQ(s.background, w.bg) << w.i;
        EXPECT_EQ(s.text, w.fg) << w.i;
        EXPECT_EQ(s.breakAfter, w.brk) << w.i;
    }

    // The copy of a selection over two entries is one line of hex pairs.
    Viewer v;
    v.Add(0, QByteArray("\x01\x02", 2));
    v.Add(0, QByteArray("\xab\xcd", 2));
    v.Flush();
    TBufView* hex = v.w->Pane(0)->HexView();
    // Positions run on across entries, so 1, 2 and 3 are the last byte of the first entry and both
    // of the second.
    hex->Select(1, 4, 1);
    hex->CopySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), "02 AB CD");
}

// The lines between two line starts, counted at once, are the lines stepped through
// one by one (entries of whole lines, a short one, the end after a full last line).
TEST(TrafficViewer, LinesBetweenLineStarts)
{
    Viewer v;
    v.w->SetViewModes(1, 3, 3);
    v.Add(0, "x");
    v.Flush();
    TBufView* hex = v.w->Pane(0)->HexView();
    const int bpl = hex->BytesPerLine();
    // With a single byte per line, short and full lines could not be told apart.
    ASSERT_GT(bpl, 1);
    // Lengths that fill whole lines exactly are mixed with short ones, because an entry begins on
    // a new line: after a short last line the next start is nearer than a full line away.
    for (int n : {2 * bpl, 3, bpl, 1, 70})
        v.Add(0, QByteArray(n, 'a'));
    v.Flush();
    std::vector<uint32_t> starts{0};
    // Steps from start to start until the end of the data, which is itself the last element.
    // NextLineStart has to advance each time or this would not finish.
    const uint32_t total = EntriesTotalBytes(v.E(0));
    while (starts.back() < total)
        starts.push_back(hex->NextLineStart(starts.back()));
    for (size_t i = 0; i < starts.size(); ++i)
        for (size_t k = i; k < starts.size(); ++k)
            EXPECT_EQ(hex->LinesBetween(starts[i], starts[k]), uint32_t(k - i)) << starts[i] << ".." << starts[k];
}

TEST(TrafficViewer, CaretLinesAndMouse)
{
    Viewer v;
    v.w->SetViewModes(1, 3, 3);
    v.Add(0, QByteArray(70, 'a'));
    v.Add(0, QByteArray(3, 'b'));
    v.Flush();
    TBufView* hex = v.w->Pane(0)->HexView();
    const int bpl = hex->BytesPerLine();
    ASSERT_GT(bpl, 3);
    // The first entry must take more than one line, or there would be no line start inside an
    // entry to test.
    ASSERT_LT(bpl, 70);
    // Position 0 has no kind, although an entry and a line begin there; the marks are for
    // boundaries between data.
    EXPECT_EQ(hex->PositionKind(0), TBufView::PosNone);
    EXPECT_EQ(hex->PositionKind(70), TBufView::PosEntryStart | TBufView::PosLineStart);
    EXPECT_EQ(hex->PositionKind(uint32_t(bpl)), TBufView::PosLineStart);
    EXPECT_EQ(hex->PositionKind(73), TBufView::PosEnd);
    // Down from the first line keeps the column; from the entry's last line to the next entry.
    EXPECT_EQ(hex->LinesDown(2, 1), uint32_t(bpl + 2));
    // Start of the first entry's last line. When the length divides evenly, the last line is a
    // full one: 16 per line gives 70 - 6 = 64, 35 per line gives 70 - 35 = 35.
    const uint32_t lastLine = 70 - (70 % bpl == 0 ? bpl : 70 % bpl);
    // Column 1 is kept across the entry boundary: the second entry starts at 70, so one line down
    // is 71, and up leads back.
    EXPECT_EQ(hex->LinesDown(lastLine + 1, 1), 71u);
    EXPECT_EQ(hex->LinesUp(71, 1), lastLine + 1);
    EXPECT_EQ(hex->LinesDown(71, 1), 73u);          // past the last line: the end
    // From the first line there is nowhere to go up, so the position stays.
    EXPECT_EQ(hex->LinesUp(2, 3), 2u);

    // A double click selects the entry under the caret.
    hex->setFocus();
    const int lh = Cells().LineHeight;
    // The middle of the second entry's first line, counted from the view's top. With 16 bytes a
    // line, 64 / 16 + 1 = 5 lines lie above it.
    const QPoint inSecond(Cells().CharWidth, int((lastLine / uint32_t(bpl) + 1)) * lh + lh / 2);
    // Qt reports a double click as press, release, double click, release; the second press comes
    // as the double click.
    Mouse(hex, QEvent::MouseButtonPress, inSecond);
    Mouse(hex, QEvent::MouseButtonRelease, inSecond);
    Mouse(hex, QEvent::MouseButtonDblClick, inSecond);
    Mouse(hex, QEvent::MouseButtonRelease, inSecond);
    EXPECT_EQ(hex->Selection().Start, 70u);
    EXPECT_EQ(hex->Selection().Length, 3u);
    EXPECT_EQ(v.w->SelectText(), " 3 B ");
    // Ctrl+End and Ctrl+Home.
    KeyClick(hex, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(hex->Caret().CaretPosition, 73u);
    EXPECT_TRUE(hex->Caret().CaretAtEnd);
    KeyClick(hex, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(hex->Caret().CaretPosition, 0u);
}

// Uses a pane alone, without the window, so entries are added directly and no flush is needed
// between adding and checking.
TEST(TrafficViewer, PaneRecordsScrollsAndFollowsTheEnd)
{
    TDualBuf pane(nullptr, 3);
    pane.resize(500, 200);
    pane.show();
    QApplication::processEvents();
    uint32_t seq = 0;
    // Exactly one full line, so the number of entries equals the number of lines.
    const QByteArray line(pane.BytesPerLine(), 'x');
    ASSERT_GT(pane.BytesPerLine(), 0);
    const int visible = pane.VisibleLines();
    for (int i = 0; i < visible; ++i)
        pane.AddBytes(U(line), uint32_t(line.size()), seq);
    EXPECT_FALSE(pane.ScrollBar()->isEnabled());    // all lines fit
    // One line more than fits: the scroll range becomes 1 and the top moves down by one line.
    pane.AddBytes(U(line), uint32_t(line.size()), seq);
    EXPECT_TRUE(pane.ScrollBar()->isEnabled());
    EXPECT_EQ(pane.ScrollBar()->maximum(), 1);
    // Following the end: the caret stays behind the last byte, the last line at the bottom.
    EXPECT_EQ(pane.ActiveView()->Caret().CaretPosition, EntriesTotalBytes(pane.Entries()));
    EXPECT_EQ(pane.TopPosition(), uint32_t(line.size()));
    // Click into the middle: new entries do not move the view.
    pane.ActiveView()->PlaceCaret(3, true);
    pane.ScrollBar()->setValue(0);
    pane.AddBytes(U(line), uint32_t(line.size()), seq);
    EXPECT_EQ(pane.TopPosition(), 0u);
    // Mode 0 adds nothing unforced; forced (a file being loaded) it adds.
    pane.SetViewMode(0);
    pane.AddBytes(U(line), 4, seq);
    // The full lines so far are those that fit, one that overflowed and one added after the click;
    // the four bytes in mode 0 are not among them.
    EXPECT_EQ(pane.Entries().Count(), visible + 2);
    pane.AddEntry(U(line), 4, true, seq);
    EXPECT_EQ(pane.Entries().Count(), visible + 3);
    // Record button up: nothing.
    pane.SetRecording(false);
    pane.AddEntry(U(line), 4, true, seq);
    EXPECT_EQ(pane.Entries().Count(), visible + 3);
    pane.SetViewMode(3);
    pane.Clear();
    EXPECT_EQ(pane.Entries().Count(), 0);
    EXPECT_EQ(pane.ActiveView()->Caret().CaretPosition, 0u);
    EXPECT_FALSE(pane.ScrollBar()->isEnabled());
}

TEST(TrafficViewer, ManyEntriesDoNotRepaintPerEntry)
{
    Viewer v;
    // Painting due to the window opening is done first, so it does not enter the count.
    v.Flush();
    TBufView* hex = v.w->Pane(0)->HexView();
    const int before = hex->PaintCount();
    const QByteArray block(100, 'q');
    for (int i = 0; i < 2000; ++i)
        v.Add(0, block);
    // All 2000 blocks are waiting when events are handled, so the limit of 20 holds only if
    // repaints are merged, not done per entry.
    v.Flush();
    EXPECT_EQ(v.E(0).Count(), 2000);
    EXPECT_LT(hex->PaintCount() - before, 20);
}

TEST(TrafficViewer, SettingsDialogEditsTheWord)
{
    Viewer v;
    DialogDriver drv;
    // The dialog runs inside ShowFormatDialog, so the steps are queued ahead and carried out while
    // it is open.
    drv.Do([](QWidget* dlg) {
        auto boxes = dlg->findChildren<TSingleShowFormat*>();
        ASSERT_EQ(boxes.size(), 3);
        EXPECT_EQ(boxes[1]->FrameCombo()->currentText(), "TavBus1");
        boxes[0]->HexCheck()->setChecked(false);
        boxes[0]->AsciiCheck()->setChecked(false);
        boxes[2]->FrameCombo()->setCurrentIndex(3);
    });
    drv.Click("OK");
    const uint32_t word = ShowFormatDialog(v.w.get(), "Bufor portu komunikacji... Konfiguracja", 0x020201FFu);
    EXPECT_TRUE(drv.Finished());
    // Clearing both check boxes turns mode 3 into 0, so FF becomes FC; the send pane's format byte
    // goes from 02 to 03, and the rest is unchanged.
    EXPECT_EQ(word, 0x030201FCu);   // receive pane hidden, bits 6-7 kept, send pane TavBus2

    DialogDriver cancel;
    cancel.Click("Anuluj");
    // Cancelling returns the word as it was given.
    EXPECT_EQ(ShowFormatDialog(v.w.get(), "x", 0x1234u), 0x1234u);
    EXPECT_TRUE(cancel.Finished());
    // A format above 3 selects "TavBus2".
    TSingleShowFormat box(nullptr, 0x0903, "t");
    EXPECT_EQ(box.FrameCombo()->currentText(), "TavBus2");
}

// Loading stores the entries first and brings each pane up to date once: the panes end
// as they would after taking the entries one by one (caret, top line, scroll bar,
// selection anchor), whether the caret followed the end or stood elsewhere.
TEST(TrafficViewer, LoadedFileLeavesThePanesAsEntriesOneByOne)
{
    const QString path = TestRootDir() + "/many.buf";
    // The file is written by hand: a header text, then for each entry a pane byte, a four-byte
    // length low byte first, and the bytes. Entry 1 goes to pane 2 with 8 bytes, so it begins 02
    // 08 00 00 00.
    QByteArray file("SpyCOM 1.3 ");
    std::vector<std::pair<int, QByteArray>> records;
    for (int i = 0; i < 400; ++i) {
        // Lengths vary from 1 to 41, so the low length byte is enough and the other three are
        // zero; the panes take turns as 0, 2, 1.
        const QByteArray bytes(1 + (i * 7) % 41, char('a' + i % 26));
        const int pane = (i * 5) % 3;
        records.push_back({pane, bytes});
        const uint32_t n = uint32_t(bytes.size());
        file.append(char(pane)).append(char(n)).append(QByteArray(3, 0)).append(bytes);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();

    for (bool caretAtStart : {false, true}) {
        Viewer loaded, oneByOne;
        for (Viewer* v : {&loaded, &oneByOne}) {
            v->w->resize(700, 500);
            // Both viewers start with the same entry, long enough to give the caret somewhere to
            // stand other than the end.
            v->Add(0, QByteArray(300, 'x'));
            v->Flush();
            if (caretAtStart)
                v->w->Pane(0)->ActiveView()->PlaceCaretAt(0);
        }
        EXPECT_EQ(loaded.w->LoadFromFile(path), TrafficFileOk);
        // The same entries the old way: one at a time with the views held still.
        uint32_t sequence = oneByOne.w->SequenceCounter();
        // Both views of each pane are held, and each BeginUpdate needs its EndUpdate below;
        // scrolling to the caret comes after, when the views are current again.
        for (int i = 0; i < 3; ++i)
            for (TBufView* view : {oneByOne.w->Pane(i)->HexView(), oneByOne.w->Pane(i)->AsciiView()})
                view->BeginUpdate();
        for (const auto& [pane, bytes] : records)
            oneByOne.w->Pane(pane)->AddEntry(U(bytes), uint32_t(bytes.size()), true, sequence);
        for (int i = 0; i < 3; ++i) {
            for (TBufView* view : {oneByOne.w->Pane(i)->HexView(), oneByOne.w->Pane(i)->AsciiView()})
                view->EndUpdate();
            oneByOne.w->Pane(i)->ActiveView()->ScrollToCaret();
        }
        loaded.Flush();
        oneByOne.Flush();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(caretAtStart ? "caret at start, pane " : "caret at end, pane ") + std::to_string(i));
            TDualBuf* a = loaded.w->Pane(i);
            TDualBuf* b = oneByOne.w->Pane(i);
            // Stops here if the entries differ, since the positions compared next would mean
            // nothing.
            ASSERT_EQ(Sequences(a->Entries()), Sequences(b->Entries()));
            EXPECT_EQ(a->CaretPosition(), b->CaretPosition());
            EXPECT_EQ(a->TopPosition(), b->TopPosition());
            EXPECT_EQ(a->ScrollBar()->value(), b->ScrollBar()->value());
            EXPECT_EQ(a->ScrollBar()->maximum(), b->ScrollBar()->maximum());
            EXPECT_EQ(a->MaxTop(), b->MaxTop());
            EXPECT_EQ(a->ActiveView()->Selection().Anchor, b->ActiveView()->Selection().Anchor);
            EXPECT_EQ(a->HexView()->TopPosition(), a->AsciiView()->TopPosition());
        }
        // Loading moves a caret that followed the end to the new end, and leaves one placed at the
        // start where it was.
        EXPECT_EQ(loaded.w->Pane(0)->CaretPosition(), caretAtStart ? 0u : EntriesTotalBytes(loaded.E(0)));
        EXPECT_EQ(loaded.w->StatusSizeText(), oneByOne.w->StatusSizeText());
    }
}

TEST(TrafficViewer, FilesSaveAndLoadTheEntries)
{
    const QString path = TestRootDir() + "/traffic.buf";
    {
        Viewer v;
        v.Add(2, FrameA(1, {}));
        v.Add(0, "abc");
        v.Add(1, FrameA(0x81, "x"));
        v.Add(0, "de");
        v.Flush();
        v.w->SaveToFile(path);
    }
    Viewer v;
    EXPECT_EQ(v.w->LoadFromFile(path), TrafficFileOk);
    // The file keeps the arrival order over all panes, so loading into an empty viewer gives the
    // original numbers again.
    EXPECT_EQ(Sequences(v.E(2)), (std::vector<uint32_t>{1}));
    EXPECT_EQ(Sequences(v.E(0)), (std::vector<uint32_t>{2, 4}));
    EXPECT_EQ(Sequences(v.E(1)), (std::vector<uint32_t>{3}));
    // Loading again doubles the contents with the next numbers; a pane not recording keeps its own.
    v.w->Pane(1)->SetRecording(false);
    EXPECT_EQ(v.w->LoadFromFile(path), TrafficFileOk);
    // The second load gives 5 to the send pane and 6 and 7 to the receive pane; the entry refused
    // by the frame pane between them uses no number.
    EXPECT_EQ(Sequences(v.E(0)), (std::vector<uint32_t>{2, 4, 6, 7}));
    EXPECT_EQ(v.E(1).Count(), 1);
    v.w->Pane(1)->SetRecording(true);

    // A damaged file: the records before the damage stay, the message tells it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // The last record is "de", so this cuts off all of its bytes and leaves its head. The three
    // records before it are whole.
    bytes.chop(2);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // Clears the earlier entries, so that the count of 3 below comes from the damaged file alone.
    v.w->BtnClearClick();
    QStringList seen;
    DialogDriver drv;
    drv.Inspect([&](QWidget* dlg) { seen = DialogDriver::Texts(dlg); });
    drv.Click("OK");
    EXPECT_EQ(v.w->LoadFromFile(path), TrafficFileReadError);
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.join("\n").contains("Wystąpił błąd podczas odczytu pliku:")) << seen.join("|").toStdString();
    EXPECT_EQ(v.E(2).Count() + v.E(0).Count() + v.E(1).Count(), 3);

    // Overwriting a file of another kind asks first.
    const QString other = TestRootDir() + "/other.buf";
    QFile o(other);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write("not traffic");
    o.close();
    DialogDriver ask;
    ask.Inspect([&](QWidget* dlg) { seen = DialogDriver::Texts(dlg); });
    // With the question answered by no, the file must keep its contents, which the read at the end
    // checks.
    ask.Click("Nie");
    v.w->SaveToFile(other);
    EXPECT_TRUE(ask.Finished());
    EXPECT_TRUE(seen.join("\n").contains("nie jest plikiem danych."));
    ASSERT_TRUE(o.open(QIODevice::ReadOnly));
    EXPECT_EQ(o.readAll(), "not traffic");
}

TEST(TrafficViewer, ScreenshotShowsFramesInTheirColours)
{
    Viewer v;
    v.w->resize(760, v.w->height());
    v.Add(2, FrameA(0x01, {}));
    v.Add(0, FrameA(0x81, "ZEL-20 08/12345"));
    v.Add(1, FrameA(0x81, "ZEL-20 08/12345"));
    v.Add(0, QByteArray("\x01\x02\x03 plain bytes", 15));
    v.Flush();
    QApplication::processEvents();
    const QImage shot = v.w->grab().toImage();
    // The picture goes to the directory named by the environment variable, or else to the test's
    // own folder.
    const QString dir = qEnvironmentVariable("ZEL_SCREENSHOT_DIR", TestRootDir());
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/traffic-viewer.png"));
    // The valid-frame pane's first byte is amber, its length bytes light green.
    const QImage& img = v.w->Pane(1)->HexView()->Image();
    // A byte takes three character cells, two digits and a blank, so the second byte starts at 3 *
    // cw. The row y = 1 is close to the line's top, to meet the background and not a digit.
    const int cw = Cells().CharWidth;
    EXPECT_EQ(img.pixelColor(cw / 2, 1), QColor(255, 224, 0));
    EXPECT_EQ(img.pixelColor(3 * cw + cw / 2, 1), QColor(224, 255, 224));
}
