#include "MeterDisplay.h"

#include <cmath>

namespace zelmeter {

namespace {

constexpr TLcdFont N = TLcdFont::Normal;
constexpr TLcdFont Bd = TLcdFont::Bold;
constexpr TLcdFont Lg = TLcdFont::Large;

QString U2(int v) { return QString::asprintf("%.2u", unsigned(v)); }
QString U4(int v) { return QString::asprintf("%.4u", unsigned(v)); }

// Parameter names of filter 0 by code (0 and 29 and above: none).
const char* const kParamNames[29] = {
    nullptr, "F", "Fmn", "Fmx", "S", "Smn", "Smx", "I", "Imn", "Imx", "eq", "eq1", "Pk", "MPk", "E",
    "EX,T", "F", "Fmn", "Fmx", "S", "Smn", "Smx", "I", "Imn", "Imx", "eq", "eq1", "Pk", "MPk"};

// Weighting letters of filter 0 by weighting code: first and second.
QString Filter0Letter(int weighting, bool second)
{
    switch (weighting) {
    case 0: return second ? "Z" : "A";
    case 1: return second ? "C" : "A";
    case 2: return second ? "C" : "Z";
    case 3: return "Z";
    default: return second ? "C" : "A";
    }
}

// The single weighting letter of the octave and third-octave filters.
QString BandLetter(int weighting)
{
    switch (weighting) {
    case 1: return "A";
    case 2: return "C";
    case 3: return "Z";
    default: return {};
    }
}

// Filter-0 codes whose levels are equivalent levels: never marked as under range.
bool IsEquivalentCode(int code)
{
    return code == 10 || code == 11 || code == 14 || code == 15 || code == 25 || code == 26;
}

struct BandLabel {
    const char* pl;
    const char* en;
    int x;
};

const BandLabel kOctaveLabels[9] = {
    {"31,5Hz", "31.5Hz", 95}, {"63Hz", "63Hz", 104}, {"125Hz", "125Hz", 98},
    {"250Hz", "250Hz", 98},   {"500Hz", "500Hz", 98}, {"1kHz", "1kHz", 105},
    {"2kHz", "2kHz", 105},    {"4kHz", "4kHz", 105},  {"8kHz", "8kHz", 105},
};

const BandLabel kThirdLabels[29] = {
    {"25Hz", "25Hz", 104},        {"31,5Hz", "31.5Hz", 95},     {"40Hz", "40Hz", 104},
    {"50Hz", "50Hz", 104},        {"63Hz", "63Hz", 104},        {"80Hz", "80Hz", 104},
    {"100Hz", "100Hz", 98},       {"125Hz", "125Hz", 98},       {"160Hz", "160Hz", 98},
    {"200Hz", "200Hz", 98},       {"250Hz", "250Hz", 98},       {"315Hz", "315Hz", 98},
    {"400Hz", "400Hz", 98},       {"500Hz", "500Hz", 98},       {"630Hz", "630Hz", 98},
    {"800Hz", "800Hz", 98},       {"1kHz", "1kHz", 105},        {"1,25kHz", "1.25kHz", 90},
    {"1,6kHz", "1.6kHz", 96},     {"2kHz", "2kHz", 105},        {"2,5kHz", "2.5kHz", 96},
    {"3,15kHz", "3.15kHz", 90},   {"4kHz", "4kHz", 105},        {"5kHz", "5kHz", 105},
    {"6,3kHz", "6.3kHz", 96},     {"8kHz", "8kHz", 105},        {"10kHz", "10kHz", 99},
    {"12,5kHz", "12.5kHz", 90},   {"16kHz", "16kHz", 99},
};

} // namespace

QString FormatDisplayLevel(unsigned level)
{
    return QString::number(level / 10) + "." + QString::number(level % 10);
}

int DisplayLevelCount(int filter)
{
    switch (filter) {
    case 0: return 28;
    case 1: return 34;
    case 2: return 60;
    case 3: return 6;
    default: return 0;
    }
}

int DisplayDateOffset(int filter)
{
    return 38 + 2 * DisplayLevelCount(filter);
}

int DisplayPageMinLength(int filter)
{
    return filter >= 0 && filter <= 3 ? DisplayDateOffset(filter) + 1 : 0;
}

TDisplayDecoder::TDisplayDecoder() = default;

int TDisplayDecoder::CurrentScreen() const
{
    return frame_.size() > 6 ? uint8_t(frame_[6]) : -1;
}

int TDisplayDecoder::B(int offset) const
{
    // The end byte is no field: everything is read before it.
    if (offset < 0 || offset >= frame_.size() - 1) return 0;
    return uint8_t(frame_[offset]);
}

int TDisplayDecoder::W(int offset) const
{
    return B(offset) | B(offset + 1) << 8;
}

unsigned TDisplayDecoder::Level(int n) const
{
    // A level that the frame's level block does not hold reads as no value.
    if (n < 1 || n > DisplayLevelCount(B(23))) return 0;
    const int off = 36 + 2 * n;
    if (off + 1 >= frame_.size() - 1) return 0;
    return unsigned(W(off));
}

bool TDisplayDecoder::HasDate() const
{
    return DisplayDateOffset(B(23)) + 7 <= frame_.size() - 1;
}

QString TDisplayDecoder::Tx(const char* pl, const char* en) const
{
    return QString::fromUtf8(context_.language == 1 ? en : pl);
}

void TDisplayDecoder::Title(int x, const char* pl, const char* en)
{
    canvas_.DrawTitleFrame();
    canvas_.DrawLcdText(x, 4, Bd, Tx(pl, en));
}

void TDisplayDecoder::Key(int x, int y, TLcdSymbol symbol, bool always)
{
    if (always || B(5) == 0) canvas_.DrawLcdGlyph(x, y, LcdSymbol(symbol));
}

void TDisplayDecoder::OkEnter()
{
    canvas_.DrawLcdText(86, 52, N, "OK");
    Key(110, 52, TLcdSymbol::KeyEnter, true);
}

void TDisplayDecoder::DateRecord(int x1, int y1, int x2, int y2)
{
    // A frame too short for the record shows no date.
    if (!HasDate()) return;
    const int d = DisplayDateOffset(B(23));
    canvas_.DrawLcdText(x1, y1, N, U2(B(d + 3)) + "-" + U2(B(d + 4)) + "-" + U4(W(d + 5)));
    canvas_.DrawLcdText(x2, y2, N, U2(B(d + 2)) + ":" + U2(B(d + 1)));
}

bool TDisplayDecoder::DecodeDisplayFrame(const uint8_t* frame, int size)
{
    if (onClock_) onClock_(false);
    if (!frame || size < kDisplayMinLength) return false;
    const int screen = frame[6];
    const int filter = frame[23];
    if (screen >= 23 && screen <= 26 && filter <= 3 && size < DisplayPageMinLength(filter)) return false;
    frame_ = QByteArray(reinterpret_cast<const char*>(frame), size);
    if (screen >= kScreenCount) return false;
    DrawScreen(screen);
    return true;
}

void TDisplayDecoder::DrawStartScreen()
{
    canvas_.ClearDisplay(context_.deviceChosen);
    if (context_.identText.isEmpty()) return;
    const bool dist = context_.distributorEdition;
    const TLcdSymbol pic = dist ? TLcdSymbol::StartDistributor
                                : (context_.language == 1 ? TLcdSymbol::StartEn : TLcdSymbol::StartPl);
    canvas_.DrawLcdGlyph(0, 0, LcdSymbol(pic));
    if (!context_.firmwareLine.isEmpty()) canvas_.DrawLcdText(dist ? 70 : 63, 24, N, context_.firmwareLine);
}

void TDisplayDecoder::ClearScreen()
{
    canvas_.ClearDisplay(context_.deviceChosen);
}

void TDisplayDecoder::TickDisplayClock(uint32_t elapsedMs)
{
    if (CurrentScreen() != 2) return;
    const int h = B(18), m = B(17), s = B(16);
    if (h > 23 || m > 59 || s > 59) return;
    const uint64_t day = 24ull * 3600;
    const uint64_t t = (uint64_t(h) * 3600 + m * 60 + s + elapsedMs / 1000) % day;
    canvas_.DrawLcdText(63, 52, Bd,
                        QString::asprintf("%.2u:%.2u:%.2u", unsigned(t / 3600), unsigned(t / 60 % 60),
                                          unsigned(t % 60)));
}

void TDisplayDecoder::DrawScreen(int screen)
{
    canvas_.ClearDisplay(context_.deviceChosen);
    switch (screen) {
    case 0:
        DrawStartScreen();
        break;
    case 1: Screen1(); break;
    case 2: Screen2(); break;
    case 3:
    case 4:
    case 5:
    case 6: ScreenTimeEdit(screen); break;
    case 7: Screen7(); break;
    case 8:
    case 9: ScreenCell(screen); break;
    case 10: Screen10(); break;
    case 11: Screen11(); break;
    case 12: Screen12(); break;
    case 13: Screen13(); break;
    case 14: ScreenNoData(false); break;
    case 15: Screen15(); break;
    case 16: Screen16(); break;
    case 17: Screen17(); break;
    case 18: Screen18(); break;
    case 19:
    case 20:
    case 22: ScreenNoData(true); break;
    case 21: Screen21(); break;
    case 27: Screen27(); break;
    default: MeasurementPage(screen - 22); break;
    }
    if (screen == 2 && onClock_) onClock_(true);
}

void TDisplayDecoder::Screen1()
{
    Title(46, "USTAW", "SETUP");
    const int mode = S(12), range = S(8), weighting = S(9);
    canvas_.DrawLcdText(3, 20, N, Tx("ZAKRES", "RANGE"));
    QString rangeText;
    if (mode == 0) {
        const char* t[4] = {nullptr, "15-95", "35-115", "55-135"};
        if (range >= 1 && range <= 3) rangeText = t[range];
    } else if (mode == 1 || mode == 2) {
        const char* t[4] = {"5-75", "25-95", "45-115", "65-135"};
        if (range <= 3) rangeText = t[range];
    } else if (mode == 3) {
        if (range == 2) rangeText = "35-125";
        if (range == 3) rangeText = "45-145";
    }
    canvas_.DrawLcdText(rangeText == "5-75" ? 50 : 43, 20, Bd, rangeText);
    canvas_.DrawLcdText(87, 20, N, "dB");
    Key(104, 20, TLcdSymbol::KeyUp);
    Key(116, 20, TLcdSymbol::KeyDown);

    QString wText;
    if (mode == 0) {
        const char* t[4] = {"A/Z", "A/C", "Z/C", "Z/Z"};
        if (weighting <= 3) wText = t[weighting];
    } else if (mode == 1 || mode == 2) {
        wText = BandLetter(weighting);
    } else if (mode == 3 && weighting == 3) {
        wText = "G";
    }
    int wY = 36, heaterY = 52;
    if (mode == 2) {
        wY = 32;
        heaterY = 56;
    }
    canvas_.DrawLcdText(3, wY, N, Tx("KOREKCJA", "F-WEIGHTING"));
    if (mode != 3) Key(116, wY, TLcdSymbol::KeyLeft);
    canvas_.DrawLcdText(mode == 0 ? 84 : 91, wY, Bd, wText);
    if (mode == 2) {
        canvas_.DrawLcdText(3, 44, N, Tx("STAŁA CZAS.", "T-WEIGHTING"));
        Key(116, 44, TLcdSymbol::KeyRight);
        if (S(10) == 0) canvas_.DrawLcdText(81, 44, Bd, "SLOW");
        if (S(10) == 1) canvas_.DrawLcdText(81, 44, Bd, "FAST");
    }
    canvas_.DrawLcdText(3, heaterY, N, Tx("GRZ. MIK", "MIC HEATER"));
    Key(116, heaterY, TLcdSymbol::KeyEnter);
    const bool en = context_.language == 1;
    if (S(11) == 1) canvas_.DrawLcdText(en ? 88 : 90, heaterY, Bd, Tx("Wł.", "On"));
    else canvas_.DrawLcdText(en ? 85 : 83, heaterY, Bd, Tx("Wył.", "Off"));
}

void TDisplayDecoder::Screen2()
{
    Title(30, "USTAW CZAS", "SETUP TIME");
    Key(115, 0, TLcdSymbol::ScrollMark, true);
    const int cur = S(7);
    Key(116, 16 + 12 * cur, TLcdSymbol::KeyRight);
    const char* pl[4] = {"POMIARU", "NARAŻENIA", "DATA", "GODZINA"};
    const char* en[4] = {"INTEGRAT.", "EXPOSURE", "DATE", "TIME"};
    for (int i = 0; i < 4; ++i) canvas_.DrawLcdTextMaybeInverse(cur == i, 3, 16 + 12 * i, N, Tx(pl[i], en[i]));
    canvas_.DrawLcdText(63, 16, Bd, U2(B(30)) + ":" + U2(B(29)) + ":" + U2(B(28)));
    canvas_.DrawLcdText(63, 28, Bd, U2(B(32)) + ":" + U2(B(31)) + ":00");
    canvas_.DrawLcdText(41, 40, Bd, U2(B(19)) + "-" + U2(B(20)) + "-" + U4(W(21)));
    canvas_.DrawLcdText(63, 52, Bd, U2(B(18)) + ":" + U2(B(17)) + ":" + U2(B(16)));
}

void TDisplayDecoder::ScreenTimeEdit(int screen)
{
    Title(30, "USTAW CZAS", "SETUP TIME");
    const bool en = context_.language == 1;
    switch (screen) {
    case 3: canvas_.DrawLcdText(en ? 17 : 30, 16, N, Tx("POMIARU", "INTEGRATION")); break;
    case 4: canvas_.DrawLcdText(23, 16, N, Tx("NARAŻENIA", "EXPOSURE")); break;
    case 5: canvas_.DrawLcdText(47, 16, N, Tx("DATA", "DATE")); break;
    default: canvas_.DrawLcdText(en ? 38 : 30, 16, N, Tx("GODZINA", "TIME")); break;
    }
    canvas_.DrawLcdText(15, 40, N, Tx("Wybór cyfry", "Select digit"));
    canvas_.DrawLcdText(15, 52, N, Tx("Wybór wartości", "Set value"));
    Key(110, 28, TLcdSymbol::KeyEnter, true);
    Key(104, 40, TLcdSymbol::KeyLeft, true);
    Key(116, 40, TLcdSymbol::KeyRight, true);
    Key(104, 52, TLcdSymbol::KeyUp, true);
    Key(116, 52, TLcdSymbol::KeyDown, true);
    const int cur = S(7);
    int x = canvas_.DrawLcdTextMaybeInverse(cur == 0, 25, 28, Bd, U2(S(8)));
    if (screen == 5) {
        canvas_.DrawLcdText(x, 28, Bd, "-");
        x = canvas_.DrawLcdTextMaybeInverse(cur == 1, 46, 28, Bd, U2(S(9)));
        canvas_.DrawLcdText(x, 28, Bd, "-");
        canvas_.DrawLcdTextMaybeInverse(cur == 2, 67, 28, Bd, U4(W(10)));
        return;
    }
    canvas_.DrawLcdText(x, 28, N, ":");
    x = canvas_.DrawLcdTextMaybeInverse(cur == 1, 42, 28, Bd, U2(S(9)));
    canvas_.DrawLcdText(x, 28, N, ":");
    canvas_.DrawLcdTextMaybeInverse(cur == 2, 59, 28, Bd, screen == 4 ? QString("00") : U2(S(10)));
}

void TDisplayDecoder::Screen7()
{
    Title(44, "PAMIĘĆ", "MEMORY");
    Key(115, 0, TLcdSymbol::ScrollMark, true);
    const int cur = S(7);
    if (B(5) == 0 || cur == 2 || cur == 3) Key(116, 16 + 12 * cur, TLcdSymbol::KeyRight, true);
    const char* pl[4] = {"ZAPIS POMIARU", "ODCZYT POMIARU", "HISTORIA", "WOLNE/ZAJĘTE"};
    const char* en[4] = {"SAVE MEASURE", "LOAD MEASURE", "HISTORY", "FREE/OCCUPIED"};
    for (int i = 0; i < 4; ++i) canvas_.DrawLcdTextMaybeInverse(cur == i, 3, 16 + 12 * i, N, Tx(pl[i], en[i]));
    const bool en1 = context_.language == 1;
    if (S(8) == 1) canvas_.DrawLcdText(en1 ? 76 : 75, 40, Bd, Tx("Wł.", "On"));
    else canvas_.DrawLcdText(en1 ? 71 : 68, 40, Bd, Tx("Wył.", "Off"));
}

void TDisplayDecoder::ScreenCell(int screen)
{
    Title(44, "PAMIĘĆ", "MEMORY");
    if (screen == 8) {
        canvas_.DrawLcdText(28, 16, N, Tx("ZAPIS POMIARU", "SAVE MEASURE"));
        canvas_.DrawLcdText(5, 28, N, Tx("w komórce nr", "to cell no."));
    } else {
        canvas_.DrawLcdText(23, 16, N, Tx("ODCZYT POMIARU", "LOAD MEASURE"));
        canvas_.DrawLcdText(5, 28, N, Tx("z komórki nr", "from cell no."));
    }
    canvas_.DrawLcdTextInverse(80, 28, Bd, U2(S(8) + 1));
    canvas_.DrawLcdText(80, 40, N, Tx("TAK", "YES"));
    canvas_.DrawLcdText(80, 52, N, Tx("NIE", "NO"));
    Key(104, 28, TLcdSymbol::KeyUp, true);
    Key(116, 28, TLcdSymbol::KeyDown, true);
    Key(110, 40, TLcdSymbol::KeyEnter, true);
    Key(110, 52, TLcdSymbol::KeyLeft, true);
    if (screen == 8 && S(9) == 1) canvas_.DrawLcdText(20, 44, Bd, Tx("WOLNA", "FREE"));
    else DateRecord(7, 40, 24, 52);
}

void TDisplayDecoder::Screen10()
{
    canvas_.DrawTitleFrame();
    canvas_.DrawLcdText(20, 4, Bd, Tx("HISTORIA", "HISTORY"));
    canvas_.DrawLcdText(88, 4, Bd, Tx("Nr", "No."));
    canvas_.DrawLcdText(105, 4, N, U2(S(8) + 1));
    const bool en = context_.language == 1;
    canvas_.DrawLcdText(en ? 15 : 4, 16, N, Tx("Zapisuj co", "Interval"));
    const int intervals[6] = {1, 5, 10, 15, 30, 60};
    // An interval code without an interval shows no value.
    if (S(9) <= 5) canvas_.DrawLcdTextInverse(75, 16, Bd, U2(intervals[S(9)]) + "s");
    Key(104, 16, TLcdSymbol::KeyUp);
    Key(116, 16, TLcdSymbol::KeyDown);
    canvas_.DrawLcdText(en ? 29 : 28, 28, N, Tx("Wybór danych", "Select data"));
    Key(110, 28, TLcdSymbol::KeyRight, true);
    canvas_.DrawLcdText(en ? 9 : 15, 40, N, Tx("PRZEZ", "MAX TIME"));
    canvas_.DrawLcdText(79, 40, N, Tx("TAK", "YES"));
    Key(110, 40, TLcdSymbol::KeyEnter, true);
    const int hours = W(10), minutes = S(12), seconds = S(13);
    if (context_.firmwareNumber < 220020)
        canvas_.DrawLcdText(4, 52, N, U4(hours) + ":" + U2(minutes) + ":" + U2(seconds));
    else
        canvas_.DrawLcdText(0, 52, N,
                            U4(hours / 24) + "-" + U2(hours % 24) + ":" + U2(minutes) + ":" + U2(seconds));
    canvas_.DrawLcdText(en ? 85 : 80, 52, N, Tx("NIE", "NO"));
    Key(110, 52, TLcdSymbol::KeyLeft, true);
}

void TDisplayDecoder::Screen11()
{
    Title(10, "Wybór danych", "Select data");
    const bool stopped = B(5) == 0;
    if (stopped) Key(106, 0, TLcdSymbol::ScrollMark, true);
    Key(116, 0, TLcdSymbol::TallEnter, true);
    const int filter = B(23), weighting = B(25);
    const int used = filter == 0 ? 6 : filter == 1 ? 3 : filter == 2 ? 2 : filter == 3 ? 4 : 0;
    const int cursor = S(7) & 7;
    for (int slot = 0; slot < 6; ++slot) {
        const int x0 = slot < 3 ? 1 : 65;
        const int y0 = 16 + 16 * (slot % 3);
        const int code = S(8 + slot);
        const bool hi = stopped && cursor == slot;
        if (hi) {
            Key(slot < 3 ? 40 : 104, y0 + 8, TLcdSymbol::KeyLeft, true);
            Key(slot < 3 ? 52 : 116, y0 + 8, TLcdSymbol::KeyRight, true);
        }
        if (code == 0) {
            if (slot < used) canvas_.DrawLcdTextMaybeInverse(hi, x0 + 1, y0 + 8, N, "-----");
            continue;
        }
        canvas_.DrawLcdGlyphMaybeInverse(hi, x0, y0, LcdSymbol(TLcdSymbol::BigL));
        QString letter, name;
        const int table = slot < used ? filter : (slot >= 4 ? 0 : -1);
        if (table == 0) {
            static const char* const names[8] = {"Fmn", "Fmx", "Smn", "Smx", "Imn", "Imx", "MPk", "eq"};
            if (code <= 16) {
                letter = Filter0Letter(weighting, code > 8);
                name = names[(code - 1) % 8];
            }
        } else if (table == 1) {
            letter = BandLetter(weighting);
            static const char* const names[3] = {"Fmx", "Smx", "eq"};
            if (code <= 3) name = names[code - 1];
        } else if (table == 2) {
            letter = BandLetter(weighting);
            if (code == 1) name = B(26) == 1 ? "Fmx" : "Smx";
            if (code == 2) name = "eq";
        } else if (table == 3) {
            letter = code == 3 ? "I" : "G";
            static const char* const names[4] = {"Smn", "Smx", "MPk", "eq"};
            if (code <= 4) name = names[code - 1];
        }
        if (table < 0) continue;
        const int x = canvas_.DrawLcdTextMaybeInverse(hi, x0 + 10, y0 + 8, N, letter);
        canvas_.DrawLcdTextMaybeInverse(hi, x, y0 + 8, N, name);
    }
}

void TDisplayDecoder::Screen12()
{
    Title(44, "PAMIĘĆ", "MEMORY");
    canvas_.DrawLcdText(5, 16, Bd, U2(S(8)));
    canvas_.DrawLcdText(25, 16, N, Tx("komórki wolne", "free cells"));
    canvas_.DrawLcdText(5, 28, Bd, U2(S(9)));
    canvas_.DrawLcdText(25, 28, N, Tx("komórki zajęte", "occupied cells"));
    const bool present = S(10) != 0;
    if (context_.language == 1) {
        const int x = canvas_.DrawLcdText(5, 40, N, "History ");
        canvas_.DrawLcdText(x, 40, Bd, present ? "PRESENT" : "EMPTY");
    } else {
        const int x = canvas_.DrawLcdText(5, 40, Bd, present ? "JEST" : "BRAK");
        canvas_.DrawLcdText(x, 40, N, present ? " historia" : " historii");
    }
    OkEnter();
}

void TDisplayDecoder::Screen13()
{
    Title(38, "HISTORIA", "HISTORY");
    if (context_.language == 1) {
        canvas_.DrawLcdText(22, 32, Bd, "MEMORY FULL!!!");
    } else {
        canvas_.DrawLcdText(25, 24, Bd, "BRAK MIEJSCA");
        canvas_.DrawLcdText(32, 36, Bd, QString::fromUtf8("W PAMIĘCI!!!"));
    }
    OkEnter();
}

void TDisplayDecoder::ScreenNoData(bool clearTitle)
{
    if (clearTitle) Title(47, "KASUJ", "CLEAR");
    else Title(44, "PAMIĘĆ", "MEMORY");
    canvas_.DrawLcdText(28, 24, Bd, Tx("BRAK DANYCH", "NO DATA"));
    canvas_.DrawLcdText(32, 36, Bd, Tx("W PAMIĘCI!!!", "IN MEMORY!!!"));
    OkEnter();
}

void TDisplayDecoder::Screen15()
{
    Title(47, "FILTR", "FILTER");
    canvas_.DrawLcdText(10, 24, N, Tx("Wybrany filtr", "Selected filter"));
    Key(102, 40, TLcdSymbol::KeyUp);
    Key(114, 40, TLcdSymbol::KeyDown);
    const char* pl[4] = {"brak", "oktawowy", "1/3 oktawowy", "infra G"};
    const char* en[4] = {"none", "1/1 octave", "1/3 octave", "infra G"};
    if (S(8) <= 3) canvas_.DrawLcdText(20, 40, Bd, Tx(pl[S(8)], en[S(8)]));
    if (B(5) == 0 && S(8) != B(23)) {
        canvas_.DrawLcdText(43, 56, N, Tx("zatwierdź", "accept"));
        Key(25, 56, TLcdSymbol::KeyEnter, true);
    }
}

void TDisplayDecoder::Screen16()
{
    Title(47, "KASUJ", "CLEAR");
    Key(115, 0, TLcdSymbol::ScrollMark, true);
    const int cur = S(7);
    Key(116, 16 + 12 * cur, cur == 0 ? TLcdSymbol::KeyEnter : TLcdSymbol::KeyRight);
    const char* pl[4] = {"OSTATNI POMIAR", "POMIAR W PAMIĘCI", "HISTORIĘ W PAMIĘCI", "CAŁĄ PAMIĘĆ"};
    const char* en[4] = {"LAST MEASURE", "STORED MEASURE", "STORED HISTORY", "ENTIRE MEMORY"};
    for (int i = 0; i < 4; ++i) canvas_.DrawLcdTextMaybeInverse(cur == i, 3, 16 + 12 * i, N, Tx(pl[i], en[i]));
}

void TDisplayDecoder::Screen17()
{
    Title(47, "KASUJ", "CLEAR");
    const bool en = context_.language == 1;
    canvas_.DrawLcdText(en ? 33 : 17, 16, N, Tx("Komórka nr", "Cell no."));
    canvas_.DrawLcdTextInverse(79, 16, Bd, U2(S(8) + 1));
    DateRecord(7, 28, 24, 40);
    canvas_.DrawLcdText(80, 28, N, Tx("TAK", "YES"));
    canvas_.DrawLcdText(en ? 86 : 80, 40, N, Tx("NIE", "NO"));
    canvas_.DrawLcdText(en ? 80 : 44, 52, N, Tx("WSZYSTKIE", "ALL"));
    Key(104, 16, TLcdSymbol::KeyUp, true);
    Key(116, 16, TLcdSymbol::KeyDown, true);
    Key(110, 28, TLcdSymbol::KeyEnter, true);
    Key(110, 40, TLcdSymbol::KeyLeft, true);
    Key(110, 52, TLcdSymbol::KeyRight, true);
}

void TDisplayDecoder::Screen18()
{
    Title(47, "KASUJ", "CLEAR");
    const bool en = context_.language == 1;
    canvas_.DrawLcdText(41, 16, N, Tx("HISTORIĘ", "HISTORY"));
    canvas_.DrawLcdText(en ? 74 : 50, 28, N, Tx("OSTATNIĄ", "LAST"));
    canvas_.DrawLcdText(en ? 86 : 80, 40, N, Tx("NIE", "NO"));
    canvas_.DrawLcdText(en ? 80 : 44, 52, N, Tx("WSZYSTKIE", "ALL"));
    Key(110, 28, TLcdSymbol::KeyEnter, true);
    Key(110, 40, TLcdSymbol::KeyLeft, true);
    Key(110, 52, TLcdSymbol::KeyRight, true);
}

void TDisplayDecoder::Screen21()
{
    Title(47, "KASUJ", "CLEAR");
    const bool en = context_.language == 1;
    canvas_.DrawLcdText(en ? 38 : 17, 16, Bd, Tx("WSZYSTKIE DANE", "ALL DATA"));
    canvas_.DrawLcdText(en ? 25 : 10, 28, Bd, Tx("ZOSTANĄ STRACONE", "WILL BE LOST!"));
    canvas_.DrawLcdText(3, 44, N, Tx("KONTYNUOWAC?", "CONTINUE?"));
    canvas_.DrawLcdText(80, 40, N, Tx("TAK", "YES"));
    canvas_.DrawLcdText(en ? 86 : 80, 52, N, Tx("NIE", "NO"));
    Key(110, 40, TLcdSymbol::KeyEnter, true);
    Key(110, 52, TLcdSymbol::KeyLeft, true);
}

void TDisplayDecoder::Screen27()
{
    Title(48, "BŁĄD", "ERROR");
    canvas_.DrawLcdText(47, 24, Bd, Tx("OPCJA", "OPTION"));
    canvas_.DrawLcdText(20, 36, Bd, Tx("NIEDOSTĘPNA!!!", "NOT AVAILABLE!!!"));
    OkEnter();
}

// --- measurement pages ---

void TDisplayDecoder::MeasurementPage(int page)
{
    switch (B(23)) {
    case 0: PageFilter0(); break;
    case 1:
        if (page == 4) PageOctave4();
        else PageSpectrum(page);
        break;
    case 2:
        if (page <= 2) PageSpectrum(page);
        else DrawStatusColumn(page);
        break;
    case 3:
        if (page <= 3) PageFilter3(page);
        else {
            DrawStatusColumn(page);
            DrawRunState();
        }
        break;
    default: break; // an unknown filter: a cleared display
    }
}

void TDisplayDecoder::LevelLine(int line, unsigned level, bool marked)
{
    const QString missing = "---.-";
    if (line == 1) {
        if (level == 0) canvas_.DrawLcdText(53, 0, Lg, missing);
        else {
            const QString t = FormatDisplayLevel(level) + (marked ? "&" : "");
            canvas_.DrawLcdText(108 - 11 * int(t.size()), 0, Lg, t);
        }
        return;
    }
    const int y = line == 2 ? 24 : 40;
    if (level == 0) canvas_.DrawLcdText(55, y, Bd, missing);
    else {
        const QString t = FormatDisplayLevel(level) + (marked ? "&" : "");
        canvas_.DrawLcdText(90 - 7 * int(t.size()), y, Bd, t);
    }
}

void TDisplayDecoder::BandValue(unsigned level, bool marked, int fixedX)
{
    if (level == 0) {
        canvas_.DrawLcdText(29, 56, Bd, "---.-");
        return;
    }
    const QString t = FormatDisplayLevel(level) + (marked ? "&" : "");
    canvas_.DrawLcdText(fixedX >= 0 ? fixedX : 64 - 7 * int(t.size()), 56, Bd, t);
}

void TDisplayDecoder::PageFilter0()
{
    const int range = B(24), weighting = B(25);
    if (S(9) != 0 && S(7) <= 2) canvas_.DrawLcdGlyph(1, 8 + 16 * S(7), LcdSymbol(TLcdSymbol::LineMarker));
    const int thresholds[4] = {0, 150, 350, 550};
    for (int line = 1; line <= 3; ++line) {
        const int code = S(9 + line);
        if (code == 0) continue;
        const int lx = line == 1 ? 13 : 5, ly = 16 * (line - 1), ty = ly + 8;
        canvas_.DrawLcdGlyph(lx, ly, LcdSymbol(TLcdSymbol::BigL));
        int x = canvas_.DrawLcdText(lx + 10, ty, N, Filter0Letter(weighting, code > 15));
        if (code <= 28) canvas_.DrawLcdText(x, ty, N, kParamNames[code]);
        canvas_.DrawLcdText(line == 1 ? 103 : 88, ty, N, "dB");
        // A code beyond the level block names no level of the frame: it shows as missing.
        const unsigned level = code <= 28 ? Level(code) : 0;
        const bool marked = range >= 1 && range <= 3 && !IsEquivalentCode(code) && level != 0 &&
                            level < unsigned(thresholds[range]);
        LevelLine(line, level, marked);
    }
    const char* lo[4] = {nullptr, "10", "30", "50"};
    const char* hi[4] = {nullptr, "95", "115", "135"};
    if (range >= 1 && range <= 3) {
        canvas_.DrawLcdText(3, 56, N, lo[range]);
        canvas_.DrawLcdText(110, 56, N, hi[range]);
    }
    if (range != 0) DrawLevelBar(87, range >= 1 && range <= 3 ? 100 + 200 * (range - 1) : 100, 19);
    DrawStatusColumn(1);
    DrawElapsed(80, 48);
    DrawRunState();
}

void TDisplayDecoder::PageFilter3(int page)
{
    const int range = B(24);
    const bool g = B(25) == 3;
    struct Line { const char* name; int level; };
    Line lines[3];
    if (page == 1) { lines[0] = {"eq", 4}; lines[1] = {"Smx", 2}; lines[2] = {"MPk", 6}; }
    else if (page == 2) { lines[0] = {"S", 1}; lines[1] = {"eq", 4}; lines[2] = {"Pk", 5}; }
    else { lines[0] = {"Smx", 2}; lines[1] = {"eq", 4}; lines[2] = {"Smn", 3}; }

    canvas_.DrawLcdGlyph(13, 0, LcdSymbol(TLcdSymbol::BigL));
    if (g) canvas_.DrawLcdText(23, 8, N, "G");
    canvas_.DrawLcdText(29, 8, N, lines[0].name);
    canvas_.DrawLcdText(103, 8, N, "dB");
    canvas_.DrawLcdGlyph(5, 16, LcdSymbol(TLcdSymbol::BigL));
    if (g) canvas_.DrawLcdText(15, 24, N, "G");
    canvas_.DrawLcdText(21, 24, N, lines[1].name);
    canvas_.DrawLcdText(88, 24, N, "dB");
    canvas_.DrawLcdGlyph(5, 32, LcdSymbol(TLcdSymbol::BigL));
    if (page <= 2) {
        const int x = canvas_.DrawLcdText(15, 40, N, "I");
        canvas_.DrawLcdText(x, 40, N, lines[2].name);
    } else {
        if (g) canvas_.DrawLcdText(15, 40, N, "G");
        canvas_.DrawLcdText(21, 40, N, "Smn");
    }
    canvas_.DrawLcdText(88, 40, N, "dB");

    for (int i = 0; i < 3; ++i) {
        const int n = lines[i].level;
        const unsigned level = Level(n);
        int threshold = 0;
        if (range == 2 || range == 3) {
            if (n <= 3) threshold = range == 2 ? 350 : 450;
            else if (n >= 5) threshold = 550;
        }
        LevelLine(i + 1, level, level != 0 && level < unsigned(threshold));
    }
    if (range == 2) { canvas_.DrawLcdText(3, 56, N, "30"); canvas_.DrawLcdText(110, 56, N, "125"); }
    if (range == 3) { canvas_.DrawLcdText(3, 56, N, "40"); canvas_.DrawLcdText(110, 56, N, "145"); }
    if (range == 2 || range == 3) DrawLevelBar(87, range == 2 ? 300 : 400, 19);
    DrawStatusColumn(page);
    DrawElapsed(80, 48);
    DrawRunState();
}

void TDisplayDecoder::PageSpectrum(int page)
{
    const bool octave = B(23) == 1;
    const int range = B(24), band = S(15);
    const int total = octave ? 9 : 29;
    canvas_.DrawLcdGlyph(0, 0, LcdSymbol(TLcdSymbol::ScaleRuler));
    canvas_.DrawLcdGlyph(79, 0, LcdSymbol(TLcdSymbol::ScaleRuler));
    canvas_.DrawLcdGlyph(83, 0, LcdScaleMark(true, range));
    canvas_.DrawLcdGlyph(83, 40, LcdScaleMark(false, range));
    canvas_.DrawLcdText(122, 0, N, BandLetter(B(25)));
    if (page == 1) canvas_.DrawLcdText(104, 8, N, octave || B(26) == 1 ? "FAST" : "SLOW");
    if (page == 2 && octave) canvas_.DrawLcdText(104, 8, N, "SLOW");
    const bool leq = (page == 2 && !octave) || page == 3;
    if (leq) canvas_.DrawLcdText(15, 56, N, "eq");
    canvas_.DrawLcdText(8, 56, Bd, "L");
    canvas_.DrawLcdText(61, 56, Bd, "dB");
    if (band >= total) {
        const TLcdSymbol sym = !octave ? TLcdSymbol::ThirdOctaveTotal
                                       : (context_.language == 1 ? TLcdSymbol::OctaveTotalEn
                                                                 : TLcdSymbol::OctaveTotalPl);
        canvas_.DrawLcdGlyph(102, 16, LcdSymbol(sym));
    } else {
        const BandLabel& l = octave ? kOctaveLabels[band] : kThirdLabels[band];
        canvas_.DrawLcdText(l.x, 16, N, Tx(l.pl, l.en));
    }
    // The selected band's value; a band beyond the total names no level of the frame.
    unsigned level = 0;
    if (band <= total) {
        if (octave) level = Level(3 * band + (page == 1 ? 3 : page == 2 ? 4 : 2));
        else level = Level(2 * band + (page == 1 ? 2 : 1));
    }
    const int thresholds[4] = {50, 250, 450, 650};
    const bool marked = !leq && range <= 3 && level != 0 && level < unsigned(thresholds[range]);
    int fixedX = -1;
    if (octave && page == 3) fixedX = level > 999 ? 29 : level > 99 ? 36 : 43;
    BandValue(level, marked, fixedX);
    DrawSpectrumBars(page);
    DrawStatusColumn(page);
    DrawElapsed(86, 56);
}

void TDisplayDecoder::PageOctave4()
{
    const int range = B(24);
    canvas_.DrawLcdGlyph(13, 0, LcdSymbol(TLcdSymbol::BigL));
    canvas_.DrawLcdText(23, 8, N, "ASmx");
    canvas_.DrawLcdText(103, 8, N, "dB");
    canvas_.DrawLcdGlyph(5, 16, LcdSymbol(TLcdSymbol::BigL));
    canvas_.DrawLcdText(15, 24, N, "Aeq");
    canvas_.DrawLcdText(88, 24, N, "dB");
    canvas_.DrawLcdGlyph(5, 32, LcdSymbol(TLcdSymbol::BigL));
    canvas_.DrawLcdText(15, 40, N, "CMPk");
    canvas_.DrawLcdText(88, 40, N, "dB");
    const int thresholds[4] = {50, 250, 450, 650};
    const auto marked = [&](unsigned level) {
        return range <= 3 && level != 0 && level < unsigned(thresholds[range]);
    };
    const unsigned smx = Level(32), eq = Level(34), mpk = Level(33);
    LevelLine(1, smx, marked(smx));
    LevelLine(2, eq, false);
    LevelLine(3, mpk, marked(mpk));
    const char* lo[4] = {"5", "25", "45", "65"};
    const char* hi[4] = {"75", "95", "115", "135"};
    if (range <= 3) {
        canvas_.DrawLcdText(9, 56, N, lo[range]);
        canvas_.DrawLcdText(110, 56, N, hi[range]);
    }
    if (B(25) == 1) DrawLevelBar(72, range <= 3 ? thresholds[range] : 50, 26);
    DrawStatusColumn(4);
    DrawElapsed(80, 48);
}

void TDisplayDecoder::DrawSpectrumBars(int page)
{
    const int range = B(24);
    if (range > 3) return;
    const bool octave = B(23) == 1;
    const int bottom = 50 + 200 * range;
    TLcdBitmap bmp(octave ? 74 : 72, 52);
    const int bands = octave ? 10 : 30;
    for (int b = 0; b < bands; ++b) {
        const bool isTotal = b == bands - 1;
        const int x = isTotal ? (octave ? 65 : 63) : (octave ? 7 * b : 2 * b);
        const int w = isTotal ? 9 : (octave ? 5 : 2);
        unsigned level;
        if (octave) level = Level(3 * b + (page == 1 ? 3 : page == 2 ? 4 : 2));
        else level = Level(2 * b + (page == 1 ? 2 : 1));
        const double l = std::max<double>(level, bottom);
        const int n = int(std::trunc((l - bottom) / 10.0 * 52.0 / 70.0)) + 1;
        bmp.Fill(x, std::max(0, 52 - n), x + w - 1, 51, true);
    }
    const int band = S(15);
    if (band < bands) {
        const bool isTotal = band == bands - 1;
        const int x = isTotal ? (octave ? 65 : 63) : (octave ? 7 * band : 2 * band);
        const int w = isTotal ? 9 : (octave ? 5 : 2);
        const int cx = x + w / 2;
        for (int y0 = 0; y0 <= 48; y0 += 6)
            for (int y = y0; y < y0 + 3; ++y) bmp.Set(cx, y, !bmp.Black(cx, y));
    }
    canvas_.DrawLcdBitmap(octave ? 4 : 5, 1, bmp);
}

void TDisplayDecoder::DrawLevelBar(int width, int bottom, int x)
{
    TLcdBitmap bmp(width, 7);
    for (int i = 0; i < width; ++i) {
        bmp.Set(i, 0, true);
        bmp.Set(i, 6, true);
    }
    for (int y = 0; y < 7; ++y) {
        bmp.Set(0, y, true);
        bmp.Set(width - 1, y, true);
    }
    for (int t = 10; t < width - 1; t += 10) {
        bmp.Set(t, 1, true);
        bmp.Set(t, 5, true);
    }
    const double cols = std::nearbyint((double(Level(1)) - bottom) / 10.0) + 1;
    if (cols > 0) bmp.Fill(0, 2, std::min(int(cols), width) - 1, 4, true);
    canvas_.DrawLcdBitmap(x, 57, bmp);
}

void TDisplayDecoder::DrawStatusColumn(int page)
{
    const int filter = B(23);
    if (filter > 3) return;
    const bool band = filter == 1 || filter == 2;
    int yHeater = 16, yBattery = 24, yRun = 32, yWarning = 40;
    if (band && page <= 3) {
        yHeater = 24; yBattery = 32; yRun = 40; yWarning = 48;
    } else if (band) {
        yRun = filter == 1 ? 32 : 40;
    }
    if (B(27) != 0)
        canvas_.DrawLcdGlyph(110, yHeater,
                             LcdSymbol(context_.language == 1 ? TLcdSymbol::HeaterEn : TLcdSymbol::HeaterPl));
    const int battery = B(37);
    if (battery <= 4)
        canvas_.DrawLcdGlyph(110, yBattery, LcdSymbol(TLcdSymbol(int(TLcdSymbol::Battery0) + battery)));
    canvas_.DrawLcdGlyph(110, yRun, LcdSymbol(B(5) ? TLcdSymbol::Run : TLcdSymbol::Pause));
    const int warn = B(36);
    if (warn & 1) canvas_.DrawLcdGlyph(110, yWarning, LcdSymbol(TLcdSymbol::DoubleWarning));
    else if (warn & 2) canvas_.DrawLcdGlyph(110, yWarning, LcdSymbol(TLcdSymbol::SingleWarning));
}

void TDisplayDecoder::DrawRunState()
{
    if (B(5)) canvas_.DrawLcdText(14, 48, N, Tx("POMIAR", "RUN"));
    else canvas_.DrawLcdTextInverse(14, 48, N, Tx("PAUZA", "PAUSE"));
}

void TDisplayDecoder::DrawElapsed(int x, int y)
{
    canvas_.DrawLcdText(x, y, N, U2(B(35)) + ":" + U2(B(34)) + ":" + U2(B(33)));
}

} // namespace zelmeter
