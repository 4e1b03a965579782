// The table's painting from its cell markers, compared with reference pictures.
#include "GoldenImage.h"
#include "TableFixture.h"
#include "WidgetEnv.h"
#include "ZiruvavFrameTable.h"
#include "ZiruvavTableGrid.h"

using namespace tabletest;

namespace {

// Paints a table frame for a prepared data unit and compares the picture with a stored PNG. The
// shared check files and selects the unit, shows it in a frame of fixed size, lets the layout
// settle and then grabs the grid's viewport; an empty difference text means a match. The tests
// fill the block first and then set which samples and bands are skipped.
class TableGolden : public TableTest {
protected:
    void Check(std::unique_ptr<TData> unit, int category, const QString& name)
    {
        Select(Add(std::move(unit), category));
        TFrameTable frame(nullptr, 1);
        frame.resize(640, 300);
        ASSERT_TRUE(ShowActive(frame));
        frame.RefreshView();
        frame.SGData()->setFocus();
        ASSERT_TRUE(zeltest::SettleLayout(&frame));
        const QImage img = frame.SGData()->viewport()->grab().toImage();
        const QString differs = zeltest::MatchGolden(img, QString(ZEL_TABLE_GOLDEN_DIR) + "/" + name + ".png");
        EXPECT_TRUE(differs.isEmpty()) << name.toStdString() << ": " << differs.toStdString();
    }
};

} // namespace

TEST_F(TableGolden, OctaveResultShowingItsSkippedBands)
{
    QByteArray b = fixture::Meas(1, 1);
    // Has to run before the single levels below, because the first of them overwrites band 0 of
    // parameter 0.
    for (int band = 0; band < 10; ++band)
        for (int p = 0; p < 3; ++p)
            SetLevel(b, 24 + 2 * (3 * band + p), 480 + 15 * band + p);
    SetLevel(b, 24, 100);         // under the range
    SetLevel(b, 84, 900);
    SetLevel(b, 86, 32767);
    SetLevel(b, 88, 950);
    b[21] = 2;                    // OVER
    auto u = fixture::Processed(b, 0);
    u->SetShowSkipped(255);
    u->SetBandUsed(2, false);
    Check(std::move(u), 1, "octave-result");
}

TEST_F(TableGolden, HistoryWithSkippedSampleAndBand)
{
    // A record is a status byte and 2 parameters of 9 two-byte bands: 1 + 2 * 9 * 2 = 37 bytes.
    auto u = fixture::Processed(fixture::Hist(1, {1, 2}, 30), 1);
    u->SetShowSkipped(255);
    u->SetRecordUsed(2, false);
    u->SetBandUsed(1, false);
    u->MutableBlockData()[30 + 37 * 1] |= 1;    // sample 1 over
    Check(std::move(u), 1, "octave-history");
}
