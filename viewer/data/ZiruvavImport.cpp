/*
 * Turns the records of measurement files into units of the viewer's tree. ImportFiles opens one
 * file after another, or takes one stream, and ReadOneFile first scans it for data-set headers,
 * then reads header by header and hands each data set to the reader of its format. The file's
 * state (TImportState) carries the decoded values and the raw block; MakeImportedUnit puts a head
 * before the block where the format needs one, finds the destination object and inserts the unit.
 * The state is reset before each data set, while the run's record (TRecImport) keeps the
 * destination, the counters and the silenced notices across files. A file that ends in failure
 * leaves an error code, which becomes a message once the file is closed.
 */
#include "ZiruvavImport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <algorithm>
#include <cstring>

#include "ConfBox.h"
#include "Cp1250.h"
#include "ViewerServices.h"
#include "ZiruvavBlock.h"
#include "ZiruvavData.h"
#include "ZiruvavDefs.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFileMsg.h"
#include "ZiruvavLevels.h"
#include "ZiruvavSound.h"

namespace ziruvav {

namespace {

QString Pick(int lang, const char* pl, const char* en) { return ImportText(lang, pl, en); }

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// A zero byte is deliberately not in this set: several headers are recognised by the zero at their
// end, which therefore has to survive the trimming.
bool IsTrailingJunk(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The two ends are treated differently: in front only blanks and tabs go, at the end line breaks
// go too. A line of nothing but such characters becomes empty.
void TrimDetect(QByteArray& line)
{
    qsizetype b = 0;
    while (b < line.size() && IsBlankOrTab(line[b]))
        ++b;
    qsizetype e = line.size();
    while (e > b && IsTrailingJunk(line[e - 1]))
        --e;
    line = line.mid(b, e - b);
}

// The length is compared first, so a line shorter than the prefix is refused before any character
// is looked at.
bool StartsNoCase(const QByteArray& line, const char* what)
{
    const qsizetype n = qsizetype(std::strlen(what));
    return line.size() >= n && qstrnicmp(line.constData(), what, n) == 0;
}

// Esc presses taken from the queue while the run looks for them.
class TEscWatch : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        // The filter sits on the application, so it sees the key presses of all windows. Each one
        // is swallowed, and Esc alone leaves a trace in the flag.
        if (ev->type() == QEvent::KeyPress) {
            if (static_cast<QKeyEvent*>(ev)->key() == Qt::Key_Escape)
                escape = true;
            return true;
        }
        // The run blocks the user's input: a click must not reach a command (that
        // could delete the destination object) while the import goes on.
        switch (ev->type()) {
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            return true;
        default:
            // Painting, timers and the other events pass, so the windows keep redrawing during a
            // long import.
            return QObject::eventFilter(obj, ev);
        }
    }
    bool escape = false;
};

// The run's last look at the queue for Esc: each run looks at its first check.
QElapsedTimer gLastEscLook;

// Gives true when Esc was pressed since the last look. It runs the event loop for a moment, so
// timers and queued calls may execute in the middle of the import. A call that comes too early
// answers false without touching the queue; the key press stays there for the next look.
bool TakeEscKey()
{
    if (!QCoreApplication::instance())
        return false;
    // The queue is looked at no more often than every 50 ms.
    if (gLastEscLook.isValid() && gLastEscLook.elapsed() < 50)
        return false;
    gLastEscLook.start();
    TEscWatch watch;
    QCoreApplication::instance()->installEventFilter(&watch);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The filter is gone before the caller asks its question, otherwise the keys and clicks meant
    // for that dialog would be swallowed as well.
    QCoreApplication::instance()->removeEventFilter(&watch);
    return watch.escape;
}

// Qt keeps override cursors on a stack, so each one set must be restored exactly once. The flag
// makes repeated Show() or Hide() calls harmless, and the destructor takes the cursor back when
// the run is left by an exception.
struct TWaitCursor {
    bool on = false;
    void Show()
    {
        // Without a QApplication, as in a program with no windows, there is no cursor to change
        // and the flag stays off.
        if (!on && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            on = true;
        }
    }
    void Hide()
    {
        if (on) {
            QApplication::restoreOverrideCursor();
            on = false;
        }
    }
    ~TWaitCursor() { Hide(); }
};

// The wait cursor of the run in progress, null outside a run. Code that opens a dialog hides it
// first and shows it again afterwards. It points to a local variable of ImportFiles, which puts
// the former value back before that variable goes.
TWaitCursor* gCursor = nullptr;

} // namespace

// ---- Stream ------------------------------------------------------------------------

TImportStream::TImportStream(QIODevice* dev) : m_dev(dev)
{
    // The size is taken once. Bytes added to the device later are not seen, and positions are kept
    // between 0 and this size.
    m_size = dev ? dev->size() : 0;
    m_pos = dev ? std::clamp<qint64>(dev->pos(), 0, m_size) : 0;
}

void TImportStream::Seek(qint64 pos) { m_pos = std::clamp<qint64>(pos, 0, m_size); }

// Makes sure that the byte at m_pos is in the buffer; the functions that take bytes rely on this
// before they index it. False means the end of the data or a device that cannot seek or read.
bool TImportStream::Fill()
{
    if (m_pos >= m_size || !m_dev)
        return false;
    // The buffer is a window of the device that starts at m_bufStart. With a window of 65536 bytes
    // from 0, position 65535 is served from memory and position 65536 causes a new read. Short
    // seeks back, as for a header that is read twice, mostly cost no device access.
    if (m_pos >= m_bufStart && m_pos < m_bufStart + m_buf.size())
        return true;
    if (!m_dev->seek(m_pos))
        return false;
    m_buf = m_dev->read(65536);
    m_bufStart = m_pos;
    return !m_buf.isEmpty();
}

int TImportStream::GetByte()
{
    if (!Fill())
        return -1;
    // The cast to an unsigned byte keeps the value 0xFF at 255; as a signed char it would be -1
    // and look like the end of the data.
    const int c = uint8_t(m_buf[m_pos - m_bufStart]);
    ++m_pos;
    return c;
}

// Copies window by window, so a request may be larger than the buffer. The result is below n when
// the data ends first.
qint64 TImportStream::Read(char* out, qint64 n)
{
    qint64 done = 0;
    while (done < n && Fill()) {
        const qint64 off = m_pos - m_bufStart;
        const qint64 take = std::min<qint64>(n - done, m_buf.size() - off);
        std::memcpy(out + done, m_buf.constData() + off, size_t(take));
        done += take;
        m_pos += take;
    }
    return done;
}

bool TImportStream::ReadExact(char* out, qint64 n)
{
    // Comparing with the bytes left, rather than adding n to the position, cannot overflow for a
    // huge n.
    if (n < 0 || n > m_size - m_pos)
        return false;
    const qint64 at = m_pos;
    if (Read(out, n) != n) {
        // On failure the position is as before the call, so the caller can try something else from
        // there. The output may already be partly overwritten.
        m_pos = at;
        return false;
    }
    return true;
}

bool TImportStream::ReadExact(QByteArray& out, qint64 n)
{
    // The length is checked before the array is resized, so a senseless length taken from a file
    // costs no memory and leaves the array unchanged.
    if (n < 0 || n > m_size - m_pos)
        return false;
    out.resize(n);
    return ReadExact(out.data(), n);
}

// ---- Record and state ----------------------------------------------------------------

QString ImportText(int lang, const char* polish, const char* english)
{
    // Language 1 is English; every other index gets the Polish text.
    return QString::fromUtf8(lang == 1 ? english : polish);
}

// Puts the date and the time of day together as one number of days. When either is out of range
// Start becomes 0, which MakeImportedUnit takes as "no start known" when it works out the end of a
// history.
bool EncodeStart(TImportState& s)
{
    TDateTime d = 0, t = 0;
    if (TryEncodeDate(s.Year, s.Month, s.Day, &d) && TryEncodeTime(s.Hour, s.Minute, s.Second, 0, &t)) {
        s.Start = d + t;
        return true;
    }
    s.Start = 0;
    return false;
}

// The buffer must hold at least 30 bytes, as the record count fills offsets 26 to 29. Offsets 2
// and 4 to 10 are not written here: the caller sets 6 to 10 itself and relies on its zero-filled
// buffer for the others. Interval and the date parts are cut to their low byte, except the year,
// which takes two.
void PutHistoryHeader(uint8_t* h, const TImportState& s)
{
    h[0] = uint8_t(s.Interval);
    h[1] = s.BlockType;
    h[3] = s.Weighting;
    for (int i = 0; i < 6; ++i)
        h[11 + i] = s.Params[size_t(i)];
    PutU16(h + 17, s.RecordSize);
    h[19] = uint8_t(s.Second);
    h[20] = uint8_t(s.Minute);
    h[21] = uint8_t(s.Hour);
    h[22] = uint8_t(s.Day);
    h[23] = uint8_t(s.Month);
    PutU16(h + 24, s.Year);
    PutU32(h + 26, s.RecordCount);
}

void ClearImportRecord(TRecImport& rec) { rec = TRecImport(); }

QString ImportCaption(int lang) { return Pick(lang, "Importuj dane", "Import data"); }

// Rounds up to a multiple of 4095: 0 stays 0, 1 and 4095 give 4095, 4096 gives 8190. The sum is
// done in 64 bits because n + 4094 could wrap in 32.
uint32_t AlignToAllocStep(uint32_t n)
{
    return uint32_t((uint64_t(n) + 4094) / 4095 * 4095);
}

// Makes the block at least n bytes long and fills the new part with zeros; it does not shrink it.
// The size becomes exactly n, only the reserved memory is rounded up.
void TImportState::GrowBlock(uint32_t n)
{
    if (qsizetype(n) <= Block.size())
        return;
    const qsizetype want = qsizetype(AlignToAllocStep(n));
    // At least doubling the capacity keeps a reader that grows the block record by record from
    // copying it at each step. From a capacity of 4095, a request for 4096 bytes reserves 8190.
    if (Block.capacity() < want)
        Block.reserve(std::max(want, Block.capacity() * 2));
    Block.resize(n, '\0');
}

// Puts the values of one data set back to their defaults, so that nothing of the previous one
// shows up in the next. The fields that belong to the file, such as the stream, the file name, the
// counters and Success, are left alone.
void ResetImportState(TImportState& s)
{
    s.Kind = 0;
    // The code for a reading error stands from the start, so a reader that fails without setting a
    // code of its own still gives a fitting message.
    s.ErrorCode = -1;
    s.MeterName.clear();
    s.MeterExtra.clear();
    s.Vr300 = s.Dosemeter = s.Vr300Layout = s.PxLayout = false;
    s.Second = s.Minute = s.Hour = s.Day = s.Month = s.Year = 0;
    s.Start = 0;
    s.BlockType = 0;
    s.Interval = 0;
    s.Weighting = 1;
    s.Weighting2 = 0;
    s.Params.fill(0);
    s.ParamCount = s.RecordSize = 0;
    s.RecordCount = 0;
    s.CountStated = false;
    s.RangeLow = s.RangeHigh = -32768;
    s.Limits.fill(-32768);
    s.CalLevel = s.CalFactor = s.CalCheck = 0;
    s.CalCheckKind = 1;
    // While this is false MakeImportedUnit writes no calibration text, whatever the calibration
    // values above hold.
    s.CalGiven = false;
    s.ExposureHours = 8;
    s.ExposureMinutes = s.ExposureSeconds = 0;
    s.DurDays = s.DurHours = s.DurMinutes = s.DurSeconds = 0;
    s.Overload = 0;
    for (QString& d : s.Detail)
        d.clear();
    s.DataComment.clear();
    s.Info.clear();
    s.Block = QByteArray();
    s.DeviceCode = 0;
    s.AtHeader = false;
}

// ---- Lines -------------------------------------------------------------------------------

QByteArray ReadImportLine(bool trim, TImportState& s)
{
    // A line ends after "\r\n" or after a zero byte; a lone "\r" or "\n" is part of the line. With
    // trimming, "\r\n\r\nabc \r\n" gives "abc": the empty lines are skipped and the trailing blank
    // and break are cut, but a closing zero stays. A trimmed line is empty only when the input has
    // ended.
    QByteArray line;
    for (;;) {
        line.clear();
        int prev = -1;
        for (;;) {
            const int c = s.In->GetByte();
            if (c < 0)
                break;
            line.append(char(c));
            // The zero ends the line so that a binary header such as "ZEL-40 meas" is cut off from
            // the data behind it, which may hold no line break for a long way.
            if (c == 0 || (c == '\n' && prev == '\r'))
                break;
            prev = c;
        }
        if (trim) {
            qsizetype e = line.size();
            while (e > 0 && IsTrailingJunk(line[e - 1]))
                --e;
            line.truncate(e);
        }
        // Without trimming a blank line still holds its "\r\n" and is therefore returned, not
        // skipped.
        if (!line.isEmpty() || s.In->AtEnd())
            return line;
    }
}

// Reads the next line of the current data set but does not run into the following one. An empty
// result has two meanings, told apart by AtHeader: true when a new header comes next, false when
// the input has ended.
QByteArray ReadDataLine(TImportState& s)
{
    const qint64 at = s.In->Pos();
    QByteArray line = ReadImportLine(true, s);
    // The detection trims its argument and replaces it by the model name, so it works on a copy
    // and the caller gets the line as read.
    QByteArray copy = line;
    if (!line.isEmpty() && DetectImportFormat(copy, s.ZelFilesOnly) != ImportUnknown) {
        // The position goes back to before the header, so that the loop in ReadOneFile reads it
        // again as the start of the next data set.
        s.In->Seek(at);
        s.AtHeader = true;
        return QByteArray();
    }
    s.AtHeader = false;
    return line;
}

// Reads a text up to its closing zero. The limit is a position in the stream, not a length; 0, a
// negative value or one past the end means the end of the stream. The count includes the zero, so
// an empty text gives 1 and a missing zero gives 0.
QByteArray ReadZeroString(qint64 limit, TImportState& s, int* count)
{
    QByteArray text;
    int n = 0;
    const qint64 at = s.In->Pos();
    if (limit <= 0 || limit > s.In->Size())
        limit = s.In->Size();
    bool nul = false;
    while (s.In->Pos() < limit) {
        const int c = s.In->GetByte();
        if (c < 0)
            break;
        ++n;
        if (c == 0) {
            nul = true;
            break;
        }
        text.append(char(c));
    }
    if (!nul) {
        // Without a closing zero before the limit there is no text: what was gathered is dropped
        // and the position returns to the start.
        text.clear();
        n = 0;
        s.In->Seek(at);
    }
    if (count)
        *count = n;
    return text;
}

// Names the format that a header line announces, or ImportUnknown. It also changes the line:
// trimmed in any case, and on a match cut down to the meter's model, which ReadOneFile takes as
// the meter name. The order of the tests matters, since the general ones further down would also
// accept some of the special headers.
int DetectImportFormat(QByteArray& line, bool zelFilesOnly)
{
    TrimDetect(line);
    if (line.isEmpty())
        return ImportUnknown;
    // The text fills indexes 0 to 10 and the closing zero must follow at 11. The same words in a
    // text file, without the zero, are no header.
    if (StartsNoCase(line, "ZEL-40 meas") && line.size() > 11 && line[11] == '\0') {
        line = "ZEL-40";
        return ImportZel40Meas;
    }
    if (StartsNoCase(line, "ZEL-40 hist") && line.size() > 11 && line[11] == '\0') {
        line = "ZEL-40";
        return ImportZel40Hist;
    }
    // The two ZEL-40 headers are the only ones wanted in this mode, so the rest is not tried.
    if (zelFilesOnly)
        return ImportUnknown;
    // "ZEL-20 BIN [HISTORY]" is binary; "ZEL-20 [HISTORY]" without " BIN" falls through to the
    // text table below. This test has to come first, because the binary header ends in the same
    // marker and would otherwise be taken for a text table named "ZEL-20 BIN".
    if (StartsNoCase(line, "ZEL-20")) {
        QByteArray rest = line.mid(6);
        if (StartsNoCase(rest, " BIN")) {
            rest = rest.mid(4);
            if (StartsNoCase(rest, " [HISTORIA]") || StartsNoCase(rest, " [HISTORY]")) {
                line = "ZEL-20";
                return ImportZel20Binary;
            }
        }
    }
    if ((line.startsWith("PX-17") || line.startsWith("PX-18")) && line.endsWith('\0') &&
        line.size() > 9) {
        bool ok = true;
        // Indexes 6 to 9 must be digits or dots. "PX-17 1.20" with its closing zero passes: "1",
        // ".", "2" and "0" stand there.
        for (int i = 6; i <= 9; ++i)
            ok = ok && (std::isdigit(uint8_t(line[i])) || line[i] == '.');
        if (ok) {
            // Six characters remain, the model and the one after it; a blank in that place is
            // trimmed when ReadOneFile makes the meter name.
            line.truncate(6);
            return ImportDosemeter;
        }
    }
    {
        // The marker must close the line and have something in front of it, and that part becomes
        // the meter name: "VR-300 [History]" gives "VR-300". The search runs on a lower-case copy,
        // so the name keeps its own letters.
        const QByteArray lower = line.toLower();
        for (const char* marker : {" [historia]", " [history]"}) {
            const qsizetype at = lower.lastIndexOf(marker);
            if (at > 0 && at + qsizetype(std::strlen(marker)) == lower.size()) {
                line.truncate(at);
                return ImportTextTable;
            }
        }
    }
    // The whole line must be one quoted text that begins with a known model. Whatever follows the
    // model inside the quotes is dropped, and the name takes the spelling of the list, so "px-17
    // x" in quotes gives PX-17.
    if (line.size() >= 2 && line.startsWith('"') && line.endsWith('"')) {
        QByteArray inner = line.mid(1, line.size() - 2);
        TrimDetect(inner);
        while (!inner.isEmpty() && IsBlankOrTab(inner.back()))
            inner.chop(1);
        for (const char* model : {"TAV-20", "PX-17", "PX-18"}) {
            if (StartsNoCase(inner, model)) {
                line = model;
                return ImportQuotedTable;
            }
        }
    }
    return ImportUnknown;
}

// ---- Counting data sets ------------------------------------------------------------------

namespace {

// The last... fields hold the position in the stream of the latest counted hit, one for each group
// of markers, so that a hit seen again in the overlap of two chunks is not counted twice. The
// start value -1 lets a hit at position 0 count.
struct TCountScan {
    int count = 0;
    qint64 lastA = -1, lastB = -1, lastC = -1;
};

void CountMarker(const char* buf, int len, qint64 base, const QByteArray& marker, qint64& last,
                 TCountScan& scan)
{
    const QByteArrayView hay(buf, len);
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = hay.indexOf(QByteArrayView(marker), from);
        if (at < 0)
            return;
        // A marker at position 4070 is found at index 4070 of the first chunk and again at index 1
        // of the next, which starts at 4069. The second time 4070 is not above the stored 4070 and
        // is passed over.
        if (base + at > last) {
            last = base + at;
            ++scan.count;
        }
        from = at + marker.size();
    }
}

} // namespace

// Tells none, one or several data sets apart; it stops after the chunk that brings the count to 2
// or more, so a higher number is not the file's total. Normally the position is put back to where
// it was. It is left at the end of the stream when the first chunk holds no marker and when the
// user breaks off.
int CountDataSets(TImportState& s)
{
    const qint64 home = s.In->Pos();
    TCountScan scan;
    try {
        // Each chunk repeats the last bytes of the one before, so a marker cut by the end of a
        // chunk is whole in the next. For the 12-byte ZEL-40 markers 11 bytes are enough.
        const int overlap = s.ZelFilesOnly ? 11 : 27;
        std::vector<char> buf(4097);
        qint64 base = 0;
        // The explicit length of 12 takes the zero into the marker; without it the array would end
        // before the zero and match plain text too.
        const QByteArray zelMeas("ZEL-40 meas\0", 12), zelHist("ZEL-40 hist\0", 12);
        for (;;) {
            std::fill(buf.begin(), buf.end(), '\0');
            s.In->Seek(base);
            const int len = int(s.In->Read(buf.data(), 4096));
            if (len <= 0)
                break;
            CountMarker(buf.data(), len, base, zelMeas, scan.lastA, scan);
            CountMarker(buf.data(), len, base, zelHist, scan.lastA, scan);
            if (!s.ZelFilesOnly) {
                CountMarker(buf.data(), len, base, " [HISTORIA]", scan.lastA, scan);
                CountMarker(buf.data(), len, base, " [HISTORY]", scan.lastA, scan);
                const QByteArrayView hay(buf.data(), len);
                for (const char* model : {"TAV-20", "PX-17", "PX-18"}) {
                    const QByteArray m(model);
                    // A five-character model may also be padded to six inside the quotes, so when
                    // the plain form is not in the chunk the one with a blank in front is tried.
                    // TAV-20 has six characters and needs no padding.
                    QByteArray q = "\"" + m;
                    if (hay.indexOf(QByteArrayView(q)) < 0 && m.size() <= 5) {
                        q = "\"" + QByteArray(6 - m.size(), ' ') + m;
                        if (hay.indexOf(QByteArrayView(q)) < 0)
                            q = "\"" + m + QByteArray(6 - m.size(), ' ');
                    }
                    CountMarker(buf.data(), len, base, q, scan.lastB, scan);
                }
                for (const char* model : {"PX-17", "PX-18"}) {
                    qsizetype from = 0;
                    for (;;) {
                        const qsizetype at = hay.indexOf(QByteArrayView(model), from);
                        if (at < 0)
                            break;
                        from = at + 5;
                        // The zero-filled buffer reads 0 beyond the chunk.
                        auto byteAt = [&](qsizetype i) { return i < 4097 ? buf[size_t(i)] : '\0'; };
                        // The same digits and dots as in DetectImportFormat are asked for, plus a
                        // zero at offset 27, so that the model's name inside other data is less
                        // likely to count.
                        bool ok = byteAt(at + 27) == '\0';
                        for (int i = 6; i <= 9 && ok; ++i) {
                            const char c = byteAt(at + i);
                            ok = std::isdigit(uint8_t(c)) || c == '.';
                        }
                        if (ok && base + at > scan.lastC) {
                            scan.lastC = base + at;
                            // One header of this kind can stand for two data sets, which a
                            // non-zero byte at offset 39 tells. MakeImportedUnit therefore treats
                            // a count of 2 in such a file like a single data set when it picks the
                            // unit's name.
                            scan.count += byteAt(at + 39) != '\0' ? 2 : 1;
                        }
                    }
                }
            }
            // Reached with a count of 0 on the first chunk only, so the first 4096 bytes decide
            // whether the file is known at all; a large foreign file is not read to its end.
            if (scan.count == 0) {
                s.In->Seek(s.In->Size());
                return 0;
            }
            if (scan.count >= 2) {
                s.In->Seek(home);
                return scan.count;
            }
            if (ImportEscAbort(s)) {
                // With the position at the end the reading loop of ReadOneFile does not start, and
                // the count of 1 keeps it from setting the code for an unknown format.
                s.In->Seek(s.In->Size());
                return 1;
            }
            if (base + len >= s.In->Size())
                break;
            // A full first chunk with an overlap of 27 moves the start from 0 to 4069.
            base += len - overlap;
        }
    } catch (...) {
    }
    // An exception during the scan also leads here: what was counted so far is returned and the
    // position is restored.
    s.In->Seek(home);
    return scan.count;
}

// True when Esc was pressed and the user confirmed the question. It stops nothing by itself: the
// caller has to end its work, which in this code is done by moving the stream to its end. Without
// a press it returns at once, so it can be called in a loop.
bool ImportEscAbort(TImportState& s)
{
    if (!TakeEscKey())
        return false;
    const int lang = ViewerServices().LanguageIndex();
    const QString text =
        Pick(lang, "Przerwać import z pliku\r\n%1", "Abort import from file\r\n%1").arg(s.FileName);
    if (gCursor)
        gCursor->Hide();
    const bool yes = ConfirmYesNo(ViewerServices().Window(), text, ImportCaption(lang), MsgIconQuestion);
    if (gCursor)
        gCursor->Show();
    return yes;
}

// ---- Making a unit -------------------------------------------------------------------------

namespace {

// Levels are kept in tenths: 940 stands for 94.0 dB. The value 0 means that there is none and
// gives a word in capitals instead.
QString LevelTenths(int16_t v, int lang)
{
    if (v == 0)
        return Pick(lang, "brak", "none").toUpper();
    return FormatFixed(v / 10.0L, 4, 1) + QStringLiteral(" dB");
}

} // namespace

// Makes a unit of the data set a reader has put into the state. First the block gets its head,
// which supplies the operating mode for the description; then the destination is settled, if it is
// still open, and the unit is inserted and given its note and flags. Does nothing but set the
// error code when the reading has already failed.
void MakeImportedUnit(int kind, TImportState& s)
{
    if (!s.Success) {
        s.ErrorCode = -1;
        return;
    }
    TViewerServices& v = ViewerServices();
    TRecImport& rec = *s.Rec;
    const int lang = v.LanguageIndex();
    const bool vrLayout = s.Kind == ImportTextTable && s.Vr300 && s.Vr300Layout;
    const bool pxLayout =
        (s.Kind == ImportDosemeter || s.Kind == ImportQuotedTable) && s.Dosemeter && s.PxLayout;
    // Measurement units come only from the PX meters' own layout and from ZEL-40; the other
    // formats bring histories.
    if (kind != KindHistory && !pxLayout && s.Kind != ImportZel40Meas && s.Kind != ImportZel40Hist) {
        s.ErrorCode = -1;
        return;
    }
    if (vrLayout)
        s.MeterName = Pick(lang, "dozymetr", "dosemeter") + ' ' + s.MeterName;
    s.DeviceCode = s.Kind == ImportZel20Binary ? DeviceCodeZel20
                   : (s.Kind == ImportZel40Meas || s.Kind == ImportZel40Hist) ? DeviceCodeZel40
                   : vrLayout ? DeviceCodeVr300
                              : 0;
    QString description;
    try {
        if (s.Kind == ImportDosemeter && kind == KindMeasurement) {
            // The dosemeter's values get a 22-byte measurement head built from the state. Bytes
            // not named below stay 0.
            QByteArray head(22, '\0');
            auto* h = reinterpret_cast<uint8_t*>(head.data());
            h[1] = uint8_t(s.Second);
            h[2] = uint8_t(s.Minute);
            h[3] = uint8_t(s.Hour);
            h[4] = uint8_t(s.Day);
            h[5] = uint8_t(s.Month);
            PutU16(h + 6, s.Year);
            h[8] = 4;
            h[10] = s.Weighting;
            h[11] = s.Weighting2;
            h[13] = uint8_t(s.Interval);
            h[14] = s.ExposureSeconds;
            h[15] = s.ExposureMinutes;
            h[16] = s.ExposureHours;
            h[17] = s.DurSeconds;
            h[18] = s.DurMinutes;
            h[19] = s.DurHours;
            h[20] = s.DurDays;
            h[21] = s.Overload;
            s.Block.prepend(head);
        } else if (kind == KindHistory &&
                   (s.Kind == ImportTextTable || s.Kind == ImportQuotedTable || s.Kind == ImportDosemeter)) {
            // A history read from text or from a dosemeter gets the 30-byte head. PutHistoryHeader
            // writes the common part, and the lines after it fill offsets 6 to 10, which it leaves
            // out.
            QByteArray head(30, '\0');
            auto* h = reinterpret_cast<uint8_t*>(head.data());
            PutHistoryHeader(h, s);
            h[6] = 59;
            h[7] = 59;
            h[8] = 99;
            h[9] = s.ExposureMinutes;
            h[10] = s.ExposureHours;
            s.Block.prepend(head);
            if (s.CalGiven) {
                // Kind 1 carries a measured level, kind 0 means that the check was not done, and
                // other kinds that it was cancelled.
                const QString check = s.CalCheckKind == 1   ? LevelTenths(s.CalCheck, lang)
                                      : s.CalCheckKind == 0 ? Pick(lang, "NIE WYKONONANO", "NOT DONE")
                                                            : Pick(lang, "ANULOWANO", "CANCELLED");
                s.DataComment = Pick(lang, "KALIBRACJA", "CALIBRATION") + "\r\n" +
                                Pick(lang, "  - poziom nominalny kalibratora:",
                                     "  - calibrator nominal sound level:") +
                                ' ' + LevelTenths(s.CalLevel, lang) + "\r\n" +
                                Pick(lang, "  - współczynnik kalibracji:", "  - calibration factor:") +
                                ' ' + LevelTenths(s.CalFactor, lang) + "\r\n" +
                                Pick(lang, "  - sprawdzenie po rejestracji:",
                                     "  - calibration check value:") +
                                ' ' + check;
            }
        } else if (s.Kind == ImportZel20Binary && s.Block.size() >= 30) {
            const auto* b = reinterpret_cast<const uint8_t*>(s.Block.constData());
            // This block comes with its own head, so the interval and the record count are taken
            // from it, at the offsets PutHistoryHeader uses. The end time of the description is
            // worked out from them.
            s.Interval = b[0];
            s.RecordCount = GetU32(b + 26);
        }
        // The pointer is taken only now because prepending the head may move the block in memory.
        // A block too short to hold the type byte counts as type 0.
        const auto* b = reinterpret_cast<const uint8_t*>(s.Block.constData());
        int type = 0;
        if (kind == KindMeasurement)
            type = s.Block.size() > meas::Type ? b[meas::Type] : 0;
        else
            type = s.Block.size() > hist::Type ? b[hist::Type] : 0;
        description = ModeShortText(type, lang);
    } catch (...) {
        s.Success = false;
        s.ErrorCode = -4;
        return;
    }

    rec.DestinationFailed = false;
    bool first = true;
    QString meterText;
    QString userName;
    QString note;
    // One pass is the normal case. It goes round again only when the data already exists in the
    // chosen object and another destination has to be asked for.
    for (;;) {
        try {
            // The destination is settled at the first unit of the run and then kept in the record,
            // so later data sets and files go to the same object without a question.
            if (rec.DestinationPending) {
                if (v.TreeHasObjects() && v.AskAboutDestinationObject()) {
                    bool failed = false;
                    rec.Destination = v.AskDestination(&failed, lang);
                    // No destination and no failure means that no object was chosen. Then no error
                    // is set, and ImportFiles passes over the files that are left.
                    rec.DestinationFailed = failed && !rec.Destination;
                    if (!rec.Destination && v.RunningMeterProgram() == MeterTypeZel40)
                        v.PostFatBreak();
                } else {
                    // Without a question the object of the selected node is taken, and a new
                    // object is made when there is none.
                    rec.Destination = v.TreeHasObjects() ? v.GetRootNode(v.SelectedNode()) : nullptr;
                    if (!rec.Destination)
                        rec.Destination = v.NewObject();
                    rec.DestinationFailed = !rec.Destination;
                }
                if (rec.Destination && !v.SelectNode(rec.Destination)) {
                    rec.Destination = nullptr;
                    s.Success = false;
                }
                rec.DestinationPending = false;
            }
            if (!rec.Destination) {
                if (rec.DestinationFailed) {
                    s.Success = false;
                    // Code 0 leads to the default text of ImportErrorText, that no data could be
                    // created.
                    s.ErrorCode = 0;
                }
                return;
            }
            TTreeNode* object = v.GetRootNode(rec.Destination);
            TTreeNode* group = v.ChildNode(v.ChildNode(object, 0), kind == KindHistory ? 1 : 0);
            // The texts and the changed levels are prepared once. A second pass for another
            // destination would otherwise add the date and the kind to the description again.
            if (first) {
                first = false;
                if (kind == KindMeasurement) {
                    description = FormatStartTime(StartTimeFormat(), {s.Day, s.Month, s.Year, s.Hour,
                                                                   s.Minute, s.Second}) +
                                  description + Pick(lang, " POMIAR", " MEASURE");
                } else {
                    unsigned eh = s.Hour, em = s.Minute, es = s.Second;
                    // The last record starts (count - 1) intervals after the first, and 86400
                    // seconds make a day: 61 records at 60 seconds from 12:00:00 end at 13:00:00.
                    // Without a start or records the end shown equals the start. Only the time of
                    // day is kept, so a history past midnight shows an end earlier than its start.
                    if (s.Start != 0 && s.RecordCount > 0) {
                        const double end =
                            s.Start + double(s.Interval) * double(s.RecordCount - 1) / 86400.0;
                        int y, mo, d, h, mi, se, ms;
                        DecodeDateTime(end, &y, &mo, &d, &h, &mi, &se, &ms);
                        eh = unsigned(h);
                        em = unsigned(mi);
                        es = unsigned(se);
                    }
                    description = FormatStartTime(TimeSpanFormat(), {s.Day, s.Month, s.Year, s.Hour,
                                                                  s.Minute, s.Second, eh, em, es}) +
                                  description + Pick(lang, " HISTORIA", " HISTORY");
                }
                note = Pick(lang, "Import z pliku: ", "Imported from file: ") + s.FileName + "\r\n" + s.Info;
                meterText = s.MeterName;
                // One replacement is not enough for several blanks: a comma with two blanks
                // becomes a comma with one, which the next round removes.
                while (meterText.contains(QStringLiteral(", ")))
                    meterText.replace(QStringLiteral(", "), QStringLiteral(","));
                // The file's name, without its extension, names the unit only when the file holds
                // one data set; with several they would all get the same name.
                if (s.DataSetCount == 1 || (s.DataSetCount == 2 && s.Kind == ImportDosemeter)) {
                    userName = BareFileName(s.FileName);
                    const int dot = userName.lastIndexOf('.');
                    // A dot in the first place is part of the name, so ".abc" is kept whole.
                    if (dot > 0)
                        userName.truncate(dot);
                }
                if (!s.MeterExtra.isEmpty())
                    meterText += ' ' + s.MeterExtra;
                if (s.Kind != ImportZel40Meas && s.Kind != ImportZel40Hist)
                    ZeroLevelsToUnset(reinterpret_cast<uint8_t*>(s.Block.data()), s.Block.size(), kind);
            }
            TInsertDataArgs args;
            args.Mode = 3;
            args.Group = group;
            args.MeterText = meterText;
            args.Description = description;
            args.UserName = userName;
            args.SourceFile = s.FileName;
            args.DeviceCode = s.DeviceCode;
            args.RangeLow = s.RangeLow;
            args.RangeHigh = s.RangeHigh;
            args.Block = s.Block;
            args.Kind = kind;
            args.OfferSkip = true;
            TInsertDataResult res;
            if (!v.InsertDataUnit(args, &rec.DuplicateNoticeOff, &res)) {
                // The data exists already in this object: unless the notice is switched off or the
                // user chose to skip, the destination is opened again and asked for in the next
                // pass. In the other cases the data set is left out, with Success unchanged.
                if (res.AlreadyExists && !rec.DuplicateNoticeOff && !res.SkipChosen) {
                    rec.Destination = nullptr;
                    rec.DestinationPending = true;
                    continue;
                }
                return;
            }
            // This is the counter of ImportFiles, which compares it with its value at the start of
            // the file to see whether the file gave data.
            ++*s.RunningCount;
            v.RefreshWindow();
            TData* unit = res.Unit;
            if (!unit)
                return;
            unit->SetDataComment(s.DataComment);
            unit->SetNote(note);
            unit->SetImported(255);
            unit->SetDosemeterMode(vrLayout || pxLayout ? 255 : 0);
            if (pxLayout && kind == KindHistory)
                CopySoundCompanions(*unit, s.FileName);
            if (s.Kind == ImportZel40Meas || s.Kind == ImportZel40Hist)
                unit->SetLevelLimits(s.Limits);
            return;
        } catch (...) {
            s.Success = false;
            s.ErrorCode = -4;
            return;
        }
    }
}

// ---- Messages --------------------------------------------------------------------------------

QString ImportErrorText(int code, const TImportState& s, int lang)
{
    const QString file = ShortFileName(s.FileName);
    const bool pl = lang != 1;
    QString prefix;
    // The Polish text starts with "an error occurred" or "errors occurred", depending on the
    // number of failed data sets. In English the prefix stays empty.
    if (pl && (code == -1 || code == -4))
        prefix = s.FailedDataSets < 2 ? QStringLiteral("Wystąpił błąd ") : QStringLiteral("Wystąpiły błądy ");
    QString text;
    switch (code) {
    case -6:
        text = Pick(lang,
                    "Niewłaściwa wersja pliku danych:\r\n%1\r\nPobierz najnowszą wersję programu ze strony producenta.",
                    "Inappropriate data file version:\r\n%1\r\nDownload the latest version of the program from the manufacturer's website.")
                   .arg(file);
        break;
    case -4:
        // Both values go into one arg() call, which replaces them in a single pass. With two calls
        // in a row a "%2" inside the first value would be filled in as well.
        text = pl ? QStringLiteral("%1 podczas konwersji danych pliku:\r\n%2").arg(prefix, file)
                  : QStringLiteral("%1Data conversion error in file:\r\n%2").arg(prefix, file);
        break;
    case -3:
        text = Pick(lang, "Nie znaleziono pliku:\r\n%1", "File\r\n%1\r\nnot found.").arg(file);
        break;
    case -2:
        text = Pick(lang, "Nieznany format pliku zapisu HISTORII:\r\n%1", "%1 \r\nis not compatible data file.")
                   .arg(file);
        break;
    case -1:
        text = pl ? QStringLiteral("%1 podczas odczytu pliku:\r\n%2").arg(prefix, file)
                  : QStringLiteral("%1Data reading error in file:\r\n%2").arg(prefix, file);
        // The details are cleared before each data set, so after several failures they would
        // describe just the last one and are left out.
        if (s.FailedDataSets <= 1) {
            static const char* const labels[DetailCount][2] = {
                {"Zła korekcja widmowa: ", "Bad frequency weighting: "},
                {"Niewłaściwy tryb pracy dla urządzenia ", "Bad operating mode for meter "},
                {"Niewłaściwe połączenie charakterystyki i trybu pracy: ",
                 "Bad combination of frequency weighting and operating mode: "},
                {"Zbyt wiele korekcji częstotliwościowych: ", "Too many frequency weightings: "},
                {"Zły parametr rejestracji: ", "Bad registered parameters: "},
                {"Powtórzony parametr rejestracji: ", "Duplicated registered parameters: "},
            };
            for (int i = 0; i < DetailCount; ++i)
                if (!s.Detail[i].isEmpty())
                    text += "\r\n\r\n" + Pick(lang, labels[i][0], labels[i][1]) + s.Detail[i];
        }
        break;
    default:
        text = Pick(lang, "Nie udało się utworzyć elementu docelowego DANYCH", "Data creation failed");
        break;
    }
    return text;
}

void ReportImportError(int code, TImportState& s)
{
    TRecImport& rec = *s.Rec;
    if (rec.ErrorsSilenced)
        return;
    const int lang = ViewerServices().LanguageIndex();
    const QString text = ImportErrorText(code, s, lang);
    if (gCursor)
        gCursor->Hide();
    // FileCount holds the files begun so far in the run. From the second one on the box offers to
    // silence further errors, and the answer stays in the record for the files that follow.
    if (rec.FileCount <= 1) {
        ConfirmOK(ViewerServices().Window(), text, ImportCaption(lang), MsgIconWarning);
    } else {
        bool checked = rec.ErrorsSilenced;
        ConfirmDlgCheck(ViewerServices().Window(), text, ImportCaption(lang),
                        Pick(lang, "Nie informuj o błędach bieżącego zadania",
                             "Don't show it again for current action"),
                        true, false, checked, MsgIconWarning);
        rec.ErrorsSilenced = checked;
    }
    if (gCursor)
        gCursor->Show();
}

namespace {

// 0 the one-form, 1 the few-form, 2 the many-form.
int PolishForm(int n)
{
    // Only exactly 1 takes the one-form; 21 or 101 end up in the many-form below.
    if (n == 1)
        return 0;
    // The last two digits decide: 12 and 112 give the many-form, while 22 is reduced to 2 and
    // gives the few-form. 0 and 5 to 20 are many as well.
    int m = n > 100 ? n % 100 : n;
    if (m >= 11 && m <= 20)
        return 2;
    if (m > 10)
        m %= 10;
    return m >= 2 && m <= 4 ? 1 : 2;
}

} // namespace

QString ImportSummaryText(const TRecImport& rec, int lang)
{
    const int n = rec.ImportedUnits, m = rec.DataSetsFound, f = rec.FileCount, g = rec.FilesWithData;
    const QString file = ShortFileName(rec.LastFileName);
    QString t;
    if (lang == 1) {
        t = QStringLiteral("Imported %1 of %2 data unit").arg(n).arg(m);
        if (m > 1)
            t += 's';
        t += QStringLiteral("\r\nfrom ");
        if (f == 1)
            t += QStringLiteral("file: \r\n") + file;
        else
            t += QStringLiteral("%1 of %2 files").arg(g).arg(f);
        return t;
    }
    t = QStringLiteral("Zaimportowano %1").arg(n);
    // When fewer units than data sets came in, the noun follows the second number: "3 z 5
    // jednostek pomiarowych". Otherwise its form follows n: "3 jednostki pomiarowe", "5 jednostek
    // pomiarowych".
    if (m > 0 && n < m) {
        t += QStringLiteral(" z %1 ").arg(m);
        t += m == 1 ? QStringLiteral("jednostki pomiarowej") : QStringLiteral("jednostek pomiarowych");
    } else {
        static const char* const forms[3] = {"jednostkę pomiarową", "jednostki pomiarowe",
                                             "jednostek pomiarowych"};
        t += ' ' + QString::fromUtf8(forms[PolishForm(n)]);
    }
    if (f == 1) {
        t += QStringLiteral(" pliku:\r\n") + file;
    } else {
        static const char* const taken[3] = {"pobraną", "pobrane", "pobranych"};
        t += "\r\n" + QString::fromUtf8(taken[PolishForm(n)]) +
             QStringLiteral(" z %1 spośród %2 plików danych.").arg(g).arg(f);
    }
    return t;
}

void ShowImportSummary(TRecImport& rec)
{
    // ImportFiles sets the flag; it stays off when no destination was chosen and nothing failed,
    // and the user then gets no closing message.
    if (!rec.ShowSummary)
        return;
    const int lang = ViewerServices().LanguageIndex();
    ConfirmOK(ViewerServices().Window(), ImportSummaryText(rec, lang), ImportCaption(lang),
              MsgIconInformation);
}

// ---- The driver ------------------------------------------------------------------------------

namespace {

// Reads the data sets of one stream in turn. A failed one does not end the file: it is counted,
// its remaining lines are skipped and the reading goes on at the next header. Success tells only
// how the last data set went, so ImportFiles looks at FailedDataSets too.
void ReadOneFile(TImportState& s)
{
    TRecImport& rec = *s.Rec;
    s.DataSetCount = CountDataSets(s);
    if (s.DataSetCount == 0) {
        s.Success = false;
        s.ErrorCode = s.ZelFilesOnly ? -1 : -2;
        return;
    }
    while (s.In->Pos() < s.In->Size()) {
        // Must come before the header is read, because the meter's name and flags are set from it
        // and would be wiped by a later reset.
        ResetImportState(s);
        const qint64 at = s.In->Pos();
        QByteArray line = ReadImportLine(true, s);
        const qint64 afterHeader = s.In->Pos();
        const int kind = DetectImportFormat(line, s.ZelFilesOnly);
        s.Success = true;
        if (kind != ImportUnknown) {
            s.MeterName = plat::FromCp1250(line).trimmed();
            if (s.MeterName.compare(QStringLiteral("VR-300"), Qt::CaseInsensitive) == 0) {
                s.Vr300 = true;
                s.MeterName = QStringLiteral("VR-300");
            }
            s.Dosemeter = s.MeterName.compare(QStringLiteral("PX-17"), Qt::CaseInsensitive) == 0 ||
                          s.MeterName.compare(QStringLiteral("PX-18"), Qt::CaseInsensitive) == 0;
            ++rec.DataSetsFound;
        }
        s.Kind = kind;
        try {
            switch (kind) {
            case ImportTextTable: ReadTextTable(s); break;
            case ImportQuotedTable: ReadQuotedTable(s); break;
            case ImportZel20Binary: ReadZel20Binary(s); break;
            case ImportDosemeter:
                // The header of this format is part of the binary record, so its reader starts
                // again at the header's first byte.
                s.In->Seek(at);
                ReadDosemeterFile(s);
                break;
            case ImportZel40Meas: ReadZel40Record(0, s); break;
            case ImportZel40Hist: ReadZel40Record(1, s); break;
            default:
                s.Success = false;
                s.ErrorCode = s.ZelFilesOnly ? -1 : -2;
                break;
            }
        } catch (...) {
            s.Success = false;
            s.ErrorCode = -1;
        }
        if (s.Success) {
            ViewerServices().RefreshWindow();
        } else {
            ++s.FailedDataSets;
            // A reader that stopped at its own header must not find it again.
            if (s.In->Pos() < afterHeader)
                s.In->Seek(afterHeader);
            // ReadDataLine leaves the position in front of the next header, where the outer loop
            // picks it up. A confirmed Esc moves it to the end, which finishes both loops.
            while (s.In->Pos() < s.In->Size()) {
                ReadDataLine(s);
                if (s.AtHeader)
                    break;
                if (ImportEscAbort(s))
                    s.In->Seek(s.In->Size());
            }
        }
        // The block can be large, so its memory is given back here and not held until the next
        // reset.
        s.Block = QByteArray();
    }
}

} // namespace

// Imports a list of files, or a single stream when there is no list; the stream needs a record of
// the caller, and fileName then serves as its name in texts. The result is the record's running
// number of units, including those of earlier calls with the same record.
int32_t ImportFiles(const QStringList* files, bool zelFilesOnly, TRecImport* given,
                    QIODevice* stream, const QString& fileName)
{
    TRecImport local;
    TRecImport& rec = given ? *given : local;
    int32_t count = rec.ImportedUnits;
    // A record with no files yet is a new run and still has to find its destination. A record used
    // before goes on with the object it has.
    if (rec.FileCount == 0)
        rec.DestinationPending = true;
    TViewerServices& v = ViewerServices();
    const bool withList = files && !files->isEmpty();
    if (!withList && !(given && stream))
        return count;
    v.RefreshWindow();
    const qsizetype total = withList ? files->size() : 1;
    TWaitCursor cursor;
    TWaitCursor* outer = gCursor;
    gCursor = &cursor;
    gLastEscLook.invalidate();
    for (qsizetype i = 0; i < total; ++i) {
        // A destination was asked for and none was given: the remaining files are passed over and
        // not counted.
        if (!rec.DestinationPending && !rec.Destination)
            continue;
        ++rec.FileCount;
        cursor.Show();
        TImportState s;
        s.Rec = &rec;
        s.RunningCount = &count;
        s.ZelFilesOnly = zelFilesOnly;
        s.FailedDataSets = 0;
        s.UnitsAtFileStart = count;
        // These values hold if the file exists but cannot be opened: it is then reported as a
        // reading error. A missing file gets its own code below.
        s.Success = false;
        s.ErrorCode = -1;
        s.FileName = withList ? files->at(i) : fileName;
        rec.LastFileName = s.FileName;
        QFile file;
        QIODevice* dev = nullptr;
        if (withList) {
            const QFileInfo info(s.FileName);
            if (!info.exists() || !info.isFile()) {
                s.ErrorCode = -3;
            } else {
                s.FileTime = info.lastModified();
                file.setFileName(s.FileName);
                if (file.open(QIODevice::ReadOnly))
                    dev = &file;
            }
        } else {
            s.FileTime = QDateTime::currentDateTime();
            stream->seek(0);
            dev = stream;
        }
        if (dev) {
            try {
                TImportStream in(dev);
                in.Seek(0);
                s.In = &in;
                ReadOneFile(s);
                s.In = nullptr;
            } catch (...) {
                s.Success = false;
                s.ErrorCode = -1;
            }
        }
        if (file.isOpen())
            file.close();
        // Units may have been made before a later data set failed; such a file does not count as
        // one with data when its last data set was the failed one.
        if (s.Success && count > s.UnitsAtFileStart)
            ++rec.FilesWithData;
        // A failure is kept quiet when the run just ended for want of a destination, as all three
        // flags are then off. Data sets that failed are reported in any case.
        if ((!s.Success && (rec.DestinationPending || rec.Destination || rec.DestinationFailed)) ||
            s.FailedDataSets > 0) {
            ReportImportError(s.ErrorCode, s);
            rec.ShowSummary = true;
        }
        cursor.Hide();
    }
    // Has to happen before the local cursor goes out of scope, or the pointer would refer to a
    // dead object. An enclosing run gets its own cursor back.
    gCursor = outer;
    v.UpdateCommands();
    rec.ImportedUnits = count;
    if (rec.DestinationPending || rec.Destination || rec.DestinationFailed)
        rec.ShowSummary = true;
    // For a stream no summary appears here; the counters and ShowSummary stay in the caller's
    // record, so that it can show one itself.
    if (withList) {
        ShowImportSummary(rec);
        v.ArmNewDataBlink(nullptr);
        if (count > 0)
            v.FocusTree();
    }
    return count;
}

} // namespace ziruvav
