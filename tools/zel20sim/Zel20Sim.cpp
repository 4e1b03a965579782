/*
 * Plays a meter from state held in memory: a request frame goes in, the reply frames come out, and
 * an empty list means no answer. Answer applies the faults armed for one command, then Reply
 * chooses by the command byte and reads or changes the stored state. A key request goes through
 * PressKey, which changes the display state, and DisplayFrame then packs that state into the
 * reply. LoadMemory and Control fill and alter the same state from outside the request path, so
 * what they set shows in the next reply.
 */
#include "Zel20Sim.h"

#include "TavBusFun.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <utility>

namespace zelsim {

namespace {
constexpr uint8_t kDeviceType = 2;
constexpr size_t kMaxReplyData = 2000;

void PutLe16(Bytes& b, uint16_t v) { b.push_back(v & 0xFF); b.push_back(v >> 8); }
void PutLe32(Bytes& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF); }
// Copies the bit pattern, not the value: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
void PutFloat(Bytes& b, float f) { uint32_t v; std::memcpy(&v, &f, 4); PutLe32(b, v); }
uint32_t Le32(const Bytes& b, size_t at)
{
    // The top byte is widened to unsigned before the shift, because a value of 0x80 or more
    // shifted by 24 would overflow an int. There is no bounds check, so callers make sure that
    // four bytes exist from the offset on.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
} // namespace

Bytes MakeFrame(uint8_t command, uint8_t deviceType, const Bytes& data)
{
    // The index arithmetic below counts on this layout: total length in bytes 1 and 2 (low byte
    // first), command in byte 3, data from byte 5, and one byte after the data. A frame without
    // data is therefore 6 bytes long.
    const QByteArray f = meterlink::MakeFrameA(command, deviceType, data.data(), static_cast<int>(data.size()));
    return Bytes(f.begin(), f.end());
}

std::string Hex(const Bytes& b)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < b.size(); ++i) {
        if (i) s += ' ';
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

// Pairs digits across white space, so "1 2" gives the one byte 0x12. An odd number of digits or a
// foreign character gives false, with the bytes read so far left in the output; empty text gives
// true and no bytes.
bool ParseHex(const std::string& text, Bytes* out)
{
    out->clear();
    int nib = -1;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else return false;
        if (nib < 0) nib = v;
        else { out->push_back(static_cast<uint8_t>(nib * 16 + v)); nib = -1; }
    }
    return nib < 0;
}

Zel20Sim::Zel20Sim() = default;

// The filter code alone decides how many level words DisplayFrame appends, and so the length of
// its frame: filter 1 adds 34 words, 68 bytes. An unknown code, which Control can set, adds none.
int Zel20Sim::LevelCount(uint8_t filter)
{
    switch (filter) {
    case 0: return 28;
    case 1: return 34;
    case 2: return 60;
    case 3: return 6;
    default: return 0;
    }
}

// The order of the pushes is the format: the fields carry no tags, so moving or dropping one
// shifts everything behind it.
Bytes Zel20Sim::DisplayFrame() const
{
    const DisplayState& s = display;
    Bytes d;
    d.push_back(s.run);
    d.push_back(s.screen);
    d.insert(d.end(), s.fields.begin(), s.fields.end());
    if (s.fixedClock) {
        d.insert(d.end(), s.clock.begin(), s.clock.end());
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        d.push_back(tm.tm_sec);
        d.push_back(tm.tm_min);
        d.push_back(tm.tm_hour);
        d.push_back(tm.tm_mday);
        // The C library counts months from 0 and years from 1900, hence both corrections; the year
        // 2024 goes out as E8 07.
        d.push_back(tm.tm_mon + 1);
        PutLe16(d, static_cast<uint16_t>(tm.tm_year + 1900));
    }
    d.push_back(s.filter);
    d.push_back(s.range);
    d.push_back(s.weighting);
    d.push_back(s.timeConstant);
    d.push_back(s.heater);
    d.insert(d.end(), s.integration.begin(), s.integration.end());
    d.insert(d.end(), s.exposure.begin(), s.exposure.end());
    d.insert(d.end(), s.elapsed.begin(), s.elapsed.end());
    d.push_back(s.warnings);
    d.push_back(s.battery);
    const int n = LevelCount(s.filter);
    for (int i = 1; i <= n; ++i) {
        const auto it = s.levels.find(i);
        // A code without a stored level is sent as 0 rather than skipped, so that code i stays at
        // byte 2 * (i - 1) of the list.
        PutLe16(d, it == s.levels.end() ? 0 : it->second);
    }
    d.insert(d.end(), s.storedDate.begin(), s.storedDate.end());
    return MakeFrame(0x83, kDeviceType, d);
}

// The order of the faults matters. A silent meter uses up no armed fault, and a dropped request
// leaves before shift and cut, which stay armed for the next request of that command. Neither kind
// reaches Reply, so a dropped key press changes nothing.
std::vector<Bytes> Zel20Sim::Answer(const Bytes& request)
{
    if (request.size() < 6 || silent) return {};
    const uint8_t cmd = request[3];
    if (auto d = dropNext.find(cmd); d != dropNext.end() && d->second > 0) {
        // With a count of 2 the first request lowers it to 1, the second to 0, which removes the
        // entry, and the third is answered.
        if (--d->second == 0) dropNext.erase(d);
        return {};
    }
    Bytes req = request;
    // The erase both tests and disarms the fault, even when the request is too short to be
    // shifted. Only the copy is changed, before Reply runs, so the answer is a well-formed frame
    // that names the next item; a request for cell 98 becomes one for 99 and is refused.
    if (shiftNext.erase(cmd)) {
        // Answer for the next item: cell (LE16 at 6), history (5), first record (LE32 at 7).
        if (cmd == 0x04 && req.size() >= 9) { const int c = (req[6] | (req[7] << 8)) + 1; req[6] = c & 0xFF; req[7] = c >> 8; }
        else if (cmd == 0x05 && req.size() >= 7) ++req[5];
        else if (cmd == 0x06 && req.size() >= 12) { const uint32_t r = Le32(req, 7) + 1; for (int i = 0; i < 4; ++i) req[7 + i] = (r >> (8 * i)) & 0xFF; }
    }
    std::vector<Bytes> replies = Reply(req);
    if (cutNext.erase(cmd))
        for (Bytes& r : replies)
            if (r.size() > 7) {
                // Takes out one byte, the last of the data, and keeps the byte that closes the
                // frame. The length is then rewritten to agree: a frame of 10 bytes loses byte 8
                // and states 9. The size test above leaves at least one data byte.
                r.erase(r.end() - 2);
                r[1] = r.size() & 0xFF;
                r[2] = (r.size() >> 8) & 0xFF;
            }
    return replies;
}

std::vector<Bytes> Zel20Sim::Reply(const Bytes& req)
{
    const uint8_t cmd = req[3];
    // Checked before the command is carried out, so a refused write changes no state and is not
    // recorded in writes. The refusal carries the command it answers.
    if (refused.count(cmd))
        return {MakeFrame(0x7F, kDeviceType, {cmd})};
    switch (cmd) {
    case 0x01: {
        Bytes d;
        for (const auto& l : identLines) {
            d.insert(d.end(), l.begin(), l.end());
            d.push_back(0);
        }
        return {MakeFrame(0x81, kDeviceType, d)};
    }
    case 0x02:
        if (req.size() < 7) return {};
        // The key is recorded even if PressKey has no use for it. The frame is built after the
        // press, so the answer already shows its effect.
        keys.push_back(req[5]);
        PressKey(req[5]);
        return {DisplayFrame()};
    case 0x03:
        return {DisplayFrame()};
    case 0x0F:
        return {MakeFrame(0x8F, kDeviceType, {slaveAnswer})};
    case 0x62: {
        // 22 bytes are 5 of header, 8 of guard text with its NUL, two floats of 4 and the closing
        // byte. A shorter request only reads: it is answered with the values in force and not
        // recorded.
        if (req.size() >= 22) { // calibration: guard text and NUL, gain, offset
            std::memcpy(&batteryGain, &req[13], 4);
            std::memcpy(&batteryOffset, &req[17], 4);
            writes.push_back(req);
        }
        Bytes d;
        PutLe16(d, batteryRaw);
        PutFloat(d, batteryGain);
        PutFloat(d, batteryOffset);
        d.push_back(display.battery);
        return {MakeFrame(0xE2, kDeviceType, d)};
    }
    case 0x63:
        writes.push_back(req);
        return {};
    case 0x64: {
        Bytes d(serial.begin(), serial.end());
        d.push_back(0);
        return {MakeFrame(0xE4, kDeviceType, d)};
    }
    case 0x65: {
        // The number starts at byte 13, which in a frame of 14 bytes is already the closing byte;
        // then the old number stays and is sent back.
        writes.push_back(req);
        // guard text (7) and NUL, then the new number and NUL
        if (req.size() > 14) {
            std::string t;
            // Stops at the NUL or, without one, before the closing byte, which must not become
            // part of the number.
            for (size_t i = 13; i + 1 < req.size() && req[i]; ++i) t += char(req[i]);
            serial = t;
        }
        Bytes d(serial.begin(), serial.end());
        d.push_back(0);
        return {MakeFrame(0xE5, kDeviceType, d)};
    }
    case 0x70:
        return {MakeFrame(0xF0, kDeviceType, {config, config})};
    case 0x71:
        writes.push_back(req);
        return {};
    case 0x72:
        writes.push_back(req);
        // Byte 20 is the last data byte of a 22-byte frame. A shorter request is still recorded
        // and acknowledged but leaves config as it was.
        if (req.size() >= 22) config = req[20];
        return {MakeFrame(0xF2, kDeviceType, {0})};
    case 0x04: { // stored measurements: n, first cell (LE16, 0-based)
        if (req.size() < 9) return {};
        const int n = req[5];
        const int first = req[6] | (req[7] << 8);
        if (first > 98 || n == 0) return {MakeFrame(0x7F, kDeviceType, {cmd})};
        Bytes cellsData;
        int sent = 0;
        // Cells run from 0 to 98, so a request may bring fewer than it asked for: first 95 with n
        // 10 gives cells 95 to 98 and a count of 4.
        for (int c = first; c < first + n && c <= 98; ++c) {
            // A stored record goes as the memory holds it (its first byte 0), an empty
            // cell as the byte 1.
            const auto it = cells.find(c);
            const Bytes one = it == cells.end() ? Bytes{1} : it->second;
            // The first record goes out whatever its size, so that a long one cannot block the
            // reading; later ones only while they fit. The count sent tells the reader where to go
            // on.
            if (sent > 0 && cellsData.size() + one.size() > kMaxReplyData) break;
            cellsData.insert(cellsData.end(), one.begin(), one.end());
            ++sent;
        }
        Bytes d;
        d.push_back(static_cast<uint8_t>(sent));
        PutLe16(d, static_cast<uint16_t>(first));
        d.insert(d.end(), cellsData.begin(), cellsData.end());
        return {MakeFrame(0x84, kDeviceType, d)};
    }
    case 0x05: { // history header
        if (req.size() < 7) return {};
        const int h = req[5];
        const auto it = histories.find(h);
        if (it == histories.end() || it->second.size() < 30) return {MakeFrame(0x7F, kDeviceType, {cmd})};
        Bytes d;
        d.push_back(static_cast<uint8_t>(h));
        d.insert(d.end(), it->second.begin(), it->second.begin() + 30);
        return {MakeFrame(0x85, kDeviceType, d)};
    }
    case 0x06: { // history records: h, n, first record (LE32)
        if (req.size() < 12) return {};
        const int h = req[5];
        const int n = req[6];
        const uint32_t first = Le32(req, 7);
        const auto it = histories.find(h);
        if (it == histories.end() || it->second.size() < 30) return {MakeFrame(0x7F, kDeviceType, {cmd})};
        const Bytes& hist = it->second;
        const uint32_t count = Le32(hist, 26);
        // The record size is not stored but derived from the length after the 30-byte header: 230
        // bytes with a count of 10 give 20 per record. A count of 0 gives size 0, which avoids the
        // division and leads to the refusal below.
        const size_t recSize = count ? (hist.size() - 30) / count : 0;
        if (recSize == 0 || first >= count) return {MakeFrame(0x7F, kDeviceType, {cmd})};
        // The subtraction cannot wrap, since first is below count here: count 10, first 8 and n 5
        // give 2 records.
        size_t take = std::min<size_t>(n, count - first);
        // Keeps the frame within its two length bytes. With records of 700 bytes, 100 asked for
        // become 85, which is 59500 bytes.
        if (take * recSize > 60000) take = 60000 / recSize;
        Bytes d;
        d.push_back(static_cast<uint8_t>(h));
        d.push_back(static_cast<uint8_t>(take));
        PutLe32(d, first);
        d.insert(d.end(), hist.begin() + 30 + first * recSize, hist.begin() + 30 + (first + take) * recSize);
        return {MakeFrame(0x86, kDeviceType, d)};
    }
    default:
        return {MakeFrame(0x7F, kDeviceType, {cmd})};
    }
}

namespace {

// Key codes of the analyser's keyboard.
enum Key : uint8_t {
    kMemory = 10, kSetup = 5, kFilter = 6, kTime = 9, kClear = 18, kUp = 65, kResults = 17,
    kLeft = 130, kRight = 66, kStart = 34, kDown = 129, kEnter = 33,
};

// The menus, the highest cursor on each and the screen each cursor entry opens.
struct Menu {
    uint8_t screen;
    uint8_t last;
    uint8_t opens[4];
};
// The one table serves both ways: Enter opens a screen from it and ParentMenu finds the way back.
// That works because no screen stands in two menus.
constexpr Menu kMenus[] = {
    {2, 3, {3, 4, 5, 6}},      // setup time: integration, exposure, date, clock
    {7, 3, {8, 9, 10, 12}},    // memory: save, load, history, free/occupied
    {16, 3, {19, 17, 18, 21}}, // clear: last measurement, cell, history, entire memory
};

const Menu* MenuOf(uint8_t screen)
{
    for (const Menu& m : kMenus)
        if (m.screen == screen) return &m;
    return nullptr;
}

// The menu a screen was opened from (0xFF for none).
uint8_t ParentMenu(uint8_t screen)
{
    for (const Menu& m : kMenus)
        for (uint8_t s : m.opens)
            if (s == screen) return m.screen;
    // Screen 11 is opened from screen 10 and not from a menu, so the table cannot give its way
    // back.
    if (screen == 11) return 10;
    return 0xFF;
}

// Cursor steps on the screens that have one, with their highest position.
int CursorLast(uint8_t screen)
{
    // Gives the highest position, not the number of positions; -1 means no cursor. Screen 15 is
    // left out because its choice is kept in fields[1] and PressKey moves it separately.
    if (const Menu* m = MenuOf(screen)) return m->last;
    if (screen >= 3 && screen <= 6) return 2;
    if (screen >= 23 && screen <= 26) return 2;   // the line cursor of the measurement pages
    if (screen == 11) return 5;
    return -1;
}

} // namespace

void Zel20Sim::PressKey(uint8_t key)
{
    DisplayState& d = display;
    // A reference, so each cursor move lands directly in the fields that DisplayFrame sends.
    uint8_t& cursor = d.fields[0];   // S7
    const auto go = [&](uint8_t screen) {
        d.screen = screen;
        cursor = 0;
        if (screen == 15) d.fields[1] = d.filter;   // S8: the filter chosen, at first the one in force
        // The measurement pages of the sound level meter: when no line is set, F, S and eq
        // of the first weighting, with levels to show.
        if (screen >= 23 && d.filter == 0 && !d.fields[3] && !d.fields[4] && !d.fields[5]) {
            d.fields[3] = 1;
            d.fields[4] = 4;
            d.fields[5] = 10;
            // emplace leaves an existing entry alone, so a level set through Control beforehand is
            // kept.
            for (const auto& [code, level] : {std::pair<int, uint16_t>{1, 652}, {4, 648}, {10, 661}})
                d.levels.emplace(code, level);
        }
    };
    switch (key) {
    case kMemory: go(7); break;
    case kSetup: go(1); break;
    case kFilter: go(15); break;
    case kTime: go(2); break;
    case kClear: go(16); break;
    // Steps through 23, 24, 25 and 26 and then back to 23; from any other screen it starts at 23.
    case kResults: go(d.screen >= 23 && d.screen < 26 ? uint8_t(d.screen + 1) : 23); break;
    case kStart: d.run = d.run ? 0 : 1; break;
    case kUp:
    case kDown: {
        const int last = CursorLast(d.screen);
        if (d.screen == 15) {
            d.fields[1] = uint8_t((d.fields[1] + (key == kDown ? 1 : 3)) % 4);
        } else if (last >= 0) {
            // Adding last modulo last + 1 is one step back without going negative: with last 5,
            // position 3 becomes 8 % 6 = 2 and position 0 becomes 5. The modulo also brings a
            // cursor that Control set too high back into range.
            cursor = uint8_t((cursor + (key == kDown ? 1 : last)) % (last + 1));
        }
        break;
    }
    case kLeft:
    case kRight:
        if (d.screen >= 23 && d.screen <= 26) {
            // The measurement pages one after the other.
            d.screen = uint8_t(23 + (d.screen - 23 + (key == kRight ? 1 : 3)) % 4);
        } else if (d.screen >= 3 && d.screen <= 6) {
            cursor = uint8_t((cursor + (key == kRight ? 1 : 2)) % 3);
        }
        break;
    case kEnter:
        if (const Menu* m = MenuOf(d.screen)) {
            // Control can write any value into the cursor field, so one past the end falls back to
            // the first entry instead of reading beyond the array. On screen 7, cursor 2 opens
            // screen 10.
            go(m->opens[cursor <= m->last ? cursor : 0]);
        } else if (d.screen == 10) {
            // ParentMenu knows screen 10 too, so this test has to come before it; otherwise Enter
            // would lead back to the memory menu.
            go(11);
        } else if (d.screen == 15) {
            // The filter is set before go(23), because go looks at the filter in force to decide
            // on the default lines.
            d.filter = uint8_t(d.fields[1] & 3);
            go(23);
        } else if (d.screen == 1) {
            go(23);
        } else if (const uint8_t back = ParentMenu(d.screen); back != 0xFF) {
            go(back);
        }
        break;
    default:
        break;
    }
}

// A line is a kind, a decimal number from 0 to 98 and hex bytes: "cell 5 00 1A" stores two bytes
// in cell 5. A later line for the same number replaces the earlier one. On an error the entries
// read before it stay stored.
bool Zel20Sim::LoadMemory(const std::string& path, std::string* error)
{
    std::ifstream in(path);
    if (!in) { *error = "cannot open " + path; return false; }
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream ls(line);
        std::string kind;
        int n = -1;
        if (!(ls >> kind) || kind[0] == '#') continue;
        std::string rest;
        ls >> n;
        std::getline(ls, rest);
        Bytes b;
        if (n < 0 || n > 98 || !ParseHex(rest, &b)) {
            *error = path + ":" + std::to_string(lineNo) + ": bad line";
            return false;
        }
        if (kind == "cell") cells[n] = b;
        else if (kind == "history") histories[n] = b;
        else { *error = path + ":" + std::to_string(lineNo) + ": unknown kind"; return false; }
    }
    return true;
}

bool Zel20Sim::Control(const std::string& line, std::string* reply)
{
    std::istringstream ls(line);
    std::string cmd;
    ls >> cmd;
    long a = 0, b = 0;
    // Both numbers are read ahead for every verb, in decimal, so command 0x62 is given as 98.
    // Verbs that take text go back to the whole line, since these reads may already have consumed
    // part of it.
    const bool hasA = static_cast<bool>(ls >> a);
    const bool hasB = static_cast<bool>(ls >> b);
    reply->clear();
    if (cmd == "screen" && hasA) display.screen = static_cast<uint8_t>(a);
    else if (cmd == "run" && hasA) display.run = static_cast<uint8_t>(a);
    else if (cmd == "filter" && hasA) display.filter = static_cast<uint8_t>(a);
    else if (cmd == "battery" && hasA) display.battery = static_cast<uint8_t>(a);
    else if (cmd == "field" && hasA && hasB && a >= 0 && a < 9) display.fields[a] = static_cast<uint8_t>(b);
    else if (cmd == "level" && hasA && hasB) display.levels[static_cast<int>(a)] = static_cast<uint16_t>(b);
    else if (cmd == "silent" && hasA) silent = a != 0;
    else if (cmd == "drop" && hasA) dropNext[static_cast<int>(a)] = hasB ? static_cast<int>(b) : 1;
    else if (cmd == "shift" && hasA) shiftNext.insert(static_cast<int>(a));
    else if (cmd == "cut" && hasA) cutNext.insert(static_cast<int>(a));
    else if (cmd == "refuse" && hasA) refused.insert(static_cast<int>(a));
    else if (cmd == "accept" && hasA) refused.erase(static_cast<int>(a));
    else if (cmd == "config" && hasA) config = static_cast<uint8_t>(a);
    else if (cmd == "slave" && hasA) slaveAnswer = static_cast<uint8_t>(a);
    else if (cmd == "ident") {
        // "ident LINE|LINE|...": the identification lines
        identLines.clear();
        // Skips the verb and one space, 6 characters. A bare "ident" leaves one empty line, which
        // is sent as a single NUL.
        std::string rest = line.size() > 6 ? line.substr(6) : std::string();
        size_t at = 0;
        for (size_t bar; (bar = rest.find('|', at)) != std::string::npos; at = bar + 1)
            identLines.push_back(rest.substr(at, bar - at));
        // What follows the last bar is a line even when empty: "A|" gives "A" and an empty one.
        identLines.push_back(rest.substr(at));
    }
    else if (cmd == "serial") { std::string s; ls.clear(); std::istringstream t(line); t >> cmd >> s; serial = s; }
    else if (cmd == "keys") {
        // Lists the keys from the oldest on; reading them does not empty the record.
        std::string s;
        for (int k : keys) s += (s.empty() ? "" : " ") + std::to_string(k);
        *reply = "KEYS " + s;
    } else return false;
    return true;
}

} // namespace zelsim
