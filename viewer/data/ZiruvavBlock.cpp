/*
 * Decides whether a raw measurement or history block can be used, and marks its empty levels.
 * Small lookups by block type supply the band count, minimum size, highest parameter code and
 * valid weightings, and CheckBlockCode combines them into one result code that BlockCheckText
 * turns into a message. The checks run from size to content, because header bytes may be read only
 * once the block is known to hold a header. ZeroLevelsToUnset changes the caller's block in place
 * and does not validate it first.
 */
#include "ZiruvavBlock.h"

#include "ZiruvavDefs.h"

namespace ziruvav {

// 0 means a type without bands; CheckBlockCode then counts one value per parameter.
int BandCountOfType(int type)
{
    switch (type) {
    case 1: case 6: return 9;
    case 2: case 7: return 29;
    default: return 0;
    }
}

int MeasurementMinSize(int type)
{
    // Indexed directly by type, as are the two tables below, so raising MaxBlockType above 8 needs
    // new entries in all three.
    static const int sizes[9] = {78, 90, 142, 34, 30, 82, 90, 208, 40};
    return (type >= 0 && type <= MaxBlockType) ? sizes[type] : 0;
}

int MaxHistoryParameter(int type)
{
    static const int codes[9] = {16, 3, 2, 4, 0, 16, 3, 3, 4};
    return (type >= 0 && type <= MaxBlockType) ? codes[type] : 0;
}

QChar TypeLetter(int type)
{
    static const char letters[] = "MOTGMMOTG";
    return (type >= 0 && type <= MaxBlockType) ? QLatin1Char(letters[type]) : QChar();
}

bool IsWeightingValid(int type, uint8_t code)
{
    switch (type) {
    case 0: return code < 4;
    case 1: case 2: return code >= 1 && code <= 3;
    case 3: return code == 3;
    case 4: case 6: case 7: return code < 3;
    // Two codes share the byte, one in each half, and both must be 0 to 2: 0x21 passes, 0x03 and
    // 0x30 fail.
    case 5: return (code & 0x0F) <= 2 && (code >> 4) <= 2;
    case 8: return true;
    default: return false;
    }
}

namespace {
bool IsValidTimeOfDay(int hour, int minute, int second)
{
    // There is no lower bound because the callers pass unsigned bytes.
    return hour < 24 && minute < 60 && second < 60;
}
} // namespace

// Counting stops at the first 0, so the slots 3, 1, 0, 2 give 2. The block's size is unknown here;
// the caller must have made sure of a full header.
int HistoryParameterCount(const uint8_t* block)
{
    int n = 0;
    while (n < hist::ParamSlots && block[hist::Params + n] != 0)
        ++n;
    return n;
}

int CheckBlockCode(const uint8_t* block, qint64 size, int kind)
{
    if (!block)
        return BlockMissing;
    if (kind != KindMeasurement && kind != KindHistory)
        return BlockWrongKind;
    if (kind == KindMeasurement) {
        if (size < meas::HeaderSize)
            return BlockBelowHeader;
        const int type = block[meas::Type];
        if (type > MaxBlockType)
            return BlockWrongType;
        if (!IsWeightingValid(type, block[meas::Weighting]))
            return BlockWrongWeighting;
        if (size < MeasurementMinSize(type))
            return BlockTooSmall;
        // A valid date with a valid time, or a valid time of day alone: either way the
        // time of day decides.
        if (!IsValidTimeOfDay(block[meas::Hour], block[meas::Minute], block[meas::Second]))
            return BlockWrongMeasTime;
        return BlockOk;
    }
    if (size < hist::HeaderSize)
        return BlockBelowHeader;
    const int type = block[hist::Type];
    if (type > MaxBlockType || type == 4)
        return BlockWrongType;
    if (!IsWeightingValid(type, block[hist::Weighting]))
        return BlockWrongWeighting;
    const int maxCode = MaxHistoryParameter(type);
    // All slots are tested, including those after a 0 that HistoryParameterCount does not reach.
    for (int i = 0; i < hist::ParamSlots; ++i)
        if (block[hist::Params + i] > maxCode)
            return BlockWrongParameter;
    const int bands = BandCountOfType(type) ? BandCountOfType(type) : 1;
    // Each value takes two bytes and each record has one byte ahead of its values: type 1 with 3
    // parameters gives 3 * 9 * 2 + 1 = 55.
    const uint16_t expected = static_cast<uint16_t>(HistoryParameterCount(block) * bands * 2 + 1);
    const uint16_t recordSize = HistoryRecordSize(block);
    if (recordSize != expected)
        return BlockWrongRecordSize;
    const int32_t count = HistoryRecordCount(block);
    if (count < 0)
        return BlockTooSmall;
    // Widened to 64 bits before multiplying, so a large record count cannot overflow and pass.
    // Bytes beyond the last record are accepted.
    if (static_cast<qint64>(recordSize) * count + hist::HeaderSize > size)
        return BlockTooSmall;
    if (!IsValidTimeOfDay(block[hist::Hour], block[hist::Minute], block[hist::Second]))
        return BlockWrongHistTime;
    return BlockOk;
}

QString BlockCheckText(int code, int lang)
{
    // The position is the result code, so the order must follow the Block... constants. Codes 0
    // and 5 have no text.
    static const TextPair texts[13] = {
        {"", ""},
        {"Nieokreślony bufor danych", "Indefinite data buffer"},
        {"Niewłaściwy typ danych", "Wrong data type"},
        {"Niewłaściwy rozmiar bufora danych", "Wrong data buffer size"},
        {"Niewłaściwie określony tryb pracy", "Unknown operating mode"},
        {"", ""},
        {"Niewłaściwie określona korekcja częstotliwościowa", "Wrong frequency weighting"},
        {"Niewłaściwy rozmiar próbki danych", "Wrong sample size"},
        {"Zbyt mały rozmiar bufora danych", "Too small data buffer size"},
        {"Niewłasciwa wartość indeksu danej rejestrowanej", "Wrong parameter index"},
        {"Niewłasciwa wartość daty, czasu zapisu", "Wrong measurement date/time"},
        {"Niewłasciwa wartość daty, czasu startu rejestracji", "Wrong history start date/time"},
        {"Niewłaściwa wartość w buforze danych", "Unrecognized value in data buffer"},
    };
    if (code < 0 || code > 12)
        return QString();
    return texts[code].Pick(lang);
}

void ZeroLevelsToUnset(uint8_t* block, qint64 size, int kind)
{
    if (!block)
        return;
    if (kind == KindMeasurement) {
        if (size < 24)
            return;
        // Goes word by word to the end of the block; an odd last byte stays as it is.
        for (qint64 at = meas::Levels; at + 2 <= size; at += 2)
            if (GetU16(block + at) == 0)
                PutU16(block + at, 0x8000);
        return;
    }
    if (kind != KindHistory || size <= 32)
        return;
    const int recordSize = HistoryRecordSize(block);
    // A record below 3 bytes holds no level, and a size of 0 would keep the loop below from ever
    // advancing.
    if (recordSize < 3)
        return;
    const int levels = (recordSize - 1) / 2;
    // Runs to the end of the block, not to the stored record count, so a cut-off last record is
    // treated up to its last whole word. With records of 5 bytes the levels lie at offsets 1 and
    // 3; the byte at offset 0 is left alone.
    for (qint64 rec = hist::HeaderSize; rec < size; rec += recordSize) {
        for (int i = 0; i < levels; ++i) {
            const qint64 at = rec + 1 + 2 * i;
            if (at + 2 > size)
                return;
            if (GetU16(block + at) == 0)
                PutU16(block + at, 0x8000);
        }
    }
}

} // namespace ziruvav
