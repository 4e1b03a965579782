/*
 * Checks the texts that describe a data unit: the header rows, the same rows joined into lines,
 * and the two-part information text. HeaderTextWith fills two parallel lists of labels and values,
 * which the tests search by label. The texts depend on the language, the default locale and, for
 * the file and main comment, on the object's info or tree node, so these are set up before a text
 * is requested. A row may be left out altogether for some units, and several checks are about
 * that.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "DataFixtures.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFun.h"

using namespace ziruvav;
using fixture::Hist;
using fixture::Meas;

namespace {
// Looks up one header row. Labels and values are paired by position, and "<absent>" cannot be
// mistaken for a row whose value is "none".
QString Row(TData& d, const QString& label, bool showAll = false, const TDataObjectInfo* object = nullptr)
{
    QStringList labels, values;
    d.HeaderTextWith(object, labels, showAll, false, values);
    const qsizetype at = labels.indexOf(label);
    return at < 0 ? QStringLiteral("<absent>") : values[at];
}
} // namespace

// gtest builds a new fixture object for each test, so the language is set before SetUp runs and is
// released only after TearDown has reset the locale.
class DataText : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Polish));   // '.' between date parts, ':' in times
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    fixture::Language english{1};
};

TEST_F(DataText, HistoryDateTimeRowShowsEndAndDuration)
{
    auto d = fixture::Processed(Hist(0, {8}, 10, 1), 1);
    // Ten records of 1 s fill 10 s, so the row ends at 12:00:10, one interval after the start of
    // the last record at 12:00:09.
    EXPECT_EQ(Row(*d, "Measurement date/time"),
              QString::fromUtf8("12:00:00 03.02.2024 ÷ 12:00:10 03.02.2024  (10s)"));
    EXPECT_EQ(Row(*d, "Registration interval"), QStringLiteral("1s"));
    EXPECT_EQ(Row(*d, "Parameters per sample"), QStringLiteral("1"));
    EXPECT_EQ(Row(*d, "Samples"), QStringLiteral("10"));
    EXPECT_EQ(Row(*d, "Skipped samples"), QStringLiteral("0"));
    EXPECT_EQ(Row(*d, "Data type"), QStringLiteral("HISTORY"));
    EXPECT_EQ(Row(*d, "Data category"), QStringLiteral("PROCESSED DATA"));
    EXPECT_EQ(Row(*d, "Operating mode"), QStringLiteral("SOUND LEVEL METER MODE"));
    EXPECT_EQ(Row(*d, "Measurement range"), QString::fromUtf8("15 ÷ 95dB"));
    EXPECT_EQ(Row(*d, "Frequency weighting"), QStringLiteral("A/C"));
    auto fast = fixture::Input(Hist(0, {8}, 4000, 0), 1);
    EXPECT_EQ(Row(*fast, "Registration interval"), QStringLiteral("100ms"));
    // 4000 records of 100 ms are 400 s, which is 6 min 40 s.
    EXPECT_TRUE(Row(*fast, "Measurement date/time").endsWith(QStringLiteral("(6min 40s)")));
    EXPECT_EQ(Row(*fast, "Skipped samples"), QStringLiteral("<absent>"));
}

TEST_F(DataText, NameRowsFollowTheUserName)
{
    auto d = fixture::Input(Meas(0), 0);
    EXPECT_EQ(Row(*d, "Default name"), QStringLiteral("<absent>"));
    EXPECT_EQ(Row(*d, "User name"), QStringLiteral("none"));
    d->SetUserName("mine");
    EXPECT_EQ(Row(*d, "Default name"), d->InternalName());
    // While a user name is set, the short list shows only the default name; showAll brings the
    // user name row back.
    EXPECT_EQ(Row(*d, "User name"), QStringLiteral("<absent>"));
    EXPECT_EQ(Row(*d, "User name", true), QStringLiteral("mine"));
    d->SetUserName("");
    EXPECT_EQ(Row(*d, "User name"), QStringLiteral("mine"));
}

TEST_F(DataText, CommentsMeterAndObjectRows)
{
    auto d = fixture::Input(Meas(0), 0, "ZEL-20, opt");
    d->SetDataComment("\r\nfirst\t\t\tline\r\n");
    d->SetNote("note\r\n");
    d->SetImported(255);
    d->SetCreatedManually(255);
    d->SetMerged(255);
    d->SetCreatedManually(0);
    d->SetCreatedManually(3);
    d->AddMemoryCells({0, 4});
    TDataObjectInfo object{true, "/data/a.zel", "\r\n\r\nmain\r\nsecond\r\n"};
    EXPECT_EQ(Row(*d, "File", false, &object), QStringLiteral("/data/a.zel"));
    EXPECT_EQ(Row(*d, "Main comment", false, &object), QStringLiteral("main\r\nsecond"));
    EXPECT_EQ(Row(*d, "Main comment"), QStringLiteral("none"));
    EXPECT_EQ(Row(*d, "Data comment", true), QStringLiteral("first\tline\r\nnote"));
    // The remarks do not follow the order of the setter calls: manual creation is named first
    // although the import flag was set first. The merged flag adds no remark here.
    EXPECT_EQ(Row(*d, "Used meter"),
              QStringLiteral("ZEL-20, opt\r\ncontains data created manually,  data imported from file"));
    // Cells are stored from 0 and shown from 1, so 0 and 4 read 1 and 5.
    EXPECT_EQ(Row(*d, "Memory cell no"), QStringLiteral("1, 5"));
    EXPECT_EQ(Row(*d, "Exposure time"), QStringLiteral("0h 00min"));
    const QString lines = d->HeaderTextLinesWith(&object, true, true);
    EXPECT_TRUE(lines.startsWith(QStringLiteral("Data format version:\t2.63\r\nFile:\t/data/a.zel\r\n")));
    // The second line of a value starts with a tab, which keeps it in the value column.
    EXPECT_TRUE(lines.contains(QStringLiteral("Main comment:\tmain\r\n\tsecond\r\n")));
    EXPECT_FALSE(lines.endsWith(QStringLiteral("\r\n")));
}

TEST_F(DataText, HeaterBandsAndTimeWeighting)
{
    QByteArray h = Hist(2, {1, 2}, 2);
    h[hist::Heater] = 2;
    h[hist::TimeWeighting] = 1;
    auto d = fixture::Processed(h, 1);
    d->SetMerged(255);
    EXPECT_EQ(Row(*d, "Microphone heater"), QStringLiteral("was ON"));
    EXPECT_EQ(Row(*d, "Time weighting"), QStringLiteral("FAST"));
    EXPECT_EQ(Row(*d, "Skipped bands"), QStringLiteral("none"));

    auto o = fixture::Processed(Meas(1), 0);
    o->SetBandUsed(1, false);
    o->SetBandUsed(8, false);
    // Band 0 is 31.5 Hz and the frequency doubles from band to band: band 1 is 63 Hz, and band 8,
    // eight doublings up, is 8 kHz.
    EXPECT_EQ(Row(*o, "Skipped bands"), QStringLiteral("63Hz 8kHz"));
    EXPECT_EQ(Row(*o, "Microphone heater"), QStringLiteral("OFF"));
    auto r = fixture::Processed(Meas(1), 0, "RTM-6x||x");
    EXPECT_EQ(Row(*r, "Microphone heater"), QStringLiteral("<absent>"));
    EXPECT_EQ(Row(*r, "Time weighting"), QStringLiteral("<absent>"));
}

TEST_F(DataText, InformationText)
{
    auto d = fixture::Input(Meas(0), 0, "ZEL-20, option one, option two, option three");
    d->SetDataId(0x00AB0001);
    d->SetImported(255);
    d->SetSourceFiles("a.txt|b.txt");
    d->SetMeterTypeText("analyser");
    d->SetMeterTypeCode(2);
    // A made-up measure of 10 units per character keeps the layout independent of fonts; a width
    // of 3000 then has room for 300 characters.
    const auto width = [](const QString& t) { return static_cast<int>(t.size()) * 10; };
    QStringList sources;
    QString first, second;
    d->InfoText(width, 3000, 1, &sources, &first, &second);
    const QStringList lines = first.split("\r\n");
    // 25 characters is the length of the longest label, "Data imported from file: ", so padding
    // with blanks to 25 lines all values up.
    auto label = [](const char* text) { return QString::fromUtf8(text).leftJustified(25) + QLatin1Char('\t'); };
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[1], label("Data ID: ") + QStringLiteral("0x00AB0001"));
    EXPECT_EQ(lines[5], label("Meter type: ") + QStringLiteral("2 (analyser)"));
    EXPECT_EQ(lines[8], label("Data imported from file: ") + QStringLiteral("YES"));
    EXPECT_EQ(second, label("Data edited by user: ") + QStringLiteral("NO\r\n") + label("Merged data: ") +
                          QStringLiteral("NO"));
    EXPECT_EQ(sources, QStringList({"a.txt", "b.txt"}));

    // A narrow screen breaks the meter text at its separators.
    d->InfoText(width, 1400, 1, nullptr, &first, &second);
    const QStringList narrow = first.split("\r\n");
    // The meter text now takes three lines instead of one, so 9 lines become 11. The continuation
    // lines carry a blank label of the same width.
    ASSERT_EQ(narrow.size(), 11);
    EXPECT_EQ(narrow[4], label("Meter: ") + QStringLiteral("ZEL-20, option one, "));
    EXPECT_EQ(narrow[5], label("") + QStringLiteral("option two, "));
    EXPECT_EQ(narrow[6], label("") + QStringLiteral("option three"));
}

TEST_F(DataText, ObjectFactsComeFromTheTreeNode)
{
    TTreeNode* object = english.viewer.NewObject("/data/obj.zel");
    english.viewer.SetObjectComment(object, "main");
    auto d = fixture::Input(Meas(0), 0);
    const QString before = d->HeaderTextLines(object, false, false);
    // The node already has its path, but the row says "none" until the object is marked as being
    // on disk.
    EXPECT_TRUE(before.contains(QStringLiteral("File:\tnone\r\n")));
    EXPECT_TRUE(before.contains(QStringLiteral("Main comment:\tmain\r\n")));
    english.viewer.SetObjectOnDisk(object, true);
    EXPECT_TRUE(d->HeaderTextLines(object, false, false).contains(QStringLiteral("File:\t/data/obj.zel\r\n")));
    EXPECT_TRUE(d->HeaderTextLines(nullptr, false, false).contains(QStringLiteral("Main comment:\tnone\r\n")));
}

TEST_F(DataText, InformationTextInAFontLinesUpAtOneTab)
{
    auto d = fixture::Input(Meas(0), 0);
    QString first, second;
    d->InfoText(QFont(), 1, nullptr, &first, &second);
    const QStringList lines = first.split("\r\n") + second.split("\r\n");
    ASSERT_EQ(lines.size(), 11);
    const QFont font;
    for (const QString& line : lines) {
        const QString label = line.left(line.indexOf('\t'));
        // Padding can only grow by whole blanks, so in a proportional font the labels end up to
        // one blank apart; the tab after them evens that out.
        const int width = TextWidth(font, label);
        // Every padded label is at least as wide as the widest label and at most a blank wider.
        EXPECT_GE(width, TextWidth(font, "Data imported from file: ")) << label.toStdString();
        EXPECT_LE(width, TextWidth(font, "Data imported from file: ") + TextWidth(font, " ")) << label.toStdString();
    }
}

// Stands outside the DataText fixture, which would select English, and so has to set and reset the
// locale itself.
TEST(DataTextPolish, HeaderRowsInPolish)
{
    fixture::Language polish(0);
    QLocale::setDefault(QLocale(QLocale::Polish));
    QByteArray h = Hist(1, {3}, 2);
    h[hist::Heater] = 2;
    auto d = fixture::Processed(h, 1);
    d->SetMerged(255);
    d->SetBandUsed(0, false);
    d->SetCreatedManually(3);
    d->SetMeterTypeCode(2);   // ZEL-20 data by its device code
    QStringList labels, values;
    d->HeaderTextWith(nullptr, labels, false, false, values);
    auto row = [&](const char* label) {
        const qsizetype at = labels.indexOf(QString::fromUtf8(label));
        return at < 0 ? QStringLiteral("<absent>") : values[at];
    };
    // The merged flag decides the category: a processed unit without it is listed as processed
    // data.
    EXPECT_EQ(row("Kategoria danych"), QStringLiteral("ZESTAWIENIE"));
    EXPECT_EQ(row("Typ danych"), QStringLiteral("HISTORIA"));
    EXPECT_EQ(row("Plik danych"), QStringLiteral("brak"));
    EXPECT_EQ(row("Grzanie mikrofonu"), QString::fromUtf8("było WŁĄCZONE"));
    EXPECT_EQ(row("Pominięte pasma"), QStringLiteral("31,5Hz"));
    EXPECT_EQ(row("Tryb pracy"), QStringLiteral("TRYB ANALIZATORA OKTAWOWEGO"));
    EXPECT_EQ(row("Użyty miernik"), QString::fromUtf8("ZEL-20\r\nzawiera dane utworzone ręcznie"));
    EXPECT_EQ(row("Okres rejestracji"), QStringLiteral("1s"));
    // A failing EXPECT lets the test run on to this line; a failing ASSERT above would leave the
    // Polish locale to later tests.
    QLocale::setDefault(QLocale::c());
}
