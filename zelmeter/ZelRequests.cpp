/*
 * Builds the frames sent to the analyser, keeps a record of each repeatable request and takes the
 * replies apart. SendPendingRequest picks one waiting record, the matching request method writes
 * its frame and counts the try, and the Handle method for the reply resets the record. Replies
 * also steer later requests: an identification asks for the display, and a configuration may ask
 * for the slave flag. Reply data starts at offset 5 and the last byte of a frame is its end byte,
 * which is never read as data.
 */
#include "ZelRequests.h"

#include "Cp1250.h"
#include "TavBusFun.h"

#include <QThread>
#include <cstring>

namespace zelmeter {

// Guard texts lead the data of the protected commands and go out with their NUL. They take 15 and
// 8 bytes, which fixes where the data behind them begins.
const char kConfigGuard[15] = "TAVORIX ZEL-20";
const char kServiceGuard[8] = "TAVORIX";
const char kDistributorText1[] = "DISTRIBUTOR EDITION";
const char kDistributorText2[] = "TAVORIX EXPORT";

static_assert(sizeof kConfigGuard == 15 && sizeof kServiceGuard == 8);

QByteArray MakeZel20Frame(uint8_t command, const QByteArray& data)
{
    return meterlink::MakeFrameA(command, kZel20DeviceType, data);
}

QByteArray MakeBareFrame(uint8_t command) { return MakeZel20Frame(command); }
QByteArray MakeKeyFrame(uint8_t key) { return MakeZel20Frame(cmdKey, QByteArray(1, char(key))); }
QByteArray MakeDisplayRequestFrame() { return MakeZel20Frame(cmdDisplay); }
QByteArray MakeSlaveFlagFrame(uint8_t flag) { return MakeZel20Frame(cmdSlaveFlag, QByteArray(1, char(flag))); }
QByteArray MakeSerialNumberRequestFrame() { return MakeZel20Frame(cmdSerialNumber); }

namespace {
// The length is given explicitly because a QByteArray made from the pointer alone would stop
// before the NUL.
QByteArray Guarded(const char* guard, size_t withNul) { return QByteArray(guard, static_cast<qsizetype>(withNul)); }
} // namespace

QByteArray MakeConfigurationReadFrame()
{
    return MakeZel20Frame(cmdConfigRead, Guarded(kConfigGuard, sizeof kConfigGuard));
}

QByteArray MakeConfigurationWriteFirstFrame()
{
    return MakeZel20Frame(cmdConfigWriteFirst, Guarded(kConfigGuard, sizeof kConfigGuard));
}

QByteArray MakeConfigurationWriteSecondFrame(uint8_t value)
{
    QByteArray d = Guarded(kConfigGuard, sizeof kConfigGuard);
    d.append(char(value));
    return MakeZel20Frame(cmdConfigWriteSecond, d);
}

QByteArray MakeFlashTestFrame()
{
    return MakeZel20Frame(cmdFlashTest, Guarded(kServiceGuard, sizeof kServiceGuard));
}

// "7/2024" gives 8 guard bytes, 6 characters and a NUL, 15 bytes in all; an empty text still sends
// the guard and the NUL.
QByteArray MakeSerialNumberWriteFrame(const QString& text)
{
    QByteArray d = Guarded(kServiceGuard, sizeof kServiceGuard);
    QByteArray t = plat::ToCp1250(text);
    const qsizetype nul = t.indexOf('\0');
    if (nul >= 0) t.truncate(nul);  // the meter reads the number up to its NUL
    d.append(t);
    d.append('\0');
    return MakeZel20Frame(cmdSerialNumberWrite, d);
}

QByteArray MakeBatteryCalibrationFrame(float gain, float offset)
{
    QByteArray d = Guarded(kServiceGuard, sizeof kServiceGuard);
    auto putFloat = [&d](float f) {
        uint32_t v;
        // The bits of the float are copied into an integer and sent lowest byte first, whatever
        // the byte order of the machine: 1.0 is 0x3F800000 and goes out as 00 00 80 3F.
        std::memcpy(&v, &f, 4);
        for (int i = 0; i < 4; ++i) d.append(char((v >> (8 * i)) & 0xFF));
    };
    putFloat(gain);
    putFloat(offset);
    return MakeZel20Frame(cmdBattery, d);
}

// Accepts a line that starts with V or v and has, from its first digit on, only digits and at
// least one point. The digits are joined without the points, so "V 2.05" gives 205, while "V2.05b"
// is refused. On false both outputs stay as they were.
bool ParseFirmwareLine(const QString& line, QString& firmwareLine, int& number)
{
    auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype a = 0, b = line.size();
    while (a < b && isBlank(line[a])) ++a;
    while (b > a && isBlank(line[b - 1])) --b;
    QString copy = line.mid(a, b - a);
    if (copy.isEmpty() || (copy[0] != QLatin1Char('V') && copy[0] != QLatin1Char('v')))
        return false;
    qsizetype d = 0;
    while (d < copy.size() && !(copy[d] >= QLatin1Char('0') && copy[d] <= QLatin1Char('9'))) ++d;
    copy = copy.mid(d);
    if (copy.isEmpty())
        return false;
    QString digits;
    bool point = false;
    for (const QChar c : copy) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
        else if (c == QLatin1Char('.')) point = true;
        else return false;
    }
    if (digits.isEmpty() || !point)
        return false;
    firmwareLine = line;
    bool ok = false;
    // Digits too many for an int leave `number` unchanged, yet the line is still stored and
    // accepted.
    const int n = digits.toInt(&ok);
    if (ok) number = n;
    return true;
}

QString ReplyText(const uint8_t* frame, int length, int from)
{
    // A null frame or a start at or behind the end byte gives an empty text.
    if (!frame || from >= length - 1)
        return QString();
    int end = from;
    while (end < length - 1 && frame[end] != 0) ++end;
    return plat::FromCp1250(QByteArray(reinterpret_cast<const char*>(frame + from), end - from));
}

TZel20Requests::TZel20Requests()
{
    sleeper_ = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    ResetAtStart();
}

void TZel20Requests::ResetAtStart()
{
    // Identification, configuration and display are asked for at once; the serial number and the
    // slave flag wait until ResetForDeviceChange or a reply calls for them.
    for (auto& r : Records) r.Reset();
    Records[rqIdentification].Pending = true;
    Records[rqConfiguration].Pending = true;
    Records[rqDisplay].Pending = true;
}

void TZel20Requests::ResetForDeviceChange(bool serviceWindowOpen)
{
    ResetAtStart();
    Records[rqSerialNumber].Pending = serviceWindowOpen;
    ClearIdentification();
}

void TZel20Requests::ClearIdentification()
{
    // Only the texts are cleared here; HandleIdentification zeroes the firmware number when the
    // next reply comes.
    Ident.identText.clear();
    Ident.firmwareLine.clear();
    Ident.serialNumber.clear();
}

void TZel20Requests::Write(const QByteArray& frame)
{
    // Without a writer the frame is dropped, but the request methods below still count a try.
    if (writer_) writer_(frame);
}

void TZel20Requests::RequestIdentification() { Write(MakeIdentifyFrame()); ++Records[rqIdentification].Tries; }
void TZel20Requests::RequestSerialNumber() { Write(MakeSerialNumberRequestFrame()); ++Records[rqSerialNumber].Tries; }
void TZel20Requests::RequestConfiguration() { Write(MakeConfigurationReadFrame()); ++Records[rqConfiguration].Tries; }
void TZel20Requests::SendSlaveFlag(uint8_t flag) { Write(MakeSlaveFlagFrame(flag)); ++Records[rqSlaveFlag].Tries; }
void TZel20Requests::RequestDisplay() { Write(MakeDisplayRequestFrame()); ++Records[rqDisplay].Tries; }

// These commands have no record, so SendPendingRequest does not repeat them when no answer comes.
void TZel20Requests::SendKey(uint8_t key) { Write(MakeKeyFrame(key)); }
void TZel20Requests::SendBareCommand(uint8_t command) { Write(MakeBareFrame(command)); }
void TZel20Requests::SendBatteryCalibration(float gain, float offset) { Write(MakeBatteryCalibrationFrame(gain, offset)); }
void TZel20Requests::WriteSerialNumber(const QString& text) { Write(MakeSerialNumberWriteFrame(text)); }
void TZel20Requests::RequestFlashTest() { Write(MakeFlashTestFrame()); }

void TZel20Requests::WriteConfiguration(uint8_t value)
{
    Write(MakeConfigurationWriteFirstFrame());
    // The write takes two frames in this order with a 250 ms pause between them. The default
    // sleeper blocks the calling thread for that time.
    if (sleeper_) sleeper_(250);
    Write(MakeConfigurationWriteSecondFrame(value));
}

void TZel20Requests::Send(RequestKind kind)
{
    switch (kind) {
    case rqIdentification: RequestIdentification(); break;
    case rqSerialNumber: RequestSerialNumber(); break;
    case rqConfiguration: RequestConfiguration(); break;
    case rqSlaveFlag: SendSlaveFlag(0); break;
    case rqDisplay: RequestDisplay(); break;
    case rqCount: break;
    }
}

void TZel20Requests::SendPendingRequest()
{
    // One request goes out per call, the waiting record with the lowest index. A record further on
    // gets its turn only when those before it have been answered or given up.
    for (int k = 0; k < rqCount; ++k) {
        if (Records[k].Pending || Records[k].RetryAfterLoss) {
            Send(static_cast<RequestKind>(k));
            break;
        }
    }
    // The fifth try is still sent, then Pending is dropped in the same call. RetryAfterLoss is not
    // cleared here, so a record that has it stays eligible.
    for (auto& r : Records)
        if (r.Tries >= 5) r.Pending = false;
}

void TZel20Requests::CommunicationLost()
{
    // This must run before SendPendingRequest, which clears Pending on records with five tries and
    // would leave nothing for this test to find.
    for (auto& r : Records)
        if (r.Pending && r.Tries >= 5) r.RetryAfterLoss = true;
    SendPendingRequest();
}

namespace {
// The two flags gather over the lines of one reply, so the texts may come in either order and on
// separate lines. The result turns true once both have been seen.
bool IsDistributorLine(const QString& line, bool& first, bool& second)
{
    // Only blanks and tabs are trimmed: a line with a CR or another control byte is no match.
    qsizetype a = 0, b = line.size();
    while (a < b && (line[a] == QLatin1Char(' ') || line[a] == QLatin1Char('\t'))) ++a;
    while (b > a && (line[b - 1] == QLatin1Char(' ') || line[b - 1] == QLatin1Char('\t'))) --b;
    const QString t = line.mid(a, b - a);
    if (t.compare(QLatin1String(kDistributorText1), Qt::CaseInsensitive) == 0) first = true;
    if (t.compare(QLatin1String(kDistributorText2), Qt::CaseInsensitive) == 0) second = true;
    return first && second;
}
} // namespace

TZel20Requests::IdentResult TZel20Requests::HandleIdentification(const uint8_t* f, int length)
{
    IdentResult res;
    Ident.identText.clear();
    Ident.firmwareLine.clear();
    Ident.serialNumber.clear();
    Ident.firmwareNumber = 0;
    Ident.distributorEdition = false;
    bool dist1 = false, dist2 = false;

    // The data is a row of texts parted by NULs. In a 13-byte frame with "AB" at offset 5 and
    // "V1.2" at 8, the first text moves pos to 8 and the second, stopped by the end byte at 12,
    // moves it to 13 and ends the loop.
    int pos = 5;
    while (pos < length - 1) {
        int end = pos;
        while (end < length - 1 && f[end] != 0) ++end;
        const QString line =
            plat::FromCp1250(QByteArray(reinterpret_cast<const char*>(f + pos), end - pos));
        if (!line.isEmpty()) Ident.identText += line;
        pos += static_cast<int>(end - pos) + 1;
        // Text still to come means a line break; otherwise this was the last line, which new
        // firmware uses for its serial number. A NUL just before the end byte adds no empty line.
        if (pos < length - 1) {
            Ident.identText += QStringLiteral("\r\n");
        } else if (Ident.firmwareNumber >= kNewFirmware) {
            Ident.serialNumber = line;
            res.serialNumberSet = true;
        }
        if (IsDistributorLine(line, dist1, dist2)) Ident.distributorEdition = true;
        // Parsing comes after the serial number test, so a version on the last line cannot make
        // that same line pass as a serial number. When several lines qualify, the last one counts.
        ParseFirmwareLine(line, Ident.firmwareLine, Ident.firmwareNumber);
    }

    Records[rqDisplay].Pending = true;
    // Older firmware gets no serial number request, even if one was waiting.
    if (Ident.firmwareNumber < kNewFirmware) Records[rqSerialNumber].Reset();
    res.textNotEmpty = !Ident.identText.isEmpty();
    res.drawStartScreen = res.textNotEmpty && Ident.lastScreen == 0;
    Records[rqIdentification].Reset();
    // The 6 bytes left out are the 5 before the data and the end byte; the NULs between the texts
    // are kept.
    if (length > 6)
        res.deviceInfo = QByteArray(reinterpret_cast<const char*>(f + 5), length - 6);
    return res;
}

void TZel20Requests::HandleSerialNumber(const uint8_t* f, int length)
{
    Records[rqSerialNumber].Reset();
    Ident.serialNumber = ReplyText(f, length, 5);
}

void TZel20Requests::HandleConfiguration(const uint8_t* f, int length, bool serviceWindowOpen)
{
    // The record is reset before the length test, so a reply too short to hold the byte also ends
    // the request.
    Records[rqConfiguration].Reset();
    if (length < 7)
        return;  // no configuration byte in it
    // The configuration byte is the last one before the end byte; in a 7-byte frame that is offset
    // 5.
    Ident.configByte = f[length - 2];
    int number = Ident.firmwareNumber;
    QString line;
    if (ParseFirmwareLine(Ident.firmwareLine, line, number)) Ident.firmwareNumber = number;
    // The slave flag is requested only from new firmware whose byte at offset 5 has bit 0x20
    // clear, and not while the service window is open.
    if (Ident.firmwareNumber >= kNewFirmware && !(f[5] & 0x20) && !serviceWindowOpen)
        Records[rqSlaveFlag].Pending = true;
}

void TZel20Requests::HandleSlaveFlag(const uint8_t* f, int length)
{
    // Send transmits the flag as 0, and only a reply carrying 0 settles it; after any other reply
    // the record stays and can be tried again.
    if (length >= 7 && f[5] == 0) Records[rqSlaveFlag].Reset();
}

void TZel20Requests::HandleDisplay(const uint8_t* f, int length)
{
    // A shorter frame keeps the earlier screen number, though it still ends the display request.
    if (length > 7) Ident.lastScreen = f[6];  // offset 6 must lie before the end byte
    Records[rqDisplay].Reset();
}

} // namespace zelmeter
