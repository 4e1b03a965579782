/*
 * Builds the data bytes of requests to the meter and takes its replies apart. The request
 * functions turn the pending entries of TMeterData into bytes, which MakeZelFrame wraps into a
 * frame. For replies, ReplyFits checks the length a given reply code needs, and the decoding
 * functions then read fields at fixed places, behind a NUL-ended text or counted back from the end
 * byte. Two-byte values go low byte first in both directions.
 */
#include "ZEL40Cmd.h"

#include "Cp1250.h"
#include "ZEL40Fun.h"

#include <QStringList>

namespace zel40 {

bool ModeAllowed(uint16_t functions, int mode)
{
    if (mode == 0)
        return true;
    if (mode < 1 || mode >= kModeCount)
        return false;
    // Mode 0 needs no permission; mode m is governed by bit m + 1, so a word of 0x0004 allows mode
    // 1 and no other from 1 up.
    return (functions >> (mode + 1)) & 1;
}

// ---------------------------------------------------------------- requests

QByteArray MakeZelFrame(uint8_t command, const QByteArray& data)
{
    return MakeFrame(command, kDeviceTypeZel40, data);
}

namespace {
void PutLe16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
// A single zero byte asks for the present value; the request functions send it when no change is
// pending. The explicit count is needed, as a literal holding only a NUL would give an empty
// array.
QByteArray ReadByte() { return QByteArray(1, '\0'); }
} // namespace

// The length is given because the data starts with a NUL, at which a plain string constructor
// would stop.
QByteArray SettingsReadData() { return QByteArray("\x00\x0C\x00", 3); }

QByteArray ServiceModeData(bool enter)
{
    QByteArray d(1, enter ? '\1' : '\0');
    PutLe16(d, kServiceGuard);
    return d;
}

QByteArray ModeRequestData(const TMeterData& m)
{
    if (!m.ModeRequest.Set)
        return ReadByte();
    return QByteArray{"\1", 1} + char(m.ModeRequest.Mode);
}

QByteArray CalibrationRequestData(const TMeterData& m)
{
    const auto& r = m.CalRequest;
    QByteArray d(1, char(r.Type));
    // Only type 1 carries values, 6 bytes in all: the type, two words and the weighting. Other
    // types go out as the type byte alone.
    if (r.Type == 1) {
        PutLe16(d, static_cast<uint16_t>(r.CalLevel));
        PutLe16(d, static_cast<uint16_t>(r.MicCorr));
        d.append(char(r.Weighting));
    }
    return d;
}

QByteArray ClockRequestData(const TMeterData& m)
{
    const auto& r = m.ClockRequest;
    if (r.Set != 1)
        return ReadByte();
    QByteArray d(1, '\1');
    // Seconds first and the year last as a word, the same order in which DecodeMeterClock reads a
    // clock.
    for (uint8_t v : {r.Second, r.Minute, r.Hour, r.Day, r.Month})
        d.append(char(v));
    PutLe16(d, r.Year);
    return d;
}

QByteArray LanguageRequestData(const TMeterData& m)
{
    if (!m.LanguageRequest.Set)
        return ReadByte();
    return QByteArray{"\1", 1} + char(m.LanguageRequest.Language);
}

QByteArray FunctionsRequestData(const TMeterData& m)
{
    if (!m.FunctionsRequest.Set)
        return ReadByte();
    QByteArray d(1, '\1');
    PutLe16(d, m.FunctionsRequest.Word);
    return d;
}

QByteArray SerialRequestData(const TMeterData& m)
{
    if (!m.SerialRequest.Set)
        return ReadByte();
    QByteArray d(1, '\1');
    PutLe16(d, m.SerialRequest.Serial);
    PutLe16(d, m.SerialRequest.Year);
    return d;
}

// ---------------------------------------------------------------- replies

uint16_t Le16At(const QByteArray& f, int at)
{
    // A word that is not wholly inside the frame reads as 0, which looks like a real zero, so
    // callers that must tell the two apart check the length first.
    if (at < 0 || at + 1 >= f.size())
        return 0;
    return static_cast<uint16_t>(uint8_t(f[at]) | (uint8_t(f[at + 1]) << 8));
}

uint16_t ReplyStatus(const QByteArray& frame) { return Le16At(frame, 5); }

namespace {
// Length of the data bytes (from byte 7 up to the byte before the closing 0x16).
int DataEnd(const QByteArray& f) { return static_cast<int>(f.size()) - 1; }

// Position of the NUL that ends the text at `at`, or -1 when none stands before `end`.
int NulFrom(const QByteArray& f, int at, int end)
{
    for (int i = at; i < end; ++i)
        if (f[i] == '\0')
            return i;
    return -1;
}

bool SettingsItemsFit(const QByteArray& f)
{
    const int count = uint8_t(f[8]);
    const int first = uint8_t(f[9]);
    int need = 0;
    // Item numbers wrap after 255: first 254 and count 3 mean items 254, 255 and 0. Bytes 8 and 9
    // are read unchecked, so callers make sure of the length beforehand.
    for (int i = 0; i < count; ++i)
        need += SettingsItemSize((first + i) & 0xFF);
    return 10 + need <= DataEnd(f);
}
} // namespace

bool ReplyFits(const QByteArray& f)
{
    const int n = static_cast<int>(f.size());
    if (n < 8)
        return false; // no status word
    const uint8_t code = uint8_t(f[3]);
    // The lengths include the end byte. Code 0xE3 needs 13: seven bytes up to the status word, the
    // echo, two words and the end byte.
    switch (code) {
    case kReplyRefused: return n >= 9;
    case 0x81: return n >= 10;
    // The first test makes byte 37 readable; the mode found there then sets the full length.
    case 0x82: return n >= 40 && n >= PollReplyLength(uint8_t(f[37]));
    case 0x84: return n >= 16;   // echo, stage and the three levels
    case 0x85: return n >= 16;
    case 0x86:
        if (n < 9)
            return false;
        // With a nonzero byte 7 no items are expected, so the frame passes here, though
        // CopySettingsReply will take nothing from it.
        if (f[7] != 0)
            return true;
        return n >= 11 && SettingsItemsFit(f);
    case 0x87: return n >= 10;
    case 0x88: {
        if (n < 11)
            return false;
        const int nul = NulFrom(f, 10, DataEnd(f));
        // Two more bytes must follow the file name, the auto start and the interval. An empty name
        // has its NUL at 10, so the frame needs at least 14 bytes.
        return nul >= 0 && nul + 2 < DataEnd(f);
    }
    case 0x8A: return n >= 10;   // echo and language index
    case 0xE1: return n >= 11;
    case 0xE2: return n >= 10;   // the mask
    case 0xE3: return n >= 13;   // echo, serial number and year
    default: return true;
    }
}

int PollReplyLength(int mode)
{
    // The last field and the end byte behind it.
    switch (mode) {
    case 0: return 124 + 2;   // channel 2's exposure level over T
    case 1: return 119 + 2;   // LCpeak
    case 2: return 239 + 2;   // LCpeak
    case 3: return 70 + 2;    // the G-weighted exposure level over T
    default: return 40;
    }
}

TDateTime DecodeMeterClock(const uint8_t* b)
{
    TDateTime date = 0, time = 0;
    const int year = b[5] | (b[6] << 8);
    // An impossible date or time gives 0 for the whole clock, not a half-valid value.
    if (!ziruvav::TryEncodeDate(year, b[4], b[3], &date) || !ziruvav::TryEncodeTime(b[2], b[1], b[0], 0, &time))
        return 0;
    return date + time;
}

TIdentReply ReadIdentification(const QByteArray& f)
{
    TIdentReply r;
    const int n = static_cast<int>(f.size());
    const int end = DataEnd(f);
    r.Functions = Le16At(f, 7);
    if (n >= 14) {
        r.Serial = Le16At(f, n - 5);
        r.Year = Le16At(f, n - 3);
    }
    // For a frame too short to hold a text this start lies so close to the end that the loop below
    // does not run.
    int p = end;
    if (n < 11) {
        r.TypeText = QStringLiteral("?");
    } else {
        const int nul = NulFrom(f, 9, end);
        const int stop = nul < 0 ? end : nul;
        r.TypeText = plat::FromCp1250(f.constData() + 9, stop - 9);
        p = nul < 0 ? end : nul + 1;
    }
    QStringList makers;
    while (n - p > 5) {
        const int nul = NulFrom(f, p, end);
        if (nul < 0)
            break; // a text without its end: the frame holds no more
        const QString text = plat::FromCp1250(f.constData() + p, nul - p);
        // The last text ends right before serial, year and end byte, which take five bytes, and is
        // the firmware version. In a frame of 40 bytes that is the NUL at 34; texts ending earlier
        // are maker lines.
        if (nul == n - 6)
            r.FirmwareVersion = text;
        else
            makers << text;
        p = nul + 1;
    }
    r.MakerLines = makers.join(QStringLiteral("\r\n"));
    const QString model = DeviceNameOfCode(kDeviceTypeZel40);
    r.ModelName = r.TypeText.contains(model) ? model : QStringLiteral("?");
    return r;
}

bool CopySettingsReply(const QByteArray& f, std::array<uint8_t, kSettingsAreaSize>& area)
{
    // Everything is checked before the first byte is copied, so a rejected reply leaves the area
    // as it was.
    if (f.size() < 11 || f[7] != 0 || !SettingsItemsFit(f))
        return false;
    const int count = uint8_t(f[8]);
    const int first = uint8_t(f[9]);
    int at = 10;
    for (int i = 0; i < count; ++i) {
        const int item = (first + i) & 0xFF;
        const int size = SettingsItemSize(item);
        for (int k = 0; k < size; ++k)
            area[SettingsItemOffset(item) + k] = uint8_t(f[at + k]);
        at += size;
    }
    return true;
}

bool ReadHistSetupReply(const QByteArray& f, THistSetup* setup, QByteArray* rawName)
{
    if (f.size() < 11)
        return false;
    const int end = DataEnd(f);
    const int nul = NulFrom(f, 10, end);
    if (nul < 0 || nul + 2 >= end)
        return false;
    THistSetup s;
    s.Kind = uint8_t(f[8]);
    s.State = uint8_t(f[9]);
    const QByteArray name = f.mid(10, nul - 10);
    s.FileName = plat::FromCp1250(name);
    s.AutoStart = uint8_t(f[nul + 1]);
    s.Interval = uint8_t(f[nul + 2]);
    // Up to seven parameters are taken; those the frame does not hold keep their initial values.
    for (int i = 0; i < 7 && nul + 3 + i < end; ++i)
        s.Params[i] = uint8_t(f[nul + 3 + i]);
    // Both results are optional, and they are written only once the reply has been accepted. The
    // raw name keeps the bytes as the meter sent them, before conversion from its code page.
    if (setup)
        *setup = s;
    if (rawName)
        *rawName = name;
    return true;
}

} // namespace zel40
