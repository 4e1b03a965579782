// The skip and use rules on a history's records, their report, the marker information, and
// the rule command in the main window.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "ZiruvavChartValues.h"
#include "ZiruvavFixture.h"
#include "ZiruvavSampleRules.h"
#include "ZiruvavValToCut.h"

using namespace ziruvav;

namespace {

// A processed history of one parameter (code 1) whose record r holds 50.0 dB + r/10.
std::unique_ptr<TData> History(int count, int interval = 1)
{
    auto unit = fixture::Processed(fixture::Hist(0, {1}, count, interval), 1);
    unit->SetShowSkipped(255);
    return unit;
}

// Counted from each record's own state, so that the tests can set it against the Skipped number a
// rule reports.
int SkippedCount(const TData& unit)
{
    int n = 0;
    for (int i = 0; i < unit.RecordCount(); ++i)
        n += unit.IsRecordUsed(i) ? 0 : 1;
    return n;
}

} // namespace

TEST(SampleRules, SkipReportTexts)
{
    // Polish has two plural forms: 2, 22 and 122 take "próbki", while 5, 12 and 112 take "próbek".
    // The last digit alone does not decide, as 12 and 112 end in 2 and still go with 5; hence the
    // pairs 12 with 22 and 112 with 122. Zero has a sentence of its own.
    const struct {
        int n;
        const char* pl;
    } cases[] = {{1, "Pominięto 1 próbkę."},    {2, "Pominięto 2 próbki."},    {5, "Pominięto 5 próbek."},
                 {12, "Pominięto 12 próbek."},  {22, "Pominięto 22 próbki."},  {112, "Pominięto 112 próbek."},
                 {122, "Pominięto 122 próbki."}, {0, "Nie znaleziono próbek do pominięcia."}};
    for (const auto& c : cases)
        EXPECT_EQ(SkipReportText(c.n, 0), QString::fromUtf8(c.pl)) << c.n;
    // The second argument picks the language, 0 for Polish and 1 for English, where one plural
    // form is enough.
    EXPECT_EQ(SkipReportText(1, 1), "Skipped 1 sample.");
    EXPECT_EQ(SkipReportText(3, 1), "Skipped 3 samples.");
    EXPECT_EQ(SkipReportText(0, 1), "Nothing to skip.");
}

TEST(SampleRules, MarkerRulesAndOneRecordAlwaysStaysUsed)
{
    auto unit = History(30);
    // Both marked records belong to the range: 10 to 20 makes 20 - 10 + 1 = 11 skipped records,
    // and 21 is the first one after it that stays used.
    unit->SetCursorA(10);
    unit->SetCursorB(20);
    TSampleRuleResult r = ApplySampleRule(*unit, TSampleRule::CutBetween, 0);
    EXPECT_TRUE(r.RecordsChanged);
    EXPECT_EQ(r.Skipped, 11);
    EXPECT_FALSE(unit->IsRecordUsed(10));
    EXPECT_FALSE(unit->IsRecordUsed(20));
    EXPECT_TRUE(unit->IsRecordUsed(21));
    // The rest goes too, but for the one record that must stay used.
    r = ApplySampleRule(*unit, TSampleRule::CutOutside, 0);
    // Skipped counts what this call changed, not the total: 30 - 11 = 19 records were still used,
    // one of them has to stay, so 18 go and 11 + 18 = 29 are skipped in the unit.
    EXPECT_EQ(r.Skipped, 18);
    EXPECT_EQ(SkippedCount(*unit), 29);
    // Markers out of order or unset: nothing.
    unit->SetCursorA(20);
    unit->SetCursorB(10);
    EXPECT_FALSE(ApplySampleRule(*unit, TSampleRule::UseBetween, 0).RecordsChanged);
    // -1 stands for a marker that is not set. B still is at 10, so one missing marker is enough to
    // stop a marker rule.
    unit->SetCursorA(-1);
    EXPECT_FALSE(ApplySampleRule(*unit, TSampleRule::UseOutside, 0).RecordsChanged);
    // UseAll does not look at the markers: A is still unset here, and all 29 skipped records come
    // back.
    r = ApplySampleRule(*unit, TSampleRule::UseAll, 0);
    EXPECT_TRUE(r.RecordsChanged);
    EXPECT_EQ(SkippedCount(*unit), 0);
    // A history of one record is left alone.
    auto single = History(1);
    // The only record holds 50.0 dB and so is below 60. The threshold would take it, which leaves
    // the rule of the last used record as the reason that nothing changes.
    EXPECT_FALSE(ApplySampleRule(*single, TSampleRule::Below, 60).RecordsChanged);
}

TEST(SampleRules, ValueRulesCompareToTenthsOfADecibel)
{
    const struct {
        TSampleRule rule;
        double threshold;
        int skipped;
    } cases[] = {
        {TSampleRule::Below, 50.5, 5},    // 50.0 .. 50.4; 50.5 itself stays
        {TSampleRule::Above, 52.5, 4},    // 52.6 .. 52.9
        {TSampleRule::Below, 40.0, 0},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh history, or the records skipped by the case before would be
        // missing from its count. The 30 records run from 50.0 to 52.9 dB in steps of 0.1, and a
        // value equal to the threshold is kept by both rules.
        auto unit = History(30);
        const TSampleRuleResult r = ApplySampleRule(*unit, c.rule, c.threshold);
        EXPECT_EQ(r.Skipped, c.skipped) << c.threshold;
        EXPECT_EQ(SkippedCount(*unit), c.skipped) << c.threshold;
        // Applied again, there is nothing left to skip.
        EXPECT_EQ(ApplySampleRule(*unit, c.rule, c.threshold).Skipped, 0);
    }
    // An unset value counts as under the range.
    QByteArray block = fixture::Hist(0, {1}, 4);
    // The records follow the header at 3 bytes each, with the 16-bit value one byte into the
    // record, so 1 * 3 + 1 reaches the value of record 1. -32768 is the unset value. It has to be
    // put into the raw block before the unit is built from it.
    PutI16(reinterpret_cast<uint8_t*>(block.data()) + hist::HeaderSize + 1 * 3 + 1, -32768);
    auto unit = fixture::Processed(block, 1);
    // The other three of the four records hold ordinary values and are not counted as under the
    // range, so exactly one goes.
    EXPECT_EQ(ApplySampleRule(*unit, TSampleRule::Under, 0).Skipped, 1);
    EXPECT_FALSE(unit->IsRecordUsed(1));
}

TEST(SampleRules, MarkerInformationCountsTheUsedSamples)
{
    auto unit = History(20, 1);
    // Markers at 0 and 9 enclose ten records, both ends included. With 3 and 4 switched off, eight
    // used ones remain, and the lines checked below give both numbers.
    unit->SetCursorA(0);
    unit->SetCursorB(9);
    unit->SetRecordUsed(3, false);
    unit->SetRecordUsed(4, false);
    // The function passed in measures a text for lining up the labels. Here every character is one
    // unit wide, so labels that line up have their tab at the same character index.
    const QStringList lines = MarkerInfoLines(*unit, 1, [](const QString& t) { return int(t.size()); });
    ASSERT_EQ(lines.size(), 12);
    EXPECT_TRUE(lines[0].startsWith("Left marker"));
    // Positions are shown counted from one: marker A at record 0 reads 1/20, and marker B at
    // record 9 reads 10/20.
    EXPECT_TRUE(lines[2].endsWith("\t1/20")) << lines[2].toStdString();
    EXPECT_TRUE(lines[5].endsWith("\t10/20"));
    // At an interval of 1 the ten records last 10 seconds and the eight used ones 8 seconds. The
    // dots of the pattern match any character, so the separator between hours, minutes and seconds
    // is left open.
    EXPECT_TRUE(QRegularExpression("\t00.00.10$").match(lines[7]).hasMatch()) << lines[7].toStdString();
    EXPECT_TRUE(QRegularExpression("\t00.00.08$").match(lines[8]).hasMatch()) << lines[8].toStdString();
    EXPECT_TRUE(lines[10].endsWith("\t10"));
    EXPECT_TRUE(lines[11].endsWith("\t8"));
    // The labels line up.
    EXPECT_EQ(lines[1].indexOf('\t'), lines[11].indexOf('\t'));
    // With both markers on the same record there is no range to describe, and the list is empty
    // rather than filled with zeros.
    unit->SetCursorB(0);
    EXPECT_TRUE(MarkerInfoLines(*unit, 1, [](const QString& t) { return int(t.size()); }).isEmpty());
}

// ---- The commands in the main window ----------------------------------------------------------

TEST(SampleRuleCommands, TheValueRuleAsksItsThresholdReportsAndMindsTheLock)
{
    using namespace zeltest;
    // Set before the window starts, because the report is compared with its English text further
    // down.
    StoreLanguage(1);
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    TTreeNode* input = AddData(*w, object, 0, fixture::Hist(0, {1}, 30), 1, "H 1");
    TTreeNode* processed = AddData(*w, object, 1, fixture::Hist(0, {1}, 30), 1, "H 2");
    TData* unit = w->NodeData(processed);

    // INPUT DATA is not edited.
    w->SelectNode(input);
    // No modal window at all may open here, neither the threshold dialog nor a message.
    EXPECT_FALSE(ShowsModal([&] { w->MenuSampleCutShowClick("MenuSampleCutOver"); }));

    // 50.45 dB is taken as 50.4 (halves to even): 50.0 .. 50.3 go.
    w->SelectNode(processed);
    QStringList report;
    // The steps are queued before the command is given: it does not return until its dialogs are
    // closed, so nothing after the call could operate them. The first step answers the threshold
    // dialog, the next two read and close the report.
    DialogDriver drv;
    drv.Do([](QWidget* d) {
           auto* dialog = qobject_cast<TFormValToCut*>(d);
           // A failed ASSERT leaves only this lambda, not the test.
           ASSERT_TRUE(dialog);
           // The separator comes from DecimalSeparator() so that the text reads as 50.45 whatever
           // the locale writes between the digits.
           dialog->EditdB->setText(QString("50") + DecimalSeparator() + "45");
           dialog->BtnOK->click();
       })
        .Inspect([&](QWidget* d) { report = DialogDriver::Texts(d); })
        .Click("OK");
    w->MenuSampleCutShowClick("MenuSampleCutUnderVal");
    ASSERT_TRUE(drv.Finished());
    EXPECT_TRUE(report.join(' ').contains("Skipped 4 samples.")) << report.join('|').toStdString();
    EXPECT_EQ(SkippedCount(*unit), 4);
    EXPECT_TRUE(w->IsObjectModified(object));

    // Locked: the lock warning, no threshold asked.
    unit->SetLocked(255);
    QStringList warning;
    DialogDriver locked;
    locked.Inspect([&](QWidget* d) { warning = DialogDriver::Texts(d); }).Click("OK");
    // This rule would bring back the four skipped records if it ran, so the count of 4 at the end
    // shows that the lock stopped it before any change.
    w->MenuSampleCutShowClick("MenuSampleUseAll");
    EXPECT_TRUE(locked.Finished());
    EXPECT_FALSE(warning.isEmpty());
    EXPECT_FALSE(qobject_cast<TFormValToCut*>(QApplication::activeModalWidget()));
    EXPECT_EQ(SkippedCount(*unit), 4);
}
