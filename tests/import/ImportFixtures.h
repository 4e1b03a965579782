/*
 * Builds whole meter files in memory so that the import tests can feed the readers known values.
 * Dose::Build writes a 512-byte header page and then pages of records, Zel20Binary a text
 * signature, a length-prefixed info block, a 30-byte header and 5-byte records, and Vr300Table a
 * UTF-8 text table. A test gets a broken file by changing a field or an argument before the build,
 * or by cutting or patching the bytes it returns.
 */
#pragma once
// Small files of every imported kind, built byte by byte.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Zel40Files.h"

namespace importfix {

using zeltest::F32;
using zeltest::Str;
using zeltest::U16;
using zeltest::U32;
using zeltest::U8;
using Zel40 = zeltest::Zel40File;

// A PX-17 dosemeter file: interval code, duration, totals and records.
struct Dose {
    QByteArray model = "PX-17";
    // A fixed-point gain with 1 << 30 as unity: the import tests expect 0.00dB for it and refuse
    // twice the value, 6 dB.
    uint32_t cal = 1u << 30;
    int range = 0, weighting = 0, timeWeighting = 1, intervalCode = 2;
    int days = 0, hours = 1, minutes = 0, seconds = 3;
    float correction = 0.0f;
    float energy = 1e9f;   // 90 dB over 1 s
    uint32_t peak = 100000; // 100 dB
    int records = -1;      // records written (-1: as many as the duration gives)

    QByteArray Build() const
    {
        QByteArray h(512, '\0');
        std::memcpy(h.data(), model.constData(), 5);
        h[5] = ' ';
        std::memcpy(h.data() + 6, "1.05", 4);
        const char16_t id[] = u"ABC12";
        for (int i = 0; id[i]; ++i) {
            h[10 + 2 * i] = char(id[i] & 0xFF);
            h[11 + 2 * i] = char(id[i] >> 8);
        }
        // The 49 bytes gathered here are copied to offset 28, so their order is the header layout
        // and they end at offset 76.
        QByteArray tail;
        F32(tail, correction);
        U32(tail, cal);
        U8(tail, range);
        U8(tail, weighting);
        U8(tail, timeWeighting);
        U8(tail, intervalCode);
        for (int v : {days, hours, minutes, seconds})
            U8(tail, v);
        U16(tail, 2023);
        for (int v : {4, 5, 10, 0, 0})
            U8(tail, v);
        U16(tail, 2023);
        for (int v : {4, 5, 11, 0, 3})
            U8(tail, v);
        U8(tail, 0);
        U8(tail, 0);
        // This sum alone is scaled by the duration: 1e9 a second over 3603 s reads back as 90 dB.
        F32(tail, energy * float(hours * 3600 + minutes * 60 + seconds + days * 86400));
        U32(tail, peak);
        F32(tail, 1e8f);
        F32(tail, 1e7f);
        U8(tail, 1);
        std::memcpy(h.data() + 28, tail.constData(), size_t(tail.size()));
        static const int iv[5] = {0, 1, 5, 15, 60};
        // A code outside the table takes interval 0, so a file with the bad code 5 can still be
        // built, without records.
        const int interval = iv[intervalCode > 4 ? 0 : intervalCode];
        int n = records;
        // Whole intervals only: 3603 s at 5 s give 720 records and the last 3 s none.
        if (n < 0)
            n = interval ? (days * 86400 + hours * 3600 + minutes * 60 + seconds) / interval : 0;
        QByteArray b = h;
        for (int i = 0; i < n; ++i) {
            // A record is 17 bytes and never crosses a page: 30 take 510, and the last 2 bytes of
            // the page are filler. Record 30 thus starts at 1024.
            if (i % 30 == 0)
                b.resize((b.size() + 511) / 512 * 512, '\0');
            F32(b, 1e8f * float(interval)); // 80 dB
            F32(b, 1e7f);                    // 70 dB
            F32(b, 1e6f);                    // 60 dB
            U32(b, 10000);                   // 80 dB peak
            U8(b, i == 0 ? 1 : 0);
        }
        if (n > 0)
            b.resize((b.size() + 511) / 512 * 512, '\0');
        return b;
    }
};

// A ZEL-20 binary history of type 0 with two parameters and the records.
inline QByteArray Zel20Binary(const QStringList& info, int records, int type = 0, int minute = 30)
{
    QByteArray b("ZEL-20 BIN [HISTORY]\r\n");
    QByteArray i;
    for (const QString& l : info)
        Str(i, l.toLatin1());
    // The length counts the info lines alone, without these two bytes.
    U16(b, int(i.size()));
    b += i;
    QByteArray h(30, '\0');
    h[0] = 1;
    h[1] = char(type);
    h[2] = 1;
    h[3] = 1;
    h[11] = 8;
    h[12] = 4;
    h[17] = 5;
    h[19] = 0;
    h[20] = char(minute);
    h[21] = 12;
    h[22] = 1;
    h[23] = 2;
    h[24] = char(2022 & 0xFF);
    h[25] = char(2022 >> 8);
    h[26] = char(records);
    // The count goes into one byte, so records must stay below 256 to agree with the body.
    b += h;
    for (int r = 0; r < records; ++r) {
        U8(b, 0);
        U16(b, r == 1 ? 0 : 600 + r);
        U16(b, 700 + r);
    }
    return b;
}

inline QStringList Zel20Info() { return {"TAVORIX", "ZEL-20 analyser", "Ver. 1.54", "123/4567"}; }

// The full VR-300 export layout (English labels); rows of "time used over LAeq LASmx LCMPk".
inline QByteArray Vr300Table(const QStringList& rows, const QString& exposure = "8h 30min",
                             bool stateCount = true)
{
    QString t = "VR-300 [HISTORY]\r\n"
                "Dosemeter serial number: 0815\r\n"
                "Start date/time: 2021-03-04 10:20:30\r\n"
                "Registration interval: 2 s\r\n";
    if (stateCount)
        t += QString("Samples: %1\r\n").arg(rows.size());
    t += "Measurement duration: 00:00:06\r\n"
         "CALIBRATION\r\n"
         "  - calibrator nominal sound level: 94.0 dB\r\n"
         "  - calibration factor: 1.5 dB\r\n"
         "  - calibration check value: NOT DONE\r\n"
         "Data:\r\n"
         "Time\tused\tOVER\tLAeq\tLASmx\tLCMPk\r\n";
    for (const QString& r : rows)
        t += r + "\r\n";
    // A null string leaves the line out; an empty one would still write it.
    if (!exposure.isNull())
        t += "Exposure time: " + exposure + "\r\n";
    t += "Comment:\r\n  first note  \r\nsecond\r\n";
    return t.toUtf8();
}

using zeltest::Mode1Data;
using zeltest::Mode1Settings;

} // namespace importfix
