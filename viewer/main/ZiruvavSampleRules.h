#pragma once
// The rules that skip or use samples (records) of a history, the report after a skip rule,
// the texts of the marker information and the test of the table's go-to commands. No
// widgets here; the main window's commands call them.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "ZiruvavTime.h"

namespace ziruvav {

class TData;

enum class TSampleRule {
    None,
    Under,       // "Pomijaj próbki jeśli UNDER"
    Over,        // "... jeśli OVER"
    Below,       // "... poniżej wartości..."
    Above,       // "... powyżej wartości..."
    CutBetween,  // skip between the markers
    CutOutside,  // skip outside the markers
    UseBetween,
    UseOutside,
    UseAll,      // every sample used (and every band)
    UseAllBands,
};

// The rule of a menu item by its component name (MenuSampleCutUnder, ...); None for
// another name.
TSampleRule SampleRuleOfItem(const QString& itemName);
// Whether the rule reports what it skipped.
bool IsSkipRule(TSampleRule rule);
bool IsMarkerRule(TSampleRule rule);

// The level (dB) of a spectrum parameter of a record: the energetic sum of its set band
// values whatever the bands' use; -32768 when no value is set.
double SpectrumParameterLevel(const uint8_t* record, int parameter, int bands);

struct TSampleRuleResult {
    bool RecordsChanged = false;
    bool BandsChanged = false;
    int Skipped = 0;     // the count the report gives
};
// Applies the rule to the unit (a PROCESSED DATA unit, unlocked: the caller checks).
// threshold: dB of the value rules, already rounded to tenths. A marker rule needs both
// markers set inside the history and left below right; every other rule a history of two
// records at least. The last used record always stays used.
TSampleRuleResult ApplySampleRule(TData& unit, TSampleRule rule, double threshold);

// "Pominięto 5 próbek." / "Skipped 5 samples." / "Nothing to skip." ...
QString SkipReportText(int skipped, int lang);

// A marker's time: hours, minutes and seconds (with tenths below a 1-s interval), then
// the date, each with the locale's separators.
QString MarkerTimeText(TDateTime t, uint32_t intervalMs);
// The twelve lines of the marker information of the unit's markers (both set, left
// below right), each label padded with blanks to the widest one's width, then a tab and
// the value; empty when the markers are not usable. width measures a text.
QStringList MarkerInfoLines(TData& unit, int lang, const std::function<int(const QString&)>& width);

enum class TGoToKind { Under, Over, Used, Skipped };
// Whether a record of the table (a record of the unit's ViewBlock) has the status;
// *row (for Under) receives the index of the first parameter under its range.
bool GoToTest(TData& unit, const uint8_t* record, TGoToKind kind, int* row);
// The sample of the table (shown index) that the search finds from `from` (the current
// one) onwards, or backwards; -1 for none.
int32_t FindGoToSample(TData& unit, int32_t from, bool backwards, TGoToKind kind, int* row);

} // namespace ziruvav
