#pragma once
// The typed values that the traffic viewer's status bar shows for the bytes at the
// caret: int8 .. uint32, a floating-point number of 4, 6, 8 or 10 bytes and binary,
// little- or big-endian. Texts only; the window lays them out.
#include <QString>
#include <cstdint>

namespace meterlink {

// Bytes of the floating-point readout for a size index 0..3: 4, 6, 8, 10.
int FloatSizeBytes(int floatSizeIndex);

// The number of `size` bytes (4 single, 6 48-bit real, 8 double, 10 extended) in
// scientific notation with 7, 11, 15 or 19 significant digits ("1.234567E+2"); "0" when
// all bytes are 0; empty when the bytes are no number (NaN, infinity).
QString FloatText(const uint8_t* bytes, int size, bool bigEndian);

struct ReadoutColumn {
    QString name;
    QString value;
};

// The eight columns int8, uint8, int16, uint16, int32, uint32, float, bin for `count`
// bytes (0..10). With count 0 the reset readout: the int8 value empty, the others " |",
// the names plain and " | bin".
struct ReadoutTexts {
    ReadoutColumn columns[8];
};
ReadoutTexts MakeReadout(const uint8_t* bytes, int count, bool bigEndian, int floatSizeIndex);
// Texts as long as any readout's can be for a float size: every value with its most
// characters (digits drawn as "8"), the binary column at 32 bits.
ReadoutTexts WidestReadout(int floatSizeIndex);

} // namespace meterlink
