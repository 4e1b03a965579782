/*
 * Converts serial or USB speeds into byte rates and durations, and status indexes into texts. The
 * serial functions all end in LineBytesPerSecond, fed either from the enum types or from an open
 * port's current line, and TimeOf and BytesIn turn its rate into milliseconds or bytes. Serial
 * results are rounded, USB results truncated, so the two families can differ by one for the same
 * numbers.
 */
#include "PortLink.h"

#include "SerialPort.h"

#include <cmath>

namespace meterlink {

QString PortStatusText(int index, int languageIndex, bool usb)
{
    static const char* const texts[10][2] = {
        {"Połączony", "Connected"},
        {"Rozłączony", "Disconnected"},
        {"Brak komunikacji", "Communication lost"},
        {"Błąd ramki danych", "Data frame error"},
        {"Błąd transmisji danych", "Communication error"},
        {"Błędne dane", "Data error"},
        {"Odmowa dostępu", "Access denied"},
        {"Zajęty", "Busy"},
        {"Nie znaleziono portu", "Port not found"},
        {"Błąd portu COM", "Port COM error"},
    };
    if (index < 0 || index > 9)
        return QString();
    // Every language index other than 0 reads the English column, which keeps the table access in
    // range.
    const int lang = languageIndex == 0 ? 0 : 1;
    if (index == 9 && usb)
        return QString::fromUtf8(lang == 0 ? "Błąd portu USB" : "Port USB error");
    return QString::fromUtf8(texts[index][lang]);
}

uint32_t BaudRateValue(TBaudRate rate)
{
    // The values stand in the order of TBaudRate, which is used as the index, so the two lists
    // must change together; a value outside the enum gives 9600.
    static const uint32_t values[] = {300, 600, 1200, 2400, 4800, 9600, 14400,
                                      19200, 38400, 57600, 115200, 230400, 460800, 921600};
    const int i = static_cast<int>(rate);
    return i >= 0 && i < 14 ? values[i] : 9600;
}

namespace {
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); } // default mode: halves to even
}

// At 9600 baud with 8 data bits, no parity and one stop bit a character takes 10 bits, which gives
// 960. With 7 data bits and parity it also takes 10 bits, but carries 7/8 of a byte, which gives
// 840.
int LineBytesPerSecond(uint32_t baud, int dataBits, bool parity, TStopBits stopBits)
{
    const float stop = stopBits == sbOne ? 1.0f : stopBits == sbOnePointFive ? 1.5f : 2.0f;
    const float bits = 1.0f + static_cast<float>(dataBits) + (parity ? 1.0f : 0.0f) + stop;
    const float bps = static_cast<float>(baud) / bits * static_cast<float>(dataBits) / 8.0f;
    return RoundEven(static_cast<double>(bps));
}

int BytesPerSecond(TBaudRate baud, TDataBits dataBits, TParityBit parity, TStopBits stopBits)
{
    return LineBytesPerSecond(BaudRateValue(baud), DataBitsValue(dataBits), parity != pbNone, stopBits);
}

namespace {
// A rate of 0 gives 0 ms instead of a division by zero. 100 bytes at 960 per second are 104.17 ms,
// returned as 104.
int TimeOf(int bps, int bytes) { return bps > 0 ? RoundEven(static_cast<double>(bytes) * 1000.0 / bps) : 0; }
int BytesIn(int bps, int ms) { return RoundEven(static_cast<double>(bps) * ms / 1000.0); }
} // namespace

int TransferTimeMs(TBaudRate baud, TDataBits dataBits, TParityBit parity, TStopBits stopBits, int bytes)
{
    return TimeOf(BytesPerSecond(baud, dataBits, parity, stopBits), bytes);
}

int BytesPerSecondOfPort(plat::SerialPort* port)
{
    plat::SerialLineSettings line;
    if (!port || !port->GetLine(line))
        return LineBytesPerSecond(9600, 8, false, sbOne);
    const TStopBits stop = line.stopBits == plat::SerialStopBits::One ? sbOne
                         : line.stopBits == plat::SerialStopBits::OnePointFive ? sbOnePointFive : sbTwo;
    return LineBytesPerSecond(line.baudRate, line.dataBits, line.parity != plat::SerialParity::None, stop);
}

int TransferTimeMsOfPort(plat::SerialPort* port, int bytes) { return TimeOf(BytesPerSecondOfPort(port), bytes); }
int BytesInTimeOfPort(plat::SerialPort* port, int ms) { return BytesIn(BytesPerSecondOfPort(port), ms); }

int UsbTransferTimeMs(int bytesPerSecond, int bytes)
{
    // The product is formed in 64 bits because 3,000,000 bytes times 1000 would already overflow
    // an int.
    return bytesPerSecond > 0 ? static_cast<int>(static_cast<int64_t>(bytes) * 1000 / bytesPerSecond) : 0;
}

int UsbBytesInTime(int bytesPerSecond, int ms)
{
    return static_cast<int>(static_cast<int64_t>(bytesPerSecond) * ms / 1000);
}

} // namespace meterlink
