/*
 * Plays the meter's side of its protocol. Respond takes a request frame, checks it, changes the
 * state and builds the answer, in which a status word precedes the data; Control sets the same
 * members from text lines, without the checks a request has to pass. Cells and histories are kept
 * as raw bytes in ordered maps by number, so they are sent as stored. Elapsed times come from the
 * caller's nowMs, while the meter's clock is the host's clock plus an offset.
 */
#include "Rtm6xSim.h"

#include "RTM6xDef.h"
#include "RTM6xFun.h"
#include "RTM6xMemory.h"

#include <QDateTime>

#include <algorithm>
#include <sstream>

namespace zelsim {

using namespace rtm6x;

namespace {
// A write that would pass either end of b is dropped without a sign, so an offset beyond the array
// shows up as a missing value and not as a crash.
void Set16(QByteArray& b, int at, int v)
{
    if (at >= 0 && at + 1 < b.size()) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char((v >> 8) & 0xFF);
    }
}
void Set32(QByteArray& b, int at, uint32_t v)
{
    Set16(b, at, int(v & 0xFFFF));
    Set16(b, at + 2, int(v >> 16));
}
// Seven bytes, the form shared by clock replies, byte 36 of a cell and byte 17 of a history
// header. The year is the one part that takes two: 2009 is D9 07.
QByteArray DateBytes(const QDateTime& t)
{
    QByteArray b;
    for (int v : {t.time().second(), t.time().minute(), t.time().hour(), t.date().day(), t.date().month()})
        b.append(char(v));
    PutLe16(b, uint16_t(t.date().year()));
    return b;
}
// The largest reply a block of the meter holds.
constexpr int kMaxReply = 4096;
} // namespace

Rtm6xSim::Rtm6xSim()
{
    // The order matters: entry i goes to entry i of the offset tables in Poll and
    // CurrentMeasurement.
    Levels = {6123, 7456, 4012, 9876, 10123, 6234, 8345};
    // The second identity, used in place of the first while Another is set.
    Ident[1].Name = "RTM-62 sound level meter";
    Ident[1].Lines = {"TAVORIX", "Service unit"};
    Ident[1].Firmware = "1.9.0020";
    Ident[1].Serial = 777;
    Ident[1].Year = 2011;
    // Cell 3 is left empty between full ones, so reading a range from 1 meets both kinds.
    for (int c : {1, 2, 4, 5})
        Cells[c] = GeneratedCell(c);
    // The zeros end the list of quantities, so both histories have two per sample. The first has
    // 30 records of one sample, the second 5 records of ten.
    Histories[1] = GeneratedHistory(1, 1, {4, 1, 0, 0}, 30);
    Histories[2] = GeneratedHistory(2, 0, {4, 3, 0, 0}, 5);
}

// Derives a cell from its number alone, so a test can predict each byte. Cell 2 has base 5074,
// hence 6308 at byte 16, 4087 at byte 18 and a duration of 125 s. The day stays within 1 to 28 and
// so exists in any month.
QByteArray Rtm6xSim::GeneratedCell(int cell)
{
    QByteArray c(TMemoryCell::kSize, '\0');
    Set16(c, 0, 2500);
    Set16(c, 2, 5500);
    c[4] = char(cell % 2);          // A, C
    c[5] = char((cell / 2) % 2);    // F, S
    Set16(c, 10, 9400);
    Set16(c, 12, -15 + cell);
    const int base = 5000 + 37 * cell;
    Set16(c, 14, base);
    Set16(c, 16, base + 1234);
    Set16(c, 18, base - 987);
    Set16(c, 22, base + 3456);
    Set16(c, 24, base + 3999);
    Set16(c, 26, base + 111);
    Set16(c, 28, base + 2222);
    c[30] = char(cell == 2 ? 1 : 0);
    c[31] = char(cell == 2 ? 1 : 0);
    Set32(c, 32, uint32_t(60 * cell + 5));
    c[36] = char(cell % 60);
    c[37] = char(10 + cell % 50);
    c[38] = char(8 + cell % 12);
    c[39] = char(1 + cell % 28);
    c[40] = char(1 + cell % 12);
    Set16(c, 41, 2009);
    Set16(c, 43, base + 55);
    return c;
}

RtmHistory Rtm6xSim::GeneratedHistory(int number, uint8_t interval, const std::array<uint8_t, 4>& params,
                                      uint32_t records)
{
    // Counting stops at the first zero: a code after it would be copied into the header but get no
    // data.
    int channels = 0;
    while (channels < 4 && params[size_t(channels)] != 0)
        ++channels;
    // A record of interval 0 bundles ten samples, each with its own status byte. With two
    // quantities its size is 10 * (1 + 4) = 50 bytes.
    const int samples = interval == 0 ? 10 : 1;
    const int size = samples * (1 + 2 * channels);
    RtmHistory h;
    h.Header = QByteArray(28, '\0');
    h.Header[0] = char(number % 2);
    h.Header[1] = char(0);
    Set16(h.Header, 6, 9400);
    Set16(h.Header, 8, -15);
    h.Header[10] = char(interval);
    for (int i = 0; i < 4; ++i)
        h.Header[11 + i] = char(params[size_t(i)]);
    Set16(h.Header, 15, size);
    // The day runs from 1 to 28 and the minute from 0 to 59 for any number not below zero, so date
    // and time are valid.
    const QByteArray when = DateBytes(QDateTime(QDate(2009, 5, 1 + number % 28), QTime(9, number % 60, 0)));
    // The seven date bytes replace seven others, which keeps the header at 28 bytes and the record
    // count at byte 24.
    h.Header.replace(17, 7, when);
    Set32(h.Header, 24, records);
    h.Records.reserve(int(records) * size);
    for (uint32_t r = 0; r < records; ++r)
        for (int s = 0; s < samples; ++s) {
            // k numbers the samples through the whole history, not within one record. Samples 13,
            // 110, 207 and so on get status 1. In history 1 the first quantity runs 5011, 5048,
            // 5085, and the second lies 100 higher.
            const uint32_t k = r * uint32_t(samples) + uint32_t(s);
            h.Records.append(char(k % 97 == 13 ? 1 : 0));
            for (int ch = 0; ch < channels; ++ch)
                PutLe16(h.Records, uint16_t(5000 + 100 * ch + int((k * 37 + uint32_t(number) * 11) % 2000)));
        }
    return h;
}

// A fixed pattern of page and address, so repeated reads agree and a wrong address is likely to
// show: page 1, address 16 gives 31 + 112 + 1 = 144.
uint8_t Rtm6xSim::FlashByte(int page, int address) { return uint8_t((page * 31 + address * 7 + (address >> 4)) & 0xFF); }

// Worked out anew for each reply. As Respond changes the state before it builds the answer, the
// word already shows the effect of the command.
uint16_t Rtm6xSim::StatusWord() const
{
    uint16_t s = 0;
    if (Measuring) s |= stMeasuring;
    if (CalStage != 0) s |= stCalibrating;
    if (Recording) s |= stRecording;
    if (BatteryAnimation) s |= stBatteryAnimation;
    if (ExternalPower) s |= stExternalPower;
    if (Service) s |= stService;
    return s;
}

// The status word fills frame bytes 5 and 6, so the data of a reply begins at byte 7.
QByteArray Rtm6xSim::Reply(uint8_t code, const QByteArray& data) const
{
    QByteArray d;
    PutLe16(d, StatusWord());
    return MakeFrame(code, d + data);
}

// The refused command travels as data, because the code of a refusal is the same for all commands.
QByteArray Rtm6xSim::Refusal(uint8_t command) const { return Reply(kReplyRefused, QByteArray(1, char(command))); }

QByteArray Rtm6xSim::ClockBytes() const
{
    // A clock that is not set reports five bytes of 99 and year 0, no possible date but still
    // seven bytes long.
    if (!ClockValid) {
        QByteArray b(5, char(99));
        PutLe16(b, 0);
        return b;
    }
    return DateBytes(QDateTime::currentDateTime().addMSecs(ClockOffsetMs));
}

QByteArray Rtm6xSim::Poll(uint64_t nowMs) const
{
    QByteArray d(39, '\0');   // frame bytes 7 .. 45
    // Offsets are given as frame bytes and turned into places in d by taking off the five head
    // bytes and the status word.
    auto at = [](int frameByte) { return frameByte - 7; };
    Set16(d, at(7), RangeRms);
    Set16(d, at(9), RangePeak);
    d[at(11)] = char(Freq);
    d[at(12)] = char(Time);
    Set16(d, at(17), CalLevel);
    Set16(d, at(19), CalFactor);
    // Taking 7 from each gives 14, 16, 18, 22, 24, 26, 28, the offsets used in a memory cell. Poll
    // data and cells agree in layout up to the duration at byte 32.
    const int offsets[7] = {21, 23, 25, 29, 31, 33, 35};
    for (int i = 0; i < 7; ++i)
        Set16(d, at(offsets[i]), Levels[size_t(i)]);
    d[at(37)] = char(Over1s);
    d[at(38)] = char(OverMeas);
    // While measuring the time is counted from the start; afterwards it is the value kept when the
    // measurement stopped.
    const uint32_t duration = Measuring ? uint32_t((nowMs - MeasureStartMs) / 1000) : Measured;
    Set32(d, at(39), duration);
    d[at(43)] = char(Battery);
    Set16(d, at(44), Leq1s);
    QByteArray s;
    PutLe16(s, StatusWord());
    return MakeFrame(ReplyCodeOf(cmdPoll), s + d);
}

QByteArray Rtm6xSim::CurrentMeasurement(uint64_t nowMs) const
{
    QByteArray c(TMemoryCell::kSize, '\0');
    Set16(c, 0, RangeRms);
    Set16(c, 2, RangePeak);
    c[4] = char(Freq);
    c[5] = char(Time);
    Set16(c, 10, CalLevel);
    Set16(c, 12, CalFactor);
    const int offsets[7] = {14, 16, 18, 22, 24, 26, 28};
    for (int i = 0; i < 7; ++i)
        Set16(c, offsets[i], Levels[size_t(i)]);
    c[30] = char(Over1s);
    c[31] = char(OverMeas);
    Set32(c, 32, Measuring ? uint32_t((nowMs - MeasureStartMs) / 1000) : Measured);
    // Measured is widened before the multiplication, since milliseconds in 32 bits would overflow
    // after some 49 days.
    c.replace(36, 7, DateBytes(QDateTime::currentDateTime().addMSecs(ClockOffsetMs - int64_t(Measured) * 1000)));
    Set16(c, 43, Leq1s);
    return c;
}

// The map is ordered, so the last key is the highest. Gaps are not filled, but deleting the last
// history frees its number: 1 and 2 give 3, and without 2 the next is 2 again.
int Rtm6xSim::NextHistoryNumber() const { return Histories.empty() ? 1 : Histories.rbegin()->first + 1; }

QByteArray Rtm6xSim::Recording9(uint8_t request) const
{
    QByteArray d;
    d.append(char(request));
    // During a recording its history is already in the map, entered at the start, so the next
    // number less one is its own. When idle the number is that of the recording to come.
    d.append(char(Recording ? NextHistoryNumber() - 1 : NextHistoryNumber()));
    d.append(char(Recording ? 1 : 0));
    d.append(char(Interval));
    for (uint8_t p : Params)
        d.append(char(p));
    d.append(char(AutoStart));
    // The remaining time is split into seconds, minutes, hours and days: 93784 s gives 4, 3, 2 and
    // 1.
    d.append(char(RemainingSeconds % 60));
    d.append(char(RemainingSeconds / 60 % 60));
    d.append(char(RemainingSeconds / 3600 % 24));
    PutLe16(d, uint16_t(RemainingSeconds / 86400));
    return Reply(ReplyCodeOf(cmdRecording), d);
}

std::vector<Answer> Rtm6xSim::Respond(const QByteArray& req, uint64_t nowMs)
{
    // Five head bytes and one closing byte are the least a request can have; anything shorter gets
    // no answer at all.
    if (req.size() < 6)
        return {};
    const uint8_t cmd = uint8_t(req[3]);
    const QByteArray data = req.mid(5, req.size() - 6);
    const Fault fault = Faults.Of(cmd);
    // A silent fault returns before the switch, so the command is not carried out either.
    if (fault.Silent)
        return {};
    // A request without data reads as sub-command 0, which for many commands is the plain query or
    // stop.
    const uint8_t first = data.isEmpty() ? 0 : uint8_t(data[0]);
    const RtmIdentity& id = Ident[Another ? 1 : 0];
    QByteArray reply;
    auto refuse = [&] { reply = Refusal(cmd); };
    // Refused here, before the switch, a request changes nothing in the meter.
    if (fault.Refuse || uint8_t(req[4]) != kDeviceRtm) {
        refuse();
    } else {
        switch (cmd) {
        case cmdIdentify: {
            QByteArray d(1, char(id.Histories ? 1 : 0));
            d += QByteArray::fromStdString(id.Name) + '\0';
            for (const std::string& l : id.Lines)
                d += QByteArray::fromStdString(l) + '\0';
            d += QByteArray::fromStdString(id.Firmware) + '\0';
            PutLe16(d, id.Serial);
            PutLe16(d, id.Year);
            reply = Reply(ReplyCodeOf(cmdIdentify), d);
            break;
        }
        case cmdPoll:
            reply = Poll(nowMs);
            break;
        case cmdStartStop:
            if (first == 0) {
                // The duration is frozen once, at the moment of stopping; a second stop leaves it
                // as it is.
                if (Measuring)
                    Measured = uint32_t((nowMs - MeasureStartMs) / 1000);
                Measuring = false;
            } else if (first <= 2 && CalStage == 0) {
                // 1 starts, and leaves a running measurement's start time alone; 2 starts over
                // even if one is running. Neither is accepted during a calibration, though a stop
                // is.
                if (!Measuring || first == 2) {
                    MeasureStartMs = nowMs;
                    Measured = 0;
                }
                Measuring = true;
            } else {
                refuse();
                break;
            }
            reply = Reply(ReplyCodeOf(cmdStartStop), {});
            break;
        case cmdCalibration: {
            if (first == 1 && data.size() >= 3) {
                if (Measuring) {
                    refuse();
                    break;
                }
                CalReference = int16_t(Le16(data, 1));
                CalStage = 1;
                CalQueries = 0;
            } else if (first == 0) {
                // Progress is driven by queries and not by time: with CalSteps at 3 the third
                // query moves the stage to CalResult, and the answer to that same query already
                // shows it.
                if (CalStage == 1 && ++CalQueries >= CalSteps)
                    CalStage = CalResult;
            } else if (first >= 2 && first <= 4) {
                CalStage = 0;
            } else {
                refuse();
                break;
            }
            // Values not yet known go out as -32768. With a reference of 9400, stage 1 answers
            // 9400, -32768, 9412 and stage 2 answers 9400, 12, 9412.
            QByteArray d;
            d.append(char(first));
            d.append(char(CalStage));
            PutLe16(d, uint16_t(CalStage ? CalReference : -32768));
            PutLe16(d, uint16_t(CalStage >= 2 ? 12 : -32768));
            PutLe16(d, uint16_t(CalStage >= 1 ? CalReference + 12 : -32768));
            reply = Reply(ReplyCodeOf(cmdCalibration), d);
            break;
        }
        case cmdClock: {
            if (first == 1 && data.size() >= 8) {
                // The request carries the date in the order of DateBytes, one place later because
                // byte 0 is the sub-command.
                const QDate date(Le16(data, 6), uint8_t(data[5]), uint8_t(data[4]));
                const QTime time{uint8_t(data[3]), uint8_t(data[2]), uint8_t(data[1])};
                if (!date.isValid() || !time.isValid() || Recording) {
                    refuse();
                    break;
                }
                // Keeping the difference to the host's clock, not the time itself, lets the
                // meter's clock run on after it is set.
                ClockOffsetMs = QDateTime::currentDateTime().msecsTo(QDateTime(date, time));
                ClockValid = true;
            }
            reply = Reply(ReplyCodeOf(cmdClock), QByteArray(1, char(first == 1 ? 1 : 0)) + ClockBytes());
            break;
        }
        case cmdSettings:
            if (first == 1 && data.size() >= 3) {
                if (Measuring) {
                    refuse();
                    break;
                }
                // The lowest bit alone is kept, so both settings stay 0 or 1 whatever is sent.
                Freq = uint8_t(data[1]) & 1;
                Time = uint8_t(data[2]) & 1;
            }
            reply = Reply(ReplyCodeOf(cmdSettings), QByteArray(1, char(first)) + char(Freq) + char(Time));
            break;
        case cmdDelete: {
            const uint16_t a = Le16(data, 1), b = Le16(data, 3);
            uint16_t ra = a, rb = b;
            const auto guard = DeleteGuard(first);
            // Deleting a range of cells takes the two words as its first and last cell. The wider
            // deletions, 2 to 4, must instead carry the pair DeleteGuard gives for them, so a
            // damaged or mistaken request does not clear the memory.
            if (data.size() < 5 || first < 1 || first > 4 || (first >= 2 && (a != guard.first || b != guard.second))) {
                refuse();
                break;
            }
            if (first == delCells) {
                // c is an int, so the loop also ends when b is 65535. Cells that do not exist are
                // passed over.
                for (int c = a; c <= b; ++c)
                    Cells.erase(c);
            } else if (first == delAllMeasurements) {
                Cells.clear();
            } else if (first == delLastHistory) {
                if (Histories.empty() || Recording) {
                    refuse();
                    break;
                }
                // The reply names the history removed, in place of the guard words; the number has
                // to be read before the erase.
                ra = rb = uint16_t(Histories.rbegin()->first);
                Histories.erase(std::prev(Histories.end()));
            } else {
                if (Recording) {
                    refuse();
                    break;
                }
                Histories.clear();
            }
            QByteArray d(1, char(first));
            PutLe16(d, ra);
            PutLe16(d, rb);
            reply = Reply(ReplyCodeOf(cmdDelete), d);
            break;
        }
        case cmdMemory: {
            const uint16_t from = Le16(data, 1), count = Le16(data, 3);
            if (data.size() < 5 || from < 1 || from > LastCell || first > 1 || (first == 0 && count == 0)) {
                refuse();
                break;
            }
            QByteArray cells;
            int n = 0;
            if (first == 1) {
                // Storing overwrites a cell already in use and sends the new contents back at
                // once.
                Cells[from] = CurrentMeasurement(nowMs);
                cells.append('\0');
                cells += Cells[from];
                n = 1;
            } else {
                // n counts empty cells too: each is sent as the single byte FF, a full one as 0
                // and its contents. The reader can thus go on at from + n.
                for (int c = from; c <= LastCell && n < count; ++c, ++n) {
                    const auto it = Cells.find(c);
                    const QByteArray one = it == Cells.end() ? QByteArray(1, char(0xFF)) : QByteArray(1, '\0') + it->second;
                    // 13 is everything around the cells: 5 head bytes, the status word,
                    // sub-command, first cell, count and the closing byte. At 46 bytes for a full
                    // cell, 88 fit into one reply, and the rest must be asked for again.
                    if (13 + cells.size() + one.size() > kMaxReply)
                        break;
                    cells += one;
                }
            }
            QByteArray d(1, char(first));
            PutLe16(d, from);
            PutLe16(d, uint16_t(n));
            reply = Reply(ReplyCodeOf(cmdMemory), d + cells);
            break;
        }
        case cmdRecording:
            if (first == 1 && data.size() >= 7) {
                if (Recording || Measuring) {
                    refuse();
                    break;
                }
                Interval = uint8_t(data[1]);
                for (int i = 0; i < 4; ++i)
                    Params[size_t(i)] = uint8_t(data[2 + i]);
                AutoStart = uint8_t(data[6]);
                Recording = true;
                RecordStartMs = nowMs;
                // The number is taken before the history is entered. An entry with no records
                // reserves it, and Recording9 and the header command rely on its being the last.
                const int number = NextHistoryNumber();
                Histories[number] = GeneratedHistory(number, Interval, Params, 0);
            } else if (first == 0) {
                if (Recording) {
                    const int number = Histories.rbegin()->first;
                    const uint32_t seconds = uint32_t((nowMs - RecordStartMs) / 1000);
                    // A record of interval 0 spans a whole second, so seconds are records there:
                    // 12.7 s give 12. A recording stopped at once still gets one record.
                    const uint32_t records = std::max<uint32_t>(1, Interval == 0 ? seconds : seconds * 1000 / IntervalMs(Interval));
                    // The whole history is made again with the final count, replacing the entry
                    // without records made at the start.
                    Histories[number] = GeneratedHistory(number, Interval, Params, records);
                }
                Recording = false;
            } else if (first != 2) {
                refuse();
                break;
            }
            // Built after the change of state, so the answer to a start already names the new
            // history as recording.
            reply = Recording9(first);
            break;
        case cmdHistoryHeader: {
            const auto it = Histories.find(first);
            // A history that is missing or still being recorded is not refused: the answer carries
            // a single 1, where a header would follow a 0 and the number.
            if (data.isEmpty() || it == Histories.end() || (Recording && it->first == Histories.rbegin()->first)) {
                reply = Reply(ReplyCodeOf(cmdHistoryHeader), QByteArray(1, '\1'));
                break;
            }
            reply = Reply(ReplyCodeOf(cmdHistoryHeader), QByteArray(1, '\0') + char(first) + it->second.Header);
            break;
        }
        case cmdHistoryData: {
            const auto it = Histories.find(first);
            if (data.size() < 7 || it == Histories.end()) {
                refuse();
                break;
            }
            const RtmHistory& h = it->second;
            const int size = Le16(h.Header, 15);
            const uint32_t total = Le32(h.Header, 24), from = Le32(data, 1);
            uint32_t count = Le16(data, 5);
            // from equal to total passes and yields zero records, the natural end of a reader's
            // loop. The test also keeps total - from below from wrapping.
            if (size <= 0 || from > total) {
                refuse();
                break;
            }
            // The least of what was asked for, what is left and what fits beside 15 bytes of frame
            // and fields. At 70 bytes a record 58 fit, so a history of 60 takes two requests.
            count = std::min({count, total - from, uint32_t((kMaxReply - 15) / size)});
            QByteArray d(1, char(first));
            PutLe32(d, from);
            PutLe16(d, uint16_t(count));
            d += h.Records.mid(int(from) * size, int(count) * size);
            reply = Reply(ReplyCodeOf(cmdHistoryData), d);
            break;
        }
        case cmdService:
            if (data.size() < 3 || Le16(data, 1) != kServiceGuard || first > 1) {
                refuse();
                break;
            }
            Service = first == 1;
            reply = Reply(ReplyCodeOf(cmdService), {});
            break;
        case cmdParameters:
        case cmdContrast:
        case cmdSerial:
        case cmdFlash: {
            // These four commands share one lock: they are refused until cmdService has switched
            // the service mode on.
            if (!Service) {
                refuse();
                break;
            }
            QByteArray d;
            if (cmd == cmdParameters) {
                if (first == 1 && data.size() >= 5) {
                    Microphone = uint8_t(data[1]);
                    Language = uint8_t(data[2]);
                    Contrast = uint8_t(data[3]);
                    HistoryOn = uint8_t(data[4]) & 1;
                    // The identity follows the switch, so the next cmdIdentify reports the change.
                    Ident[Another ? 1 : 0].Histories = HistoryOn != 0;
                }
                d.append(char(first));
                d.append(char(Microphone));
                d.append(char(Language));
                d.append(char(Contrast));
                d.append(char(HistoryOn));
            } else if (cmd == cmdContrast) {
                // One step per request, kept within 1 to 63. At either end, or for another
                // sub-command, the value is reported unchanged.
                if (first == 1 && Contrast < 63)
                    ++Contrast;
                else if (first == 0xFF && Contrast > 1)
                    --Contrast;
                d.append(char(Contrast));
            } else if (cmd == cmdSerial) {
                RtmIdentity& me = Ident[Another ? 1 : 0];
                if (first == 1 && data.size() >= 5) {
                    me.Serial = Le16(data, 1);
                    me.Year = Le16(data, 3);
                }
                d.append(char(first));
                PutLe16(d, me.Serial);
                PutLe16(d, me.Year);
            } else {
                const uint16_t page = Le16(data, 0), address = Le16(data, 2), count = Le16(data, 4);
                // A read may end exactly at the end of a page but not run into the next. The sum
                // is formed as int, so two large 16-bit values cannot wrap past the test.
                if (data.size() < 6 || page >= kFlashPages || address >= kFlashPageSize || count == 0 ||
                    address + count > kFlashPageSize) {
                    refuse();
                    break;
                }
                PutLe16(d, page);
                PutLe16(d, address);
                PutLe16(d, count);
                for (int i = 0; i < count; ++i)
                    d.append(char(FlashByte(page, address + i)));
            }
            reply = Reply(ReplyCodeOf(cmd), d);
            break;
        }
        default:
            refuse();
            break;
        }
    }
    // Refusals pass through Faults.Shape as well as normal replies.
    return {Faults.Shape(reply, fault)};
}

// Carries out one line of text. A command whose numbers are missing fails its condition, falls
// through the chain and ends in the last branch, so false covers unknown and incomplete lines
// alike. The reply stays empty except for state and memory.
bool Rtm6xSim::Control(const std::string& line, std::string* reply)
{
    std::istringstream ls(line);
    std::string cmd;
    ls >> cmd;
    reply->clear();
    auto num = [&](long* v) { return static_cast<bool>(ls >> *v); };
    long a = 0, b = 0;
    // Bound before the line is carried out, so a change by "another" counts from the next line on.
    RtmIdentity& me = Ident[Another ? 1 : 0];
    if (cmd.empty() || cmd[0] == '#') return true;
    if (cmd == "measuring" && num(&a)) Measuring = a != 0;
    else if (cmd == "measured" && num(&a)) Measured = uint32_t(a);
    else if (cmd == "power" && num(&a)) ExternalPower = a != 0;
    else if (cmd == "batanim" && num(&a)) BatteryAnimation = a != 0;
    else if (cmd == "battery" && num(&a)) Battery = uint8_t(a);
    else if (cmd == "service" && num(&a)) Service = a != 0;
    else if (cmd == "recording" && num(&a)) Recording = a != 0;
    else if (cmd == "another" && num(&a)) Another = a != 0;
    else if (cmd == "histories" && num(&a)) me.Histories = a != 0;
    else if (cmd == "serial" && num(&a) && num(&b)) { me.Serial = uint16_t(a); me.Year = uint16_t(b); }
    else if (cmd == "clock" && num(&a)) ClockValid = a != 0;
    else if (cmd == "clockshift" && num(&a)) ClockOffsetMs += a;
    else if (cmd == "level" && num(&a) && num(&b) && a >= 0 && a < 7) Levels[size_t(a)] = int16_t(b);
    else if (cmd == "leq1s" && num(&a)) Leq1s = int16_t(a);
    else if (cmd == "range" && num(&a) && num(&b)) { RangeRms = int16_t(a); RangePeak = int16_t(b); }
    else if (cmd == "weighting" && num(&a) && num(&b)) { Freq = uint8_t(a); Time = uint8_t(b); }
    else if (cmd == "cal" && num(&a) && num(&b)) { CalLevel = int16_t(a); CalFactor = int16_t(b); }
    else if (cmd == "over" && num(&a) && num(&b)) { Over1s = uint8_t(a); OverMeas = uint8_t(b); }
    else if (cmd == "remaining" && num(&a)) RemainingSeconds = uint32_t(a);
    else if (cmd == "setup") {
        // All six numbers are read before any is used, so an incomplete line leaves the setup as
        // it was.
        long v[6];
        for (long& x : v)
            if (!num(&x)) return false;
        Interval = uint8_t(v[0]);
        for (int i = 0; i < 4; ++i)
            Params[size_t(i)] = uint8_t(v[1 + i]);
        AutoStart = uint8_t(v[5]);
    } else if (cmd == "calsteps" && num(&a)) CalSteps = int(a);
    else if (cmd == "calresult" && num(&a)) CalResult = int(a);
    else if (cmd == "cells" && num(&a) && a >= 0) LastCell = int(a);
    else if (cmd == "cell" && num(&a)) {
        std::string rest;
        std::getline(ls, rest);
        QByteArray c;
        // A cell of the wrong length is rejected here, as later code reads and sends it by fixed
        // offsets.
        if (!ParseHex(rest, &c) || c.size() != TMemoryCell::kSize) return false;
        Cells[int(a)] = c;
    } else if (cmd == "cellgen" && num(&a)) {
        // The second number is optional: "cellgen 3" makes cell 3 alone, "cellgen 3 6" makes 3 to
        // 6.
        if (!num(&b)) b = a;
        for (long c = a; c <= b; ++c) Cells[int(c)] = GeneratedCell(int(c));
    } else if (cmd == "empty" && num(&a)) {
        if (!num(&b)) b = a;
        for (long c = a; c <= b; ++c) Cells.erase(int(c));
    } else if (cmd == "nocells") Cells.clear();
    else if (cmd == "history" && num(&a)) {
        std::string header, records;
        // The header is one word and the records are the rest of the line, which is why the
        // header's hex must be without spaces.
        ls >> header;
        std::getline(ls, records);
        RtmHistory h;
        if (!ParseHex(header, &h.Header) || h.Header.size() != 28 || !ParseHex(records, &h.Records)) return false;
        Histories[int(a)] = h;
    } else if (cmd == "histgen" && num(&a)) {
        long interval = 0, records = 0;
        std::string params;
        if (!num(&interval) || !(ls >> params) || !num(&records)) return false;
        std::array<uint8_t, 4> p{};
        // Each character is one code, so "41" gives 4, 1, 0, 0; the zeros left in p end the list
        // for GeneratedHistory.
        for (size_t i = 0; i < 4 && i < params.size(); ++i) p[i] = uint8_t(params[i] - '0');
        Histories[int(a)] = GeneratedHistory(int(a), uint8_t(interval), p, uint32_t(records));
    } else if (cmd == "nohistory" && num(&a)) Histories.erase(int(a));
    else if (cmd == "nohistories") Histories.clear();
    else if (cmd == "params") {
        long v[4];
        for (long& x : v)
            if (!num(&x)) return false;
        Microphone = uint8_t(v[0]);
        Language = uint8_t(v[1]);
        Contrast = uint8_t(v[2]);
        HistoryOn = uint8_t(v[3]);
    } else if (cmd == "ident") {
        // "ident NAME|LINE|...|FIRMWARE"
        std::string rest;
        std::getline(ls, rest);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        std::vector<std::string> parts;
        size_t at = 0;
        // Cuts at each bar, and the piece after the last one is added below the loop. "A|B|C|1.0"
        // gives the name A, the lines B and C and the firmware 1.0.
        for (size_t bar; (bar = rest.find('|', at)) != std::string::npos; at = bar + 1)
            parts.push_back(rest.substr(at, bar - at));
        parts.push_back(rest.substr(at));
        me.Name = parts.front();
        me.Firmware = parts.size() > 1 ? parts.back() : std::string();
        // With one or two parts there is nothing between name and firmware, so both iterators are
        // the end and the lines become empty.
        me.Lines.assign(parts.size() > 2 ? parts.begin() + 1 : parts.end(), parts.size() > 2 ? parts.end() - 1 : parts.end());
    } else if (cmd == "fault" || cmd == "clear") {
        return Faults.Control(cmd, ls);
    } else if (cmd == "state") {
        std::ostringstream o;
        o << "STATE measuring " << Measuring << " recording " << Recording << " service " << Service << " cal "
          << CalStage << " weighting " << int(Freq) << ' ' << int(Time) << " serial " << me.Serial << ' ' << me.Year
          << " params " << int(Microphone) << ' ' << int(Language) << ' ' << int(Contrast) << ' ' << int(HistoryOn)
          << " setup " << int(Interval) << ' ' << int(Params[0]) << int(Params[1]) << int(Params[2]) << int(Params[3])
          << ' ' << int(AutoStart) << " clockshift " << ClockOffsetMs;
        *reply = o.str();
    } else if (cmd == "memory") {
        std::ostringstream o;
        // For the memory made by the constructor this prints "MEMORY cells 1 2 4 5 histories 1:30
        // 2:5", each history with the record count from its header.
        o << "MEMORY cells";
        for (const auto& c : Cells) o << ' ' << c.first;
        o << " histories";
        for (const auto& h : Histories) o << ' ' << h.first << ':' << Le32(h.second.Header, 24);
        *reply = o.str();
    } else {
        return false;
    }
    return true;
}

} // namespace zelsim
