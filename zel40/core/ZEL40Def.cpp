/*
 * Keeps the fixed tables of the ZEL-40 and turns its numeric codes into texts, sizes and offsets;
 * it also resets the meter record. The lookups share no changing state. Each tests its code before
 * it touches a table and answers an unknown one with a neutral value such as an empty text, "?" or
 * 0. Mode, item and function numbers index their tables directly, so the entries must keep their
 * order. Device codes have a gap and are searched for instead.
 */
#include "ZEL40Def.h"

#include <vector>

namespace zel40 {

// Narrower than the tables below: modes 4 and 5 have a name and settings items but give false
// here, as does kModeNone.
bool ModeOffered(int mode) { return mode >= 0 && mode <= 3; }

QString ModeName(int mode, int lang)
{
    static const TextPair names[kModeCount] = {
        {"Miernik", "SLM"},
        {"Analizator 1/1-okt", "Analyzer 1/1-oct"},
        {"Analizator 1/3-okt", "Analyzer 1/3-oct"},
        {"Filtr infra G", "Infra G filter"},
        {"FFT", "FFT"},
        {"Czas pogłosu", "Reverb. time"},
    };
    // The test also catches kModeNone (-1), which a freshly reset record holds.
    return mode >= 0 && mode < kModeCount ? names[mode].Pick(lang) : QString();
}

namespace {
// Bytes per item, indexed by item number. They add up to 25 and must keep matching
// kSettingsAreaSize; changing one size moves every later item.
constexpr int kItemSize[kSettingsItemCount] = {1, 4, 1, 4, 2, 4, 1, 1, 1, 1, 1, 4};
} // namespace

int SettingsItemSize(int item) { return item >= 0 && item < kSettingsItemCount ? kItemSize[item] : 0; }

// Adds up the sizes of the items before this one: item 3 starts at 1 + 4 + 1 = 6, and item 11 at
// 21, filling bytes 21 to 24. A number out of range gives 0, which is also the true offset of item
// 0; only SettingsItemSize tells the two apart.
int SettingsItemOffset(int item)
{
    if (item < 0 || item >= kSettingsItemCount)
        return 0;
    int at = 0;
    for (int i = 0; i < item; ++i)
        at += kItemSize[i];
    return at;
}

// The reference points to a static list, so it stays valid after the call. Items 0 to 2 belong to
// all six modes. Skipped items still take up their place in the area: mode 3 uses bytes 0 to 9,
// then 21 to 24 for item 11.
const std::vector<int>& ModeSettingsItems(int mode)
{
    static const std::vector<int> items[kModeCount] = {
        {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 6}, {0, 1, 2, 3, 7}, {0, 1, 2, 3, 11}, {0, 1, 2, 8, 9}, {0, 1, 2, 10},
    };
    static const std::vector<int> none;
    return mode >= 0 && mode < kModeCount ? items[mode] : none;
}

// Builds a default record aside and moves it over the old one. Fields not named here fall back to
// their initializers in TMeterData, so pending requests are dropped and the known flags go false,
// and a field added later is reset as well.
void ResetMeterRecord(TMeterData& data, bool keepIdentTexts)
{
    TMeterData fresh;
    // The texts have to be taken over before the move below, which overwrites them in data.
    if (keepIdentTexts) {
        fresh.TypeText = data.TypeText;
        fresh.ModelName = data.ModelName;
        fresh.MakerLines = data.MakerLines;
        fresh.FirmwareVersion = data.FirmwareVersion;
    }
    fresh.Mode = kModeNone;
    fresh.HistSetup.Kind = -1;
    // Settings and history setup have just lost their known flags, so both are marked to be read
    // again.
    fresh.SettingsReadPending = true;
    fresh.HistSetupReadPending = true;
    data = std::move(fresh);
}

namespace maintext {
// The extern declarations in the header give these constants external linkage; without them a
// namespace-scope const would be private to this file.
const TextPair SearchEntry{"szukaj...", "search..."};
const TextPair CloseRefused{"Trwa pobieranie danych pamięci miernika.\r\nZamknięcie programu nie jest możliwe.",
                            "Data reading from meter in progress.\r\nClosing of application is impossible."};
// Both languages must keep the single %s.
const TextPair ModeChangeQuestion{"Czy zmienić tryb pracy na\r\n%s?\r\n\r\nWyniki zostaną skasowane!",
                                  "Change the operating mode to\r\n%s?\r\n\r\nThe results will be cleared!"};
const TextPair OverwriteQuestion{"Plik\r\n%s\r\njuż istnieje.\r\nCzy chcesz go zamienić?",
                                 "File\r\n%s\r\nalready exists.\r\nOverwrite?"};
const TextPair HistNameNotSet{"Nie ustawiono nazwy pliku, ponieważ plik już istnieje lub włączony autostart.",
                              "File name not set because file already exists or autostart is turned on."};
const TextPair UnknownStorage{"Nieznane urządzenie", "Unknown device"};
} // namespace maintext

namespace deftext {
const TextPair Measurement{"POMIAR", "MEAS"};
const TextPair MeasDuration{"Czas pomiaru", "Meas duration"};
const TextPair Date{"Data", "Date"};
const TextPair DateTime{"Data/czas", "Date/time"};
const TextPair Battery{"Stan baterii", "Battery"};
const TextPair History{"Historia", "History"};
const TextPair HistRecording{"Trwa rejestracja", "In progress"};
const TextPair HistOff{"Wyłączona", "OFF"};
const TextPair HistOn{"Włączona", "ON"};
const TextPair StopFirst{"Musisz najpierw zatrzymać pomiar", "First stop the measure"};
const TextPair FunctionsHeading{"Funkcje dodatkowe", "Additional functions"};
const TextPair ModeNotPermitted{
    "Brak uprawnień do tego trybu pracy.\r\nSkontaktuj się z producentem w celu rozszerzenia funkcji miernika.",
    "No permissions to this mode.\r\nContact the manufacturer to extend functions of the meter."};
const TextPair MeasNotReady{"Trwa oczekiwanie na gotowość przyrządu do pracy.\r\nNie można uruchomić pomiaru.\r\n"
                            "Odczekaj chwilę i spróbuj ponownie.",
                            "Waiting for instrument readiness to operation.\r\nThe measurement cannot be started.\r\n"
                            "Wait a moment and try again."};
const TextPair CalNotReady{"Trwa oczekiwanie na gotowość przyrządu do pracy.\r\nNie można uruchomić procedury "
                           "kalibracji.\r\nOdczekaj chwilę i spróbuj ponownie.",
                           "Waiting for instrument readiness to operation.\r\nThe calibration procedure cannot be "
                           "started.\r\nWait a moment and try again."};
const TextPair No{"NIE", "NO"};
const TextPair Yes{"TAK", "YES"};
const TextPair Error{"Błąd", "Error"};
const TextPair Maker{"Producent", "Manufacturer"};
const TextPair Distributor{"Dystrybutor", "Distributor"};
const TextPair SerialNumber{"Numer seryjny", "Serial number"};
const TextPair ProductionYear{"Rok produkcji", "Production year"};
const TextPair FirmwareVersion{"Wersja oprogramowania", "Firmware version"};
const TextPair Calibration{"Kalibracja", "Calibration"};
const TextPair CalibratorLevel{"Poziom kalibratora", "Calibrator level"};
const TextPair FreeFieldCorrection{"Poprawka pola swobodnego", "Free field correction"};
const TextPair CalibrationFactor{"Współczynnik kalibracji", "Calibration factor"};
const TextPair FrequencyWeighting{"Korekcja częstotliwościowa", "Frequency weighting"};
const TextPair None{"brak", "none"};
} // namespace deftext

QString FunctionName(int bit, int lang)
{
    static const TextPair names[7] = {
        {"Zapis historii pomiaru", "Datalogger"},
        {"Zapis zdarzeń dźwiękowych", "Sound events recorde"},
        {"Analizator 1/1-oktawowy", "1/1-octave analyser"},
        {"Analizator 1/3-oktawowy", "1/3-octave analyser"},
        {"Filtr Infra G", "Infra G filter"},
        {"Analizator FFT", "FFT analyser"},
        {"Miernik czasu pogłosu", "Reverberation time meter"},
    };
    return bit >= 0 && bit < 7 ? names[bit].Pick(lang) : QString();
}

QString MeterLanguageName(int index)
{
    if (index == 0)
        return QStringLiteral("POLSKI");
    if (index == 1)
        return QStringLiteral("ANGIELSKI");
    return {};
}

namespace {
// The count has to match the table's length, since the pointer does not carry it. Negative codes
// give "?" too.
QString Letter(const char* const* table, int count, int code)
{
    return code >= 0 && code < count ? QString::fromLatin1(table[code]) : QStringLiteral("?");
}
const char* const kWeighting[3] = {"A", "C", "Z"};
const char* const kCalWeighting[3] = {"A", "C", "Z"};
const char* const kTimeWeighting[3] = {"F", "S", "I"};
} // namespace

QString WeightingLetter(int code) { return Letter(kWeighting, 3, code); }
QString CalWeightingLetter(int code) { return Letter(kCalWeighting, 3, code); }
QString TimeWeightingLetter(int code) { return Letter(kTimeWeighting, 3, code); }

const char* const kLevelKindSuffix[3] = {" (SPL)", "mn", "mx"};
const char* const kParamSuffix[6] = {"Pk", "MPk", "eq", "eq1s", "E", "EX,T"};
const char* const kInfraGName[9] = {"GS (SPL)", "Geq1s", "IPk", "GSmn", "GSmx", "Geq", "IMPk", "GE", "GEX,T"};

QString RangeText(int index)
{
    if (index == 0)
        return QStringLiteral("100");
    if (index == 1)
        return QStringLiteral("140");
    return {};
}

// Same two ranges as RangeText, times 100: index 1 reads "140" there and gives 14000 here.
int RangeUpperLimit(int index) { return index == 0 ? 10000 : index == 1 ? 14000 : 0; }

// This order and kReportOrder hold each number from 0 to 8 once, so walking them skips and repeats
// nothing; kReportInfraOrder picks 2 to 5 only.
const std::array<int, 9> kInfraGOrder{0, 3, 4, 1, 5, 2, 6, 7, 8};
const std::array<int, 9> kReportOrder{0, 3, 4, 2, 6, 1, 5, 7, 8};
const std::array<int, 4> kReportInfraOrder{3, 4, 2, 5};
const std::array<int, 10> kReportPartSizes{27, 23, 26, 17, 17, 16, 33, 21, 21, 20};
const std::array<int, 4> kReportValueSizes{64, 68, 188, 20};

// Descriptions and patterns alternate. Both languages list the filters in the same order, so a
// filter's position means the same in either.
const TextPair FilterMeterFiles{"Pliki tekstowe (*.txt)|*.txt|Pliki ZEL-40 (*.ZLM; *.ZLH)|*.ZLM; *.ZLH",
                                "Text files (*.txt)|*.txt|ZEL-40 files (*.ZLM; *.ZLH)|*.ZLM; *.ZLH"};
const TextPair FilterTextFiles{"Pliki tekstowe (*.txt)|*.txt", "Text files (*.txt)|*.txt"};
const TextPair FilterAllFiles{"Wszystkie pliki (*.*)|*.*", "All files (*.*)|*.*"};

namespace {
// The code is stored beside the name because 9 is missing: from 10 on, a code is one above its
// array index.
struct DeviceEntry {
    int code;
    const char* name;
};
// Codes 0 to 8 and 10 to 26; ZEL40 names only the ZEL-40 itself.
constexpr DeviceEntry kDevices[26] = {
    {0, ""},         {1, "TAV-01"},    {2, "ZEL-20"},  {3, "TAV-03"},  {4, "VR-300"},  {5, "ZEL-40_old"},
    {6, "TAV-06"},   {7, "RTM-6x"},    {8, "RTM-61S"}, {10, "TAV-10"}, {11, "TAV-11"}, {12, "TAV-12"},
    {13, "TAV-13"},  {14, "TAV-14"},   {15, "TAV-15"}, {16, "TAV-16"}, {17, "TAV-17"}, {18, "TAV-18"},
    {19, "TAV-19"},  {20, "TAV-20"},   {21, "TAV-21"}, {22, "TAV-22"}, {23, "TAV-23"}, {24, "TAV-24"},
    {25, "TAV-25"},  {26, "ZEL-40"},
};
} // namespace

QString DeviceNameOfCodeEx(int code, bool* known)
{
    if (code < 0)
        code = 0;
    for (const DeviceEntry& d : kDevices) {
        if (d.code == code) {
            // Code 0 is in the table but counts as not known, and so does a negative code, which
            // was turned into 0 above.
            if (known)
                *known = code != 0;
            return QString::fromLatin1(d.name);
        }
    }
    // Reached for codes such as 9 or 27, which have no entry.
    if (known)
        *known = false;
    return QString::fromLatin1(kDevices[0].name);
}

QString DeviceNameOfCode(int code) { return DeviceNameOfCodeEx(code, nullptr); }

} // namespace zel40
