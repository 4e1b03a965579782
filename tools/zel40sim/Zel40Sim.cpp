/*
 * Plays a ZEL-40 meter in memory: Respond takes one whole request frame, updates the state and
 * returns at most one answer, while Control changes the same state from text lines and can force
 * conditions that the commands would refuse. Each reply carries the status word of the moment it
 * is built, so a handler has to change the state before it builds its reply. LoadMedium copies
 * disk folders into memory trees, and FileSystem browses and reads those; a medium must be
 * selected before paths, listings and reads work. Measuring time comes from the caller's nowMs,
 * which must run on one clock across calls.
 */
#include "Zel40Sim.h"

#include "Cp1250.h"
#include "ZEL40Cmd.h"
#include "ZEL40Def.h"
#include "ZEL40Fun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace zelsim {

using namespace zel40;

namespace {

void Put16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void Put32(QByteArray& b, uint32_t v)
{
    Put16(b, uint16_t(v & 0xFFFF));
    Put16(b, uint16_t(v >> 16));
}
// Writes low byte first and ignores a position where the two bytes would not both fit, so a wrong
// offset leaves the block unchanged and never makes it longer.
void Set16(QByteArray& b, int at, int v)
{
    if (at >= 0 && at + 1 < b.size()) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char((v >> 8) & 0xFF);
    }
}
// Gives 0 when the second byte lies past the end; callers that must tell this from a real 0 check
// the size first. The position must not be negative.
uint16_t Get16(const QByteArray& b, int at)
{
    return at + 1 < b.size() ? uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)) : 0;
}
uint32_t Get32(const QByteArray& b, int at) { return Get16(b, at) | (uint32_t(Get16(b, at + 2)) << 16); }

// Total frame length of the poll reply of a mode.
int PollLength(int mode)
{
    switch (mode) {
    case 0: return 126;
    case 1: return 121;
    case 2: return 241;
    case 3: return 72;
    default: return 40;
    }
}

// 1250 -> 852 for the Polish letters of a name on the meter.
QByteArray ToMeterName(const QString& name)
{
    static const uint8_t from[18] = {0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0x8F, 0xAF,
                                     0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0x9F, 0xBF};
    static const uint8_t to[18] = {0xA4, 0x8F, 0xA8, 0x9D, 0xE3, 0xE0, 0x97, 0x8D, 0xBD,
                                   0xA5, 0x86, 0xA9, 0x88, 0xE4, 0xA2, 0x98, 0xAB, 0xBE};
    // Upper case comes first, while the name is still Unicode, so that letters outside ASCII are
    // raised too.
    QByteArray b = plat::ToCp1250(name.toUpper());
    for (char& c : b)
        for (int i = 0; i < 18; ++i)
            if (uint8_t(c) == from[i]) {
                // The break below keeps a byte from being mapped twice: 0xC6 becomes 0x8F, which
                // is itself in the from table and would go on to become 0x8D.
                c = char(to[i]);
                break;
            }
    // 8.3
    const qsizetype dot = b.lastIndexOf('.');
    // The last dot splits the name, so "longfilename.text" ends up as "LONGFILE.TEX". Different
    // names on disk can become equal here.
    QByteArray base = dot >= 0 ? b.left(dot) : b, ext = dot >= 0 ? b.mid(dot + 1) : QByteArray();
    base.truncate(8);
    ext.truncate(3);
    return ext.isEmpty() ? base : base + '.' + ext;
}

// Packs the time as FAT does: the date holds years since 1980, month and day, and the time holds
// hours, minutes and seconds in steps of two. 2024-03-15 13:45:30 gives date 0x586F and time
// 0x6DAF. Years before 1980 count as 1980.
void DosTime(const QDateTime& t, uint16_t* date, uint16_t* time)
{
    const QDate d = t.date();
    const QTime h = t.time();
    *date = uint16_t(((std::max(d.year(), 1980) - 1980) << 9) | (d.month() << 5) | d.day());
    *time = uint16_t((h.hour() << 11) | (h.minute() << 5) | (h.second() / 2));
}

// Reads a disk folder into the tree, file contents included, by calling itself for each subfolder.
// One unreadable file or too deep a folder fails the whole load and leaves the tree partly filled,
// so the caller should load into a scratch entry.
bool LoadFolder(const QString& path, FatEntry& into, int depth)
{
    // The top folder has depth 0, so eight levels below it are accepted. The limit also ends a
    // loop of symbolic links.
    if (depth > 8)
        return false;
    const QFileInfoList list =
        QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
    for (const QFileInfo& fi : list) {
        FatEntry e;
        e.Name = ToMeterName(fi.fileName());
        e.Folder = fi.isDir();
        DosTime(fi.lastModified(), &e.Date, &e.Time);
        if (e.Folder) {
            if (!LoadFolder(fi.filePath(), e, depth + 1))
                return false;
        } else {
            QFile f(fi.filePath());
            if (!f.open(QIODevice::ReadOnly))
                return false;
            e.Data = f.readAll();
        }
        into.Children.push_back(std::move(e));
    }
    return true;
}

} // namespace

// Builds the readings part of a mode's poll reply with plausible fixed values. Modes without a
// layout of their own get an empty block, since their 40-byte frame has only the end byte after
// byte 38.
QByteArray DefaultModeData(int mode)
{
    const int length = PollLength(mode);
    // The 39 bytes before the block and the one end byte after it are taken off: mode 0 has a
    // frame of 126 bytes and so a block of 86.
    QByteArray d(length - 1 - 39, '\0'); // bytes 39 .. length - 2
    // Takes positions counted from the start of the frame, as the layout is written that way;
    // set(43, v) fills bytes 4 and 5 of the block.
    auto set = [&](int frameAt, int v) { Set16(d, frameAt - 39, v); };
    switch (mode) {
    case 0:
        for (int c = 0; c < 2; ++c) {
            // Two blocks of 40 bytes start at 45 and 85. The last value of the second sits at 85 +
            // 38 = 123 and fills the block exactly to byte 124.
            const int C = 45 + 40 * c;
            set(C + 0, 3000);
            set(C + 4, 2800);
            for (int k : {9, 11, 13, 15, 17})
                set(C + k, 6000 + 100 * c + k * 10);
            for (int k = 20; k <= 38; k += 2)
                set(C + k, 5000 + 100 * c + k * 10);
        }
        break;
    case 1:
    case 2: {
        // The highest index, not the count: 10 pairs of values in mode 1 and 30 in mode 2. In mode
        // 2 the pairs end at byte 172, the second row runs from 174 to 233 and the closing values
        // end at 239, just before the end byte.
        const int n = mode == 1 ? 9 : 29;
        set(40, 2000);
        set(44, 2500);
        set(48, 4000);
        for (int k = 0; k <= n; ++k) {
            set(53 + 4 * k, 4000 + 50 * k);
            set(55 + 4 * k, 3900 + 50 * k);
        }
        const int leq = mode == 1 ? 94 : 174, last = mode == 1 ? 114 : 234;
        for (int k = 0; k <= n; ++k)
            set(leq + 2 * k, 3800 + 50 * k);
        set(last, 7000);
        set(last + 2, 6500);
        set(last + 4, 9000);
        break;
    }
    case 3:
        set(43, 2000);
        set(47, 4500);
        set(52, 7200);
        set(54, 7150);
        set(56, 9300);
        set(59, 6800);
        set(61, 7400);
        set(63, 7100);
        set(65, 9500);
        set(67, 8000);
        set(69, 7900);
        break;
    default:
        break;
    }
    return d;
}

Zel40Sim::Zel40Sim()
{
    // Has to cover the same six modes that PollReply and the "reading" and "byte" control lines
    // index.
    for (int m = 0; m < 6; ++m)
        ModeData[m] = DefaultModeData(m);
    // auto-off on, 600 s; range 1; 3600 s; weightings A, C; exposure 28800 s ...
    Settings = {1, 0x58, 0x02, 0, 0, 1, 0x10, 0x0E, 0, 0, 0, 1, 0x80, 0x70, 0, 0, 0, 1, 2, 0, 1, 0x80, 0x70, 0, 0};
    const uint8_t cal[14] = {0xB8, 0x24, 0xF1, 0xFF, 0x7D, 0, 0, 1, 2, 3, 4, 5, 0xE8, 0x07};
    std::copy(std::begin(cal), std::end(cal), CalBlock.begin());
    // The second identity, which answers in place of the first while Another is set.
    Ident[1].TypeText = "ZEL-40 sound level meter";
    Ident[1].Lines = {"TAVORIX", "Service unit"};
    Ident[1].Version = "1.07";
    Ident[1].Serial = 777;
    Ident[1].Year = 2011;
}

uint16_t Zel40Sim::StatusWord() const
{
    uint16_t s = 0;
    if (Measuring) s |= stMeasuring;
    // Stays set after the calibration has its result, until a request with 2 or 3 brings the stage
    // back to 0.
    if (CalStage != 0) s |= stCalibrating;
    if (Recording) s |= stHistory;
    if (ExternalPower) s |= stExternalPower;
    if (HasResults) s |= stHasResults;
    if (NotReady) s |= stNotReady;
    if (Service) s |= stService;
    return s;
}

// Puts the status word in front of the data. It is read here, at the time of the call, so a start
// request must set Measuring before calling this for the reply to show it.
QByteArray Zel40Sim::Reply(uint8_t code, const QByteArray& data) const
{
    QByteArray d;
    Put16(d, StatusWord());
    return MakeFrame(code, kDeviceTypeZel40, d + data);
}

// The one data byte after the status word names the refused command, as the reply code is the same
// for all of them.
QByteArray Zel40Sim::Refusal(uint8_t command) const { return Reply(kReplyRefused, QByteArray(1, char(command))); }

// Returns seven bytes: second, minute, hour, day, month and the year low byte first. An invalid
// clock gives five bytes of 99 and year 0, which keeps the length and thus the position of
// everything after it in the poll reply.
QByteArray Zel40Sim::ClockBytes() const
{
    QByteArray b;
    if (!ClockValid) {
        b = QByteArray(5, char(99));
        Put16(b, 0);
        return b;
    }
    // The clock is kept as an offset from the host's clock, so it goes on running after it is set.
    const QDateTime t = QDateTime::currentDateTime().addMSecs(ClockOffsetMs);
    for (int v : {t.time().second(), t.time().minute(), t.time().hour(), t.date().day(), t.date().month()})
        b.append(char(v));
    Put16(b, uint16_t(t.date().year()));
    return b;
}

// Builds the poll frame field by field; the numbers at the lines are positions in the whole frame.
// Five header bytes and the status word come before byte 7, so each field must keep its width or
// the readings from byte 39 on would shift.
QByteArray Zel40Sim::PollReply(uint64_t nowMs) const
{
    QByteArray d;                 // from byte 7
    d += ClockBytes();            // 7-13
    d.append(char(Settings[5]));  // 14: range
    d.append(QByteArray(4, '\0'));
    // Runs on in whole seconds during a measurement and stands still at Measured after it.
    const uint32_t duration = Measuring ? uint32_t((nowMs - MeasureStartMs) / 1000) : uint32_t(Measured);
    Put32(d, duration);           // 19-22
    d.append(reinterpret_cast<const char*>(CalBlock.data()), 14); // 23-36
    d.append(char(Mode));         // 37
    d.append(char(Battery));      // 38
    // A copy, so that the settings written over its first bytes do not change the stored readings.
    // A mode number above 5 borrows the readings of mode 0 but is still reported as itself.
    QByteArray m = ModeData[Mode < 6 ? Mode : 0];
    if (Mode == 0) {
        // These bytes come from the current settings, so a settings write shows in the next poll
        // without any update of ModeData.
        m[0] = char(Settings[10]);
        m[1] = char(Settings[11]);
    } else if (Mode == 1 || Mode == 2) {
        m[0] = char(Settings[Mode == 1 ? 16 : 17]);
    }
    d += m;
    QByteArray s;
    Put16(s, StatusWord());
    return MakeFrame(0x82, kDeviceTypeZel40, s + d);
}

// Follows Path, a list of child indices, down from the root of the selected medium, or gives null
// when none is selected. The indices are used unchecked, so each must name a folder of the tree as
// it stands.
FatEntry* Zel40Sim::CurrentFolder()
{
    if (Selected < 0)
        return nullptr;
    FatEntry* e = &Media[Selected].Root;
    for (int i : Path)
        e = &e->Children[size_t(i)];
    return e;
}

// Carries out one file request, whose first data byte is the operation. The answer starts with
// that operation and an error code, 0 for success. Selected, Path and ListPos carry the medium,
// folder and listing position from one request to the next.
QByteArray Zel40Sim::FileSystem(const QByteArray& data)
{
    const uint8_t op = data.isEmpty() ? 255 : uint8_t(data[0]);
    auto head = [&](uint8_t error) {
        QByteArray h;
        h.append(char(op));
        // A forced FsError takes the place of the handler's own code.
        h.append(char(FsError ? FsError : error));
        Put16(h, 0x1234);
        return h;
    };
    // Stops before the operation runs, so a forced error leaves the selection, folder and listing
    // position as they were.
    if (FsError)
        return head(0) + QByteArray(1, '\0');
    switch (op) {
    case 0: {
        QByteArray r = head(0);
        // One kind byte for each slot, in slot order; 0 means that the slot holds no medium.
        for (const Medium& m : Media)
            r.append(char(m.Kind));
        return r;
    }
    case 1: {
        // A missing slot byte becomes 255 and is refused like a slot out of range. A refused
        // selection leaves the current one in place.
        const int slot = data.size() > 1 ? uint8_t(data[1]) : 255;
        if (slot > 15 || Media[slot].Kind == 0)
            return head(1) + char(slot);
        Selected = slot;
        Path.clear();
        ListPos = 0;
        return head(0) + char(slot);
    }
    case 2: {
        FatEntry* f = CurrentFolder();
        if (!f)
            return head(1) + QByteArray(1, '\0');
        QByteArray p = "/";
        const FatEntry* e = &Media[Selected].Root;
        for (size_t i = 0; i < Path.size(); ++i) {
            e = &e->Children[size_t(Path[i])];
            // The first name follows the root's own slash, so only later ones need a separator:
            // folders DATA and JAN give "/DATA/JAN".
            p += (i ? "/" : "") + e->Name;
        }
        return head(0) + p + '\0';
    }
    case 3: {
        FatEntry* f = CurrentFolder();
        if (!f)
            return head(1) + QByteArray(1, '\0');
        QByteArray name = data.mid(1);
        const qsizetype nul = name.indexOf('\0');
        if (nul >= 0)
            name.truncate(nul);
        // Listing starts over after any change request with a medium selected, even one that then
        // fails.
        ListPos = 0;
        if (name == "\\" || name == "/") {
            Path.clear();
        } else if (name == "..") {
            if (Path.empty())
                return head(2) + QByteArray(1, '\0');
            Path.pop_back();
        } else {
            // The name is matched as one folder directly below the current one; a path with
            // several parts is not split.
            int found = -1;
            for (size_t i = 0; i < f->Children.size(); ++i)
                if (f->Children[i].Folder && f->Children[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                    found = int(i);
            if (found < 0)
                return head(2) + QByteArray(1, '\0');
            Path.push_back(found);
        }
        return head(0) + QByteArray(1, '\0');
    }
    // Sends the listing in pieces of at most ListChunk entries, with ListPos remembering where the
    // next request goes on.
    case 4: {
        FatEntry* f = CurrentFolder();
        if (!f)
            return head(1) + QByteArray(1, '\0');
        QByteArray r = head(0) + QByteArray(1, '\0');
        int n = 0;
        // A subfolder lists "." and ".." first, as FAT keeps them.
        const size_t dots = Path.empty() ? 0 : 2;
        const size_t count = f->Children.size() + dots;
        while (ListPos < count && n < ListChunk) {
            const size_t at = ListPos++;
            FatEntry dot;
            if (at < dots) {
                dot.Name = at == 0 ? "." : "..";
                dot.Folder = true;
            }
            const FatEntry& e = at < dots ? dot : f->Children[at - dots];
            Put32(r, e.Folder ? 0 : uint32_t(e.Data.size()));
            Put16(r, e.Date);
            Put16(r, e.Time);
            // The FAT attribute byte: 0x10 for a directory, 0x20 for the archive bit of a file.
            r.append(char(e.Folder ? 0x10 : 0x20));
            QByteArray name = e.Name.left(12);
            // An 8.3 name has at most 12 characters, so 13 bytes leave room for a closing zero.
            // With size, date, time and attribute an entry takes 4 + 2 + 2 + 1 + 13 = 22 bytes.
            name.append(QByteArray(13 - name.size(), '\0'));
            r += name;
            ++n;
        }
        // An entry of 22 zero bytes ends the list, but only if the piece has room for it. With
        // ListChunk 10 and 10 entries, the first reply is full and has no end mark; the second
        // holds the mark alone and sets the position back to the start.
        if (ListPos >= count && n < ListChunk) {
            r.append(QByteArray(22, '\0'));
            ListPos = 0;
        }
        return r;
    }
    case 5: {
        FatEntry* f = CurrentFolder();
        const qsizetype nul = data.indexOf('\0', 1);
        // After the name's zero come four bytes of offset and two of length. For "A.TXT" the zero
        // is at 6, so the data must have at least 13 bytes.
        if (!f || nul < 0 || nul + 6 >= data.size() + 0 || data.size() < nul + 7)
            return head(f ? 3 : 1) + QByteArray(1, '\0');
        const QByteArray name = data.mid(1, nul - 1);
        const uint32_t offset = Get32(data, int(nul) + 1);
        const uint16_t length = Get16(data, int(nul) + 5);
        const FatEntry* file = nullptr;
        for (const FatEntry& e : f->Children)
            if (!e.Folder && e.Name.compare(name, Qt::CaseInsensitive) == 0)
                file = &e;
        if (!file)
            return head(3) + QByteArray(1, '\0');
        // Reading at or past the end succeeds with no bytes, and a read across the end is
        // shortened: offset 250 and length 100 in a file of 300 bytes give 50. The length in the
        // reply is the number of bytes really sent.
        const QByteArray piece = offset < uint32_t(file->Data.size()) ? file->Data.mid(offset, length) : QByteArray();
        QByteArray r = head(0) + name + '\0';
        Put32(r, offset);
        Put16(r, uint16_t(piece.size()));
        return r + piece;
    }
    default:
        return head(4) + QByteArray(1, '\0');
    }
}

// Answers one whole frame. Silent faults give no answer, a forced refusal or a foreign device type
// gives a refusal, and the rest goes to the command's handler. The frame must already be cut out
// of the line, as its start, length and end bytes are not checked here.
std::vector<Answer> Zel40Sim::Respond(const QByteArray& req, uint64_t nowMs)
{
    if (req.size() < 6)
        return {};
    const uint8_t cmd = uint8_t(req[3]);
    // Leaves out the five header bytes and the end byte; the size check above keeps this length
    // from going negative.
    const QByteArray data = req.mid(5, req.size() - 6);
    const Fault fault = Faults.Of(cmd);
    if (fault.Silent)
        return {};
    QByteArray reply;
    // Missing data counts as 0, which means a query for most commands but a stop for start/stop.
    const uint8_t first = data.isEmpty() ? 0 : uint8_t(data[0]);
    const Identity& id = Ident[Another ? 1 : 0];
    if (fault.Refuse || (uint8_t(req[4]) != kDeviceTypeZel40)) {
        reply = Refusal(cmd);
    } else {
        switch (cmd) {
        case cmdIdentify: {
            QByteArray d;
            Put16(d, Functions);
            d += QByteArray::fromStdString(id.TypeText) + '\0';
            for (const std::string& l : id.Lines)
                d += QByteArray::fromStdString(l) + '\0';
            d += QByteArray::fromStdString(id.Version) + '\0';
            Put16(d, id.Serial);
            Put16(d, id.Year);
            reply = Reply(0x81, d);
            break;
        }
        case cmdPoll:
            reply = PollReply(nowMs);
            break;
        case cmdStartStop:
            if (first == 0) {
                // Only a running measurement updates the duration, so a second stop keeps it.
                // Started at 10000 ms and stopped at 72500 ms, it is 62 s.
                if (Measuring)
                    Measured = int((nowMs - MeasureStartMs) / 1000);
                Measuring = false;
            } else if (first <= 2 && !NotReady && CalStage == 0) {
                // A 1 during a measurement lets it run on with its old start time, while a 2
                // starts it afresh.
                if (!Measuring || first == 2) {
                    MeasureStartMs = nowMs;
                    Measured = 0;
                }
                Measuring = true;
                HasResults = true;
            } else {
                reply = Refusal(cmd);
                break;
            }
            reply = Reply(0x83, {});
            break;
        case cmdCalibration: {
            if (first == 1 && data.size() >= 6) {
                if (Measuring || NotReady) {
                    reply = Refusal(cmd);
                    break;
                }
                CalLevel = int16_t(Get16(data, 1));
                MicCorr = int16_t(Get16(data, 3));
                CalStage = 1;
                CalQueries = 0;
            } else if (first == 0) {
                // The stage moves on through queries, not time: with CalSteps 3, the third query
                // after the start brings CalResult. Queries count only while the stage is 1.
                if (CalStage == 1 && ++CalQueries >= CalSteps)
                    CalStage = CalResult;
            } else if (first == 2 || first == 3) {
                CalStage = 0;
            } else {
                reply = Refusal(cmd);
                break;
            }
            QByteArray d;
            d.append(char(first));
            // The reply to a start reports stage 0, though the state is already 1.
            d.append(char(first == 1 ? 0 : CalStage));
            const int ref = CalLevel + MicCorr;
            Put16(d, uint16_t(ref));
            // The simulated reading lies 12 above the reference: level 9400 and correction -15
            // give 9385, 9397 and 12. Outside a calibration -32768 fills both fields.
            Put16(d, uint16_t(CalStage >= 1 ? ref + 12 : -32768));
            Put16(d, uint16_t(CalStage >= 1 ? 12 : -32768));
            reply = Reply(0x84, d);
            break;
        }
        case cmdClock: {
            if (first == 1 && data.size() >= 8) {
                const QDate date(Get16(data, 6), uint8_t(data[5]), uint8_t(data[4]));
                const QTime time{uint8_t(data[3]), uint8_t(data[2]), uint8_t(data[1])};
                if (!date.isValid() || !time.isValid()) {
                    reply = Refusal(cmd);
                    break;
                }
                // Setting the clock stores only its distance from the host's clock, and also makes
                // an invalid clock valid.
                ClockOffsetMs = QDateTime::currentDateTime().msecsTo(QDateTime(date, time));
                ClockValid = true;
            }
            reply = Reply(0x85, QByteArray(1, char(first == 1 ? 1 : 0)) + ClockBytes());
            break;
        }
        case cmdSettings: {
            if (first == 0 && data.size() >= 3) {
                const int count = uint8_t(data[1]), from = uint8_t(data[2]);
                // The length is given because the zero would otherwise end the string and leave
                // the array empty.
                QByteArray d("\0", 1);
                d.append(char(count));
                d.append(char(from));
                for (int i = 0; i < count; ++i) {
                    // Item numbers wrap after 255, as they are one byte wide.
                    const int item = (from + i) & 0xFF;
                    for (int k = 0; k < SettingsItemSize(item); ++k)
                        d.append(char(Settings[size_t(SettingsItemOffset(item) + k)]));
                }
                reply = Reply(0x86, d);
            } else if (first == 1 && data.size() >= 2) {
                const int count = uint8_t(data[1]);
                int at = 2;
                for (int i = 0; i < count && at < data.size(); ++i) {
                    // A write is a row of item numbers, each followed by as many bytes as the item
                    // has. If the data ends early, the bytes taken so far stay in force.
                    const int item = uint8_t(data[at++]);
                    const int size = SettingsItemSize(item);
                    for (int k = 0; k < size && at < data.size(); ++k)
                        Settings[size_t(SettingsItemOffset(item) + k)] = uint8_t(data[at++]);
                }
                reply = Reply(0x86, QByteArray(1, '\1'));
            } else {
                reply = Refusal(cmd);
            }
            break;
        }
        case cmdMode:
            if (first == 1 && data.size() >= 2) {
                const int mode = uint8_t(data[1]);
                if (!ModeAllowed(Functions, mode) || Measuring) {
                    reply = Refusal(cmd);
                    break;
                }
                // Results belong to the mode they were measured in; choosing the current mode
                // again keeps them.
                if (mode != Mode)
                    HasResults = false;
                Mode = uint8_t(mode);
            }
            reply = Reply(0x87, QByteArray(1, char(first)) + char(Mode));
            break;
        case cmdHistSetup: {
            if (first == 1) {
                const qsizetype nul = data.indexOf('\0', 1);
                if (nul < 0 || data.size() < nul + 3 || Recording) {
                    reply = Refusal(cmd);
                    break;
                }
                // Looks at HistAutoStart as it was before this request, so it must come before the
                // assignment below. While automatic start was on, the old name stays, and the
                // reply shows the name really in use.
                if (!HistKeepName && !HistAutoStart)
                    HistName = data.mid(1, nul - 1);
                HistAutoStart = uint8_t(data[nul + 1]);
                HistInterval = uint8_t(data[nul + 2]);
                HistParams.assign(data.begin() + nul + 3, data.end());
            }
            QByteArray d;
            d.append(char(first == 1 ? 1 : 0));
            d.append(char(Mode));
            d.append(char(Recording ? 1 : 0));
            d += HistName + '\0';
            d.append(char(HistAutoStart));
            d.append(char(HistInterval));
            for (uint8_t p : HistParams)
                d.append(char(p));
            reply = Reply(0x88, d);
            break;
        }
        case cmdHistOnOff:
            // Only starting needs bit 0 of Functions; any other first byte stops the recording.
            if (first == 1 && !(Functions & 1)) {
                reply = Refusal(cmd);
                break;
            }
            Recording = first == 1;
            reply = Reply(0x89, {});
            break;
        case cmdLanguage:
            if (first == 1 && data.size() >= 2 && uint8_t(data[1]) < 2)
                Language = uint8_t(data[1]);
            reply = Reply(0x8A, QByteArray(1, char(first)) + char(Language));
            break;
        case cmdFileSystem:
            reply = Reply(0xD0, FileSystem(data));
            break;
        case cmdServiceMode:
            // The guard value is required for leaving service mode as well as for entering it.
            if (data.size() < 3 || Get16(data, 1) != kServiceGuard) {
                reply = Refusal(cmd);
                break;
            }
            Service = first == 1;
            reply = Reply(ReplyCodeOf(cmd), {});
            break;
        case cmdFunctions:
        case cmdChangeableFunctions:
        case cmdSerialNumber: {
            if (!Service) {
                reply = Refusal(cmd);
                break;
            }
            QByteArray d;
            if (cmd == cmdChangeableFunctions) {
                Put16(d, Changeable);
            } else if (cmd == cmdFunctions) {
                // Takes effect at once: later mode changes and history starts are checked against
                // the new value.
                if (first == 1 && data.size() >= 3)
                    Functions = Get16(data, 1);
                d.append(char(first));
                Put16(d, Functions);
            } else {
                if (first == 1 && data.size() >= 5) {
                    Ident[Another ? 1 : 0].Serial = Get16(data, 1);
                    Ident[Another ? 1 : 0].Year = Get16(data, 3);
                }
                d.append(char(first));
                Put16(d, Ident[Another ? 1 : 0].Serial);
                Put16(d, Ident[Another ? 1 : 0].Year);
            }
            reply = Reply(ReplyCodeOf(cmd), d);
            break;
        }
        default:
            reply = Refusal(cmd);
            break;
        }
    }
    // Refusals pass through the fault shaping as well.
    return {Faults.Shape(reply, fault)};
}

bool Zel40Sim::LoadMedium(int slot, int kind, const QString& folder, std::string* error)
{
    if (slot < 0 || slot > 15) {
        *error = "slot must be 0..15";
        return false;
    }
    // Filled apart from the slot, so a failed load leaves the old medium in place. Without a
    // folder the medium is present but empty.
    Medium m;
    m.Kind = uint8_t(kind);
    if (!folder.isEmpty() && !LoadFolder(folder, m.Root, 0)) {
        *error = "cannot read " + folder.toStdString();
        return false;
    }
    Media[size_t(slot)] = std::move(m);
    return true;
}

// Sets state directly, without the checks of the commands. Returns false for an unknown word, a
// missing number or an index out of range, and has then changed nothing; reply stays empty unless
// the line asks for text.
bool Zel40Sim::Control(const std::string& line, std::string* reply)
{
    std::istringstream ls(line);
    std::string cmd;
    ls >> cmd;
    reply->clear();
    auto num = [&](long* v) { return static_cast<bool>(ls >> *v); };
    long a = 0, b = 0, c = 0;
    if (cmd == "mode" && num(&a)) Mode = uint8_t(a);
    else if (cmd == "battery" && num(&a)) Battery = uint8_t(a);
    else if (cmd == "functions" && num(&a)) Functions = uint16_t(a);
    else if (cmd == "changeable" && num(&a)) Changeable = uint16_t(a);
    else if (cmd == "measuring" && num(&a)) Measuring = a != 0;
    else if (cmd == "results" && num(&a)) HasResults = a != 0;
    else if (cmd == "power" && num(&a)) ExternalPower = a != 0;
    else if (cmd == "notready" && num(&a)) NotReady = a != 0;
    else if (cmd == "service" && num(&a)) Service = a != 0;
    else if (cmd == "recording" && num(&a)) Recording = a != 0;
    else if (cmd == "language" && num(&a)) Language = uint8_t(a);
    else if (cmd == "another" && num(&a)) Another = a != 0;
    else if (cmd == "serial" && num(&a) && num(&b)) { Ident[Another].Serial = uint16_t(a); Ident[Another].Year = uint16_t(b); }
    else if (cmd == "clock" && num(&a)) ClockValid = a != 0;
    else if (cmd == "clockshift" && num(&a)) ClockOffsetMs += a;
    else if (cmd == "setting" && num(&a) && num(&b) && a >= 0 && a < 25) Settings[size_t(a)] = uint8_t(b);
    else if (cmd == "reading" && num(&a) && num(&b) && num(&c) && a >= 0 && a < 6) Set16(ModeData[a], int(b) - 39, int(c));
    else if (cmd == "byte" && num(&a) && num(&b) && num(&c) && a >= 0 && a < 6 && b >= 39 && b - 39 < ModeData[a].size())
        ModeData[a][int(b) - 39] = char(c);
    else if (cmd == "histname") { std::string n; ls >> n; HistName = QByteArray::fromStdString(n); }
    else if (cmd == "histkeep" && num(&a)) HistKeepName = a != 0;
    else if (cmd == "calsteps" && num(&a)) CalSteps = int(a);
    else if (cmd == "calresult" && num(&a)) CalResult = int(a);
    else if (cmd == "listchunk" && num(&a) && a > 0) ListChunk = int(a);
    else if (cmd == "fserror" && num(&a)) FsError = int(a);
    else if (cmd == "ident") {
        // "ident TYPE|LINE|...|VERSION"
        std::string rest;
        std::getline(ls, rest);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        // The first part is the type, the last the version and those between are the lines:
        // "A|B|C|1.0" gives type A, lines B and C and version 1.0. A single part leaves the
        // version and the lines empty.
        std::vector<std::string> parts;
        size_t at = 0;
        for (size_t bar; (bar = rest.find('|', at)) != std::string::npos; at = bar + 1)
            parts.push_back(rest.substr(at, bar - at));
        parts.push_back(rest.substr(at));
        Identity& id = Ident[Another];
        id.TypeText = parts.front();
        id.Version = parts.size() > 1 ? parts.back() : std::string();
        id.Lines.assign(parts.size() > 2 ? parts.begin() + 1 : parts.end(), parts.size() > 2 ? parts.end() - 1 : parts.end());
    } else if (cmd == "fault" || cmd == "clear") {
        // "fault KIND CMD|all [VALUE]", "clear CMD|all"
        return Faults.Control(cmd, ls);
    } else if (cmd == "state") {
        std::ostringstream o;
        o << "STATE mode " << int(Mode) << " measuring " << Measuring << " service " << Service << " recording "
          << Recording << " functions " << Functions << " language " << int(Language) << " cal " << CalStage
          << " hist " << HistName.toStdString() << " serial " << Ident[Another].Serial;
        *reply = o.str();
    } else if (cmd == "settings") {
        *reply = "SETTINGS " + Hex(QByteArray(reinterpret_cast<const char*>(Settings.data()), 25));
    } else {
        return false;
    }
    return true;
}

} // namespace zelsim
