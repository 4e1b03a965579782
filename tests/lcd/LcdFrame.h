/*
 * Builds a display reply from named fields with ready defaults: a test changes the fields its
 * screen needs, and Bytes() then writes them all in one fixed order and fills in the length.
 */
#pragma once
// Display frames (reply 0x83) built field by field for the display tests.
#include <QByteArray>
#include <array>
#include <cstdint>
#include <map>

struct TestDisplayFrame {
    uint8_t run = 0;
    uint8_t screen = 0;
    std::array<uint8_t, 9> s{}; // S7..S15
    std::array<uint8_t, 7> clock{{30, 45, 12, 21, 12, 0xEA, 0x07}}; // 12:45:30 21-12-2026
    uint8_t filter = 0, range = 1, weighting = 1, timeConstant = 1, heater = 0;
    std::array<uint8_t, 3> integration{{0, 15, 0}};
    std::array<uint8_t, 2> exposure{{0, 8}};
    std::array<uint8_t, 3> elapsed{{7, 2, 1}};
    uint8_t warnings = 0, battery = 3;
    std::map<int, uint16_t> levels;
    std::array<uint8_t, 7> date{{0, 30, 14, 5, 6, 0xE9, 0x07}};
    int levelCount = -1;  // -1: as the filter has
    bool withDate = true;

    // n is the byte's index in the finished frame, 7 to 15, so S(7, v) sets s[0] and S(15, v) sets
    // s[8]; the index is not checked.
    void S(int n, uint8_t v) { s[n - 7] = v; }

    QByteArray Bytes() const
    {
        QByteArray d;
        d.append(char(0x68)).append('\0').append('\0').append(char(0x83)).append(char(2));
        d.append(char(run)).append(char(screen));
        for (uint8_t v : s) d.append(char(v));
        for (uint8_t v : clock) d.append(char(v));
        for (uint8_t v : {filter, range, weighting, timeConstant, heater}) d.append(char(v));
        for (uint8_t v : integration) d.append(char(v));
        for (uint8_t v : exposure) d.append(char(v));
        for (uint8_t v : elapsed) d.append(char(v));
        d.append(char(warnings)).append(char(battery));
        int n = levelCount;
        // A filter outside 0 to 3 gives no levels at all.
        if (n < 0) n = filter == 0 ? 28 : filter == 1 ? 34 : filter == 2 ? 60 : filter == 3 ? 6 : 0;
        for (int i = 1; i <= n; ++i) {
            const auto it = levels.find(i);
            const uint16_t v = it == levels.end() ? 0 : it->second;
            // Low byte first: 654 (0x028E) goes out as 8E 02.
            d.append(char(v & 0xFF)).append(char(v >> 8));
        }
        if (withDate)
            for (uint8_t v : date) d.append(char(v));
        d.append(char(0x16));
        // The length counts the whole frame, so it is set after everything is appended: filter 3
        // gives 38 + 12 + 7 + 1 = 58 bytes, sent as 3A 00.
        d[1] = char(d.size() & 0xFF);
        d[2] = char(d.size() >> 8);
        return d;
    }
};
