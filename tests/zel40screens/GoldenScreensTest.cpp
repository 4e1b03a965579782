// Reference pictures of the screens of each mode and of a settings dialog, in Polish
// and English (ZEL_GOLDEN_WRITE=1 writes them).
#include "LiveFixture.h"

#include "GoldenImage.h"
#include "OtherObjects.h"
#include "ZEL40FormSetup.h"

using namespace zel40;
using namespace zel40test;

namespace {

QString Golden(const QString& name) { return QStringLiteral(ZEL40_SCREENS_GOLDEN_DIR "/") + name; }

// Readings of every kind: levels, one below its limit, one without a value, one over
// the scale; an overload in the last second.
QByteArray Readings(int mode)
{
    // Offsets count from the start of the whole frame, as PollFrame takes them. The duration of
    // 3725 s is 1:02:05, and byte 38 replaces the 5 that the constructor put there.
    PollFrame p(mode);
    p.Duration(3725).Byte(38, 4);
    switch (mode) {
    case 0:
        for (int c = 0; c < 2; ++c) {
            // The two channels have blocks of 40 bytes, from 45 and from 85. The largest offset in
            // the table is 38, so the last level of channel 0 fills bytes 83 and 84 and just
            // clears the next block.
            const int C = 45 + 40 * c;
            p.Byte(39 + c, c).Level(C + 0, 3000).Level(C + 4, 2800);
            const int at[15] = {9, 20, 22, 11, 24, 26, 13, 28, 30, 17, 34, 32, 15, 36, 38};
            for (int r = 0; r < 15; ++r)
                p.Level(C + at[r], 4512 + 321 * r + 17 * c);
        }
        // These overwrite levels written by the loop and so must follow it: 2950 lies under the
        // 3000 at the block's start, -32768 stands for no value and 32767 for over the scale.
        p.Level(45 + 9, 2950).Level(45 + 11, -32768).Level(85 + 17, 32767).Byte(53, 1);
        break;
    case 1:
    case 2: {
        const int n = mode == 1 ? 9 : 29, leq = mode == 1 ? 94 : 174, last = mode == 1 ? 114 : 234;
        p.Byte(39, 0).Level(40, 2000).Level(44, 2500).Level(48, 4000).Byte(14, 1);
        // The remainders give uneven but repeatable values, which a stored picture needs: k = 6
        // gives 3000 + 4422 % 4000 = 3422.
        for (int k = 0; k <= n; ++k) {
            p.Level(53 + 4 * k, 3000 + (k * 737) % 4000).Level(55 + 4 * k, 2900 + (k * 411) % 3000);
            p.Level(leq + 2 * k, 3100 + (k * 523) % 3500);
        }
        p.Level(53 + 4 * 2, 1500).Level(53 + 4 * 4, -32768);
        p.Level(last, 7012).Level(last + 2, 2400).Level(last + 4, 9034);
        break;
    }
    case 3:
        p.Level(43, 2000).Level(47, 4500);
        // From the fourth level on, the offsets move up by one to leave out byte 58, the
        // measurement's overload flag in this mode: 52, 54, 56, then 59 to 69.
        for (int t = 0; t < 9; ++t)
            p.Level(52 + 2 * t + (t > 2 ? 1 : 0), 6100 + 377 * t);
        p.Level(56, 4000).Level(67, -32768);
        p.Byte(51, 1);
        break;
    // Mode 4 comes here and keeps zero readings apart from the duration and byte 38.
    default:
        break;
    }
    return p;
}

} // namespace

TEST(GoldenScreens, EachModeInBothLanguages)
{
    for (int code : {1045, 1033}) {
        const char* lang = code == 1045 ? "pl" : "en";
        auto form = MakeMainWindow(code);
        form->Meter().StatusKnown = true;
        for (int mode : {0, 1, 2, 3, 4}) {
            const QByteArray poll = Readings(mode);
            form->ShowResults(poll);
            // The first reply of a new mode only clears the screens; the second one fills them.
            form->ShowResults(poll);
            QApplication::processEvents();
            const QString name = QStringLiteral("mode%1-%2.png").arg(mode).arg(QLatin1String(lang));
            EXPECT_EQ(zeltest::MatchGolden(form->PanelClient(), Golden(name)), "") << name.toStdString();
        }
        // The meter mode's settings dialog with the meter's values, one of them changed.
        auto* setup = dynamic_cast<TFormSetup*>(form->SetupWindow(0));
        const QByteArray items = QByteArray::fromHex("0C00" "01" "58020000" "01" "100E0000" "0001" "80700000"
                                                     "00" "01" "02" "00" "01" "80700000");
        setup->HandleSettingsReply(items);
        // Changed after the reply, so that the picture shows a value differing from the meter's.
        setup->Selector(2)->SetIndex(0);
        setup->show();
        QApplication::processEvents();
        const QString name = QStringLiteral("setup0-%1.png").arg(QLatin1String(lang));
        EXPECT_EQ(zeltest::MatchGolden(setup, Golden(name)), "") << name.toStdString();
        setup->hide();
    }
}
