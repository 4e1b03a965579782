/*
 * Follows a TData unit from its creation out of a raw block to its identity and its change events.
 * The creators take a meter text or key, a kind and the block, and return null if the block is
 * refused, with a warning box unless that is silenced. Start times, durations and exposure times
 * come from fields in the block, so the tests patch single bytes before creating the unit. Live
 * units can be found by id, and the setters tested here call the change handler only when a value
 * really changes.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <set>

#include "DataFixtures.h"
#include "ZiruvavDefs.h"
#include "ZiruvavVersions.h"

using namespace ziruvav;
using fixture::Hist;
using fixture::Meas;

TEST(DataUnit, OctaveMeasurementGetsItsNameBandsAndLimits)
{
    // The start time format is shared by the whole program, so it is fixed before the first name
    // is checked and switched before the second unit is made.
    SetStartTimeSeparators(QLatin1Char('.'), QLatin1Char(':'));
    auto d = fixture::Input(Meas(1), KindMeasurement);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->InternalName(), QStringLiteral("03.02.2024 10:05:07 O"));
    EXPECT_EQ(d->BandCount(), 9);
    EXPECT_EQ(d->BandUse(), std::vector<uint8_t>(9, 255));
    EXPECT_EQ(d->BandLimits(), TLimitArray(10, -32768));
    EXPECT_EQ(d->Category(), TData::CategoryInput);
    EXPECT_EQ(d->FormatVersion(), QStringLiteral("2.63"));
    EXPECT_EQ(d->RecordCount(), 1);
    EXPECT_EQ(d->IntervalMs(), 100u);
    SetStartTimeFormats(QStringLiteral("%.2u-%.2u-%.4u  %.2u:%.2u:%.2u"),
                        QStringLiteral("%.2u-%.2u-%.4u %.2u:%.2u:%.2u"), TimeSpanFormat());
    auto e = fixture::Input(Meas(3), KindMeasurement);
    EXPECT_EQ(e->InternalName(), QStringLiteral("03-02-2024 10:05:07 G"));
    EXPECT_EQ(e->BandCount(), 0);
    EXPECT_TRUE(e->BandUse().empty());
}

TEST(DataUnit, ExposureTimeAndDurationFromTheBlock)
{
    QByteArray m5 = Meas(5);
    PutU32(reinterpret_cast<uint8_t*>(m5.data()) + meas::Exposure32, 3600);
    // 90061 = 86400 + 3600 + 60 + 1. MeasurementDuration gives only the time within a day, so the
    // full day does not appear in h.
    PutU32(reinterpret_cast<uint8_t*>(m5.data()) + meas::Duration32, 90061);   // 1 d 1 h 1 min 1 s
    auto d5 = fixture::Input(m5, 0);
    // Exposure time is a fraction of a day: 3600 of 86400 seconds.
    EXPECT_DOUBLE_EQ(d5->ExposureTime(), 1.0 / 24.0);
    int h = -1, m = -1, s = -1;
    ASSERT_TRUE(d5->MeasurementDuration(&h, &m, &s));
    EXPECT_EQ(h, 1);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(s, 1);

    EXPECT_DOUBLE_EQ(fixture::Input(Meas(3), 0)->ExposureTime(), 8.0 / 24.0);

    // Type 8 reads its duration and exposure time where the ZEL-40 import writes them.
    QByteArray m8 = Meas(8);
    PutU32(reinterpret_cast<uint8_t*>(m8.data()) + meas::Duration32, 125);
    PutU32(reinterpret_cast<uint8_t*>(m8.data()) + meas::Exposure32, 7200);
    auto d8 = fixture::Input(m8, 0);
    EXPECT_DOUBLE_EQ(d8->ExposureTime(), 2.0 / 24.0);
    ASSERT_TRUE(d8->MeasurementDuration(&h, &m, &s));
    EXPECT_EQ(h * 3600 + m * 60 + s, 125);

    QByteArray m0 = Meas(0);
    m0[meas::ExposureMinutes] = 30;
    m0[meas::ExposureHours] = 25;   // carries into a day
    m0[meas::DurationSeconds] = 5;
    // 25 h 30 min are 1530 minutes, or 1.0625 days; hours above 23 are not cut off.
    EXPECT_DOUBLE_EQ(fixture::Input(m0, 0)->ExposureTime(), (25 * 60 + 30) / 1440.0);

    QByteArray m4 = Meas(4);
    m4[meas::DoseInterval] = 60;
    auto d4 = fixture::Input(m4, 0);
    // Type 4 has no duration; its DoseInterval, in seconds, gives the interval instead, 60 s =
    // 60000 ms.
    EXPECT_FALSE(d4->MeasurementDuration(&h, &m, &s));
    EXPECT_EQ(d4->IntervalMs(), 60000u);
    EXPECT_FALSE(fixture::Input(Hist(0, {1}, 1), 1)->MeasurementDuration(&h, &m, &s));
}

TEST(DataUnit, TimesOfHistoriesAndTimeOnlyStarts)
{
    auto h = fixture::Input(Hist(0, {8}, 10, 0), 1);
    EXPECT_EQ(h->IntervalMs(), 100u);
    auto g = fixture::Input(Hist(0, {8}, 10, 1), 1);
    EXPECT_EQ(ToQDateTime(g->StartTime()), QDateTime(QDate(2024, 2, 3), QTime(12, 0, 0)));
    // EndTime is the start of the last record, 12:00:00 plus 9 intervals of 1 s, not the moment
    // the tenth record ends.
    EXPECT_EQ(ToQDateTime(g->EndTime()), QDateTime(QDate(2024, 2, 3), QTime(12, 0, 9)));
    EXPECT_EQ(g->StartStamp(), QStringLiteral("240203120000"));
    EXPECT_FALSE(g->HasNoStartDate());

    QByteArray m = Meas(0);
    // Day 0 means that there is no start date; the time of day remains valid and the display
    // format drops the date.
    m[meas::Day] = 0;
    auto t = fixture::Input(m, 0);
    EXPECT_TRUE(t->HasNoStartDate());
    EXPECT_EQ(ToQDateTime(t->StartTime()).time(), QTime(10, 5, 7));
    QLocale::setDefault(QLocale(QLocale::Polish));
    EXPECT_EQ(t->DateTimeFormat(), QStringLiteral("hh:mm:ss"));
    EXPECT_EQ(g->DateTimeFormat(), QStringLiteral("hh:mm:ss dd.MM.yyyy"));
    QLocale::setDefault(QLocale::c());
}

TEST(DataUnit, IdentityCarriesTheKeyCrcAndStaysUniqueAmongLiveUnits)
{
    auto d = TData::CreateInput("ZEL-20", 0, Meas(0), "D");
    // The upper 16 bits of an id are the CRC of the key, which leaves the lower 16 to tell apart
    // units of the same key.
    EXPECT_EQ(static_cast<uint32_t>(d->DataId()) >> 16, TextCrc16("ZEL-20||D"));
    EXPECT_EQ(d->Key(), QStringLiteral("ZEL-20||D"));
    auto p = TData::CreateProcessed("RTM-6x||x, y", 0, Meas(0));
    EXPECT_EQ(static_cast<uint32_t>(p->DataId()) >> 16, TextCrc16("RTM-6x||x, y"));
    EXPECT_EQ(p->MeterText(), QStringLiteral("RTM-6x"));
    EXPECT_TRUE(p->InputMeterText().isEmpty());
    EXPECT_EQ(TData::CreateProcessed("no separator", 0, Meas(0))->MeterText(), QString());

    // Many units of one key made at once never share an id.
    std::vector<std::unique_ptr<TData>> units;
    std::set<int32_t> ids;
    for (int i = 0; i < 3000; ++i) {
        // The vector keeps all 3000 units alive, since ids have to differ among living units. They
        // share the upper half, so the lower halves must all differ.
        units.push_back(TData::CreateInput("ZEL-20", 0, Meas(0), "same"));
        ids.insert(units.back()->DataId());
    }
    EXPECT_EQ(ids.size(), units.size());
    const int32_t before = units[0]->DataId();
    units[0]->RenewId();
    EXPECT_EQ(static_cast<uint32_t>(units[0]->DataId()) >> 16, static_cast<uint32_t>(before) >> 16);
    EXPECT_EQ(TData::FindByDataId(units[0]->DataId()), units[0].get());
    const int32_t gone = units[1]->DataId();
    units[1].reset();
    EXPECT_EQ(TData::FindByDataId(gone), nullptr);
    units[2]->SetDataId(0x12345678);
    EXPECT_EQ(TData::FindByDataId(0x12345678), units[2].get());
}

TEST(DataUnit, RefusedBlockGivesNoUnitAndOneWarningUntilSilenced)
{
    fixture::Boxes boxes;
    TData::SetRefusalWarningSilenced(false);
    fixture::Language english(1);
    EXPECT_EQ(TData::CreateInput("ZEL-20", 0, Meas(3, 2), "Cell 5,  sound level meter mode, cell 5, , x"),
              nullptr);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, QStringLiteral("ZEL-20"));
    EXPECT_EQ(boxes.shown[0].iconFlags, 48u);
    EXPECT_EQ(boxes.shown[0].checkCaption, QStringLiteral("Don't show it again for current application session"));
    // The description is split at its commas into lines; "cell 5" is dropped as a repeat
    // regardless of case, and the blank piece vanishes.
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("Error during data initialization occurred.\r\nCategory: INPUT DATA\r\n"
                             "Cell 5\r\nsound level meter mode\r\nx\r\n\r\nWrong frequency weighting"));

    boxes.tick = true;
    // 20 bytes are too few even for the history header. The tick set above is given in this box,
    // so it still appears and only the next refusal is silent.
    EXPECT_EQ(TData::CreateProcessed("ZEL-20||Cell 1", 1, Hist(0, {1}, 0).left(20)), nullptr);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_TRUE(boxes.shown[1].text.contains(QStringLiteral("Category: PROCESSED DATA\r\nCell 1\r\n\r\n"
                                                            "Wrong data buffer size")));
    EXPECT_EQ(TData::CreateInput("ZEL-20", 0, QByteArray(), "D"), nullptr);
    EXPECT_EQ(boxes.shown.size(), 2u);   // silenced for the program run
    TData::SetRefusalWarningSilenced(false);

    EXPECT_EQ(TData::RefusalWarningText(0, "a", "b", 0),
              QString::fromUtf8("Wystąpił błąd podczas inicjowania danych pomiarowych.\r\nKategoria: DANE WEJŚCIOWE\r\n"
                                "a\r\n\r\nb"));
}

TEST(DataUnit, SettersFireOnlyOnRealChanges)
{
    auto d = fixture::Input(Meas(0), 0);
    int fired = 0;
    d->SetOnChange([&](TData* sender) {
        EXPECT_EQ(sender, d.get());
        ++fired;
    });
    d->SetUserName("A");
    d->SetUserName("A");
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(d->PreviousUserName().isEmpty());
    // User names compare with case: "a" replaces "A", fires the event and leaves "A" as the
    // previous name.
    d->SetUserName("a");
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(d->PreviousUserName(), QStringLiteral("A"));

    d->SetImported(1);
    // 1 and 255 both mean set, so this changes nothing and the first value stays.
    d->SetImported(255);
    EXPECT_EQ(d->Imported(), 1);
    EXPECT_EQ(fired, 3);
    d->SetImported(0);
    d->SetCreatedManually(255);
    d->SetDosemeterMode(255);
    d->SetEditedByUser(255);
    d->SetEditedByUser(7);
    // Four more events: imported off, then manual, dosemeter and edited on. The second edited call
    // changes nothing, so 3 + 4 = 7.
    EXPECT_EQ(fired, 7);

    const QString name = d->InternalName();
    d->SetMerged(255);
    d->SetMerged(255);
    // The "++" is added once however often the flag is set, and clearing the flag takes it off
    // again.
    EXPECT_EQ(d->InternalName(), name + "++");
    EXPECT_EQ(fired, 8);
    d->SetMerged(0);
    EXPECT_EQ(d->InternalName(), name);
    EXPECT_EQ(fired, 9);

    // A new unit already has version 2.63, so only the change to 2.50 fires.
    d->SetFormatVersion("2.63");
    d->SetFormatVersion("2.50");
    EXPECT_EQ(fired, 10);

    fired = 0;
    d->SetSourceFiles("a.txt|b.txt|A.TXT");
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(d->SourceFiles(), QStringLiteral("a.txt|b.txt"));
    // Unlike user names, file names differing only in case are the same list, so nothing fires.
    d->SetSourceFiles("A.txt|B.txt");
    EXPECT_EQ(fired, 1);
}

TEST(DataUnit, SourceFilesCompareWholeItems)
{
    auto d = fixture::Input(Meas(0), 0);
    d->SetSourceFiles("a.txt|b.txt");
    d->AddSourceFile("b.txt");
    EXPECT_EQ(d->SourceFiles(), QStringLiteral("a.txt|b.txt"));
    d->AddSourceFile("B.TXT");
    EXPECT_EQ(d->SourceFiles(), QStringLiteral("a.txt|b.txt"));

    auto e = fixture::Input(Meas(0), 0);
    e->SetSourceFiles("ab.txt");
    e->AddSourceFile("b.txt");
    // "b.txt" is contained in "ab.txt" but is a file of its own; a plain substring search would
    // lose it.
    EXPECT_EQ(e->SourceFiles(), QStringLiteral("ab.txt|b.txt"));
    e->AddSourceFile("a");
    EXPECT_EQ(e->SourceFiles(), QStringLiteral("ab.txt|b.txt|a"));
    e->AddSourceFile("");
    EXPECT_EQ(e->SourceFileList(), QStringList({"ab.txt", "b.txt", "a"}));

    auto f = fixture::Input(Meas(0), 0);
    f->SetSourceFiles("a.txt|");
    EXPECT_EQ(f->SourceFiles(), QStringLiteral("a.txt"));
    f->AddSourceFile("b.txt");
    EXPECT_EQ(f->SourceFiles(), QStringLiteral("a.txt|b.txt"));
}

TEST(DataUnit, AnalyserDataByCodeOrMeterText)
{
    EXPECT_TRUE(fixture::Input(Meas(0), 0, "ZEL-20, opt. ZEL-20 A")->IsAnalyserData());
    // Starting with ZEL-20 is not enough: a mention of RTM-6x rules the unit out.
    EXPECT_FALSE(fixture::Input(Meas(0), 0, "ZEL-20, RTM-6x")->IsAnalyserData());
    EXPECT_FALSE(fixture::Input(Meas(0), 0, "")->IsAnalyserData());
    EXPECT_FALSE(fixture::Input(Meas(0), 0, "zel-20")->IsAnalyserData());
    auto d = fixture::Input(Meas(0), 0, "ZEL-20");
    d->SetImported(255);
    // For imported data the meter text does not count; the device code has to say so.
    EXPECT_FALSE(d->IsAnalyserData());
    d->SetMeterTypeCode(DeviceCodeZel20);
    EXPECT_TRUE(d->IsAnalyserData());
    d->SetMeterTypeCode(DeviceCodeRtm6x);
    d->SetImported(0);
    // The device code also wins over the meter text when the data is not imported.
    EXPECT_FALSE(d->IsAnalyserData());
}
