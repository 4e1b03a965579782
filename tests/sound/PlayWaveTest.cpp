// The player window over a fake output device: one timeline over segments, seeking,
// transport, dragging, failures, volume and times.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include "ConfBox.h"
#include "DialogDriver.h"
#include "FakeWave.h"
#include "MemoryViewer.h"
#include "TestEnv.h"
#include "WaveFixtures.h"
#include "ZiruvavPlayWave.h"
#include "ZiruvavTime.h"

using namespace ziruvav;

namespace {

// Runs the event loop several times over, since one handled event may post the next; checks made
// without it could see a half-updated window.
void Settle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// Each test gets its own folder, sound file and fake backend. Range and Segments open a window on
// the file and pass it to Watch, which points device at the output the window uses; the tests then
// play the queued blocks by hand and compare bytes.
class PlayWaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = TestRootDir() + "/play-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        QDir().mkpath(dir);
        ConfirmLanguage = 9;
        data = QByteArray(64000, '\0');   // 4 s at 16000 bytes per second
        // A period of 253 keeps blocks from different places apart. With 256 the data at 0 and at
        // 32000 would look the same, and a wrong seek could pass.
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i % 253);
        wavefixture::Format f;          // 8 kHz 16-bit mono
        file = Save("p.wav", wavefixture::Wave(f, data));
    }
    // Returns a value, so it can use EXPECT_TRUE but not ASSERT_TRUE, which needs a void function.
    // The file is closed on return, before a window opens it.
    QString Save(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir + "/" + name;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        return path;
    }
    // Must run after the window is created, because backend.wave is then that window's device.
    // Position reports made during creation are not recorded.
    void Watch(TFormPlayWave& w)
    {
        w.OnPlayPosition = [this](int64_t ms) { positions.push_back(ms); };
        device = backend.wave;
        w.show();
        Settle();
    }
    // Reads file at the time of the call, so a test may point it elsewhere first. With start and
    // length 0 the whole data is played.
    std::unique_ptr<TFormPlayWave> Range(int64_t start = 0, int64_t length = 0, bool closeAtEnd = false)
    {
        auto w = TFormPlayWave::CreateRange(nullptr, 1, file, start, length, 0x10101, closeAtEnd);
        Watch(*w);
        return w;
    }
    // Passes the address of the caller's array, which may be a temporary that is gone once this
    // returns, so the window cannot rely on the pointer later.
    std::unique_ptr<TFormPlayWave> Segments(const TPlayArray& s, bool closeAtEnd = false)
    {
        auto w = TFormPlayWave::CreateSegments(nullptr, 1, file, &s, 0x10101, closeAtEnd);
        Watch(*w);
        return w;
    }
    static void Key(QWidget* w, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
        Settle();
    }
    // button is the one that changed and buttons those held after the event, so a move has no
    // button but the left one held. Unlike Key it does not settle; the caller does.
    static void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }

    QString dir, file;
    QByteArray data;
    fake::Backend backend;
    // Not owned. Null until Watch runs, and from then on it stands for the window watched last.
    fake::WaveOut* device = nullptr;
    std::vector<int64_t> positions;
};

TEST_F(PlayWaveTest, SegmentsPlayAsOneTimelineAndRewind)
{
    // The first three give 16000 + 16000 + 8000 = 40000 bytes, or 2.5 s; the last one ends before
    // it starts.
    const TPlayArray segments{{0, 16000}, {16000, 32000}, {48000, 56000}, {9, 3}};
    auto w = Segments(segments);
    EXPECT_EQ(w->TotalLength(), 40000);
    EXPECT_EQ(w->Segments().size(), 3u) << "a segment ending before its start is left out";
    EXPECT_EQ(w->SeekBar->maximum(), 40000);
    EXPECT_FALSE(device->paused) << "plays at once";
    EXPECT_EQ(w->PlayGlyph(), 1);
    device->PlayThrough();
    // The first two segments touch in the file, so they read as its first 32000 bytes; the third
    // starts at 48000, and the gap between must not be heard.
    EXPECT_EQ(device->history, data.left(32000) + data.mid(48000, 8000));
    // Reports count on across the segments, then the rewind reports 0.
    ASSERT_FALSE(positions.empty());
    // The closing 0 comes from the rewind. It is taken off so that the rest can be checked for
    // rising order.
    EXPECT_EQ(positions.back(), 0);
    positions.pop_back();
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // The segment ends in time along the timeline: 16000, 32000 and 40000 bytes at 16000 per
    // second.
    for (int64_t ms : {1000, 2000, 2500})
        EXPECT_NE(std::find(positions.begin(), positions.end(), ms), positions.end()) << ms;
    EXPECT_EQ(positions.back(), 2500);
    // After the last segment: back at the first, paused.
    EXPECT_EQ(w->CurrentSegment(), 0);
    EXPECT_TRUE(w->StoppedByUser());
    EXPECT_TRUE(device->paused);
    EXPECT_EQ(w->PlayGlyph(), 0);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->LabelCurTime->text(), "0.0");
}

TEST_F(PlayWaveTest, SeeksLandOnTheTimeline)
{
    auto w = Segments({{0, 16000}, {16000, 32000}, {48000, 56000}});
    struct Case {
        const char* what;
        int64_t to;
        int segment;
        int64_t from, until;   // what is queued first, in the data
    };
    // Places are counted along the timeline, not in the file. 35000 is 3000 past the first two
    // segments, so it is 48000 + 3000 = 51000 in the data; 4001 falls back to 4000, the start of
    // its 2-byte frame; 16000 belongs to the second segment, not to the end of the first.
    const Case cases[] = {
        {"end of a segment that is not the last", 16000, 1, 16000, 16064},
        {"inside a later segment", 35000, 2, 51000, 51064},
        {"the very end: a frame before it", 40000, 2, 55998, 56000},
        {"back inside the first", 4001, 0, 4000, 4064},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->SeekTo(true, c.to);
        Settle();
        EXPECT_EQ(w->CurrentSegment(), c.segment);
        ASSERT_FALSE(device->queue.empty());
        // At the very end only one frame of 2 bytes is queued, so left(64) gives those 2, matching
        // 55998 to 56000.
        EXPECT_EQ(device->queue.front().second.left(64),
                  data.mid(qsizetype(c.from), qsizetype(c.until - c.from)));
        EXPECT_FALSE(device->paused) << "a seek keeps playing";
    }
    w->BtnPlay->click();  // pause
    Settle();
    ASSERT_TRUE(device->paused);
    // With false the move is relative: the last case left the player at 4000, so it goes to 5000.
    w->SeekTo(false, 1000);
    Settle();
    EXPECT_TRUE(device->paused) << "and keeps a pause";
    EXPECT_EQ(device->queue.front().second.left(64), data.mid(5000, 64));
}

TEST_F(PlayWaveTest, KeysStepAndPageDownStopsAtTheLastFrame)
{
    auto w = Range();
    // Starts at 60800, close enough to the end for a page to reach it. The seek must still leave
    // one frame, the last 2 bytes, to play.
    w->SeekTo(true, 64000 * 95 / 100);
    Settle();
    Key(w->SeekBar, Qt::Key_PageDown);
    ASSERT_FALSE(device->queue.empty());
    EXPECT_EQ(device->queue.front().second, data.right(2));
    Key(w->SeekBar, Qt::Key_Home);
    EXPECT_EQ(device->queue.front().second.left(64), data.left(64));
    Key(w->SeekBar, Qt::Key_Right);   // a hundredth further
    EXPECT_EQ(device->queue.front().second.left(64), data.mid(640, 64));
    Key(w->SeekBar, Qt::Key_End);
    EXPECT_EQ(device->queue.front().second, data.right(2));
}

TEST_F(PlayWaveTest, DragsSeekUnlessCancelled)
{
    auto w = Range();
    TPlayTrackBar* bar = w->SeekBar;
    const int y = bar->height() / 2;
    // The middle of the channel, so a drag there comes out near half of the data.
    const int target = bar->ChannelRect().left() + bar->ChannelRect().width() / 2;
    for (const char* cancel : {"right click", "Esc"}) {
        SCOPED_TRACE(cancel);
        // A seek would show as another opening of the device, so an unchanged count proves that
        // the cancelled drag did not seek.
        const int opens = device->opens;
        const QPoint thumb = bar->ThumbRect().center();
        Mouse(bar, QEvent::MouseButtonPress, thumb, Qt::LeftButton, Qt::LeftButton);
        ASSERT_TRUE(w->Dragging());
        EXPECT_FALSE(w->PanelBtn->isEnabled());
        Mouse(bar, QEvent::MouseMove, {target, y}, Qt::NoButton, Qt::LeftButton);
        // During a drag the thumb leaves the played position; cancelling must bring the two
        // together again.
        EXPECT_NE(bar->value(), bar->Played());
        if (std::string(cancel) == "Esc")
            Key(bar, Qt::Key_Escape);
        else
            Mouse(bar, QEvent::MouseButtonPress, {target, y}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
        Settle();
        EXPECT_FALSE(w->Dragging());
        EXPECT_EQ(bar->value(), bar->Played());
        EXPECT_EQ(device->opens, opens) << "no seek";
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->PanelBtn->isEnabled());
    }
    Mouse(bar, QEvent::MouseButtonPress, bar->ThumbRect().center(), Qt::LeftButton, Qt::LeftButton);
    Mouse(bar, QEvent::MouseMove, {target, y}, Qt::NoButton, Qt::LeftButton);
    // Read before the release, while the bar still holds the dragged value, and turned into bytes
    // rounded to the nearest. The check below then drops an odd byte to reach a frame start.
    const int64_t dragged = int64_t(double(bar->value()) / bar->maximum() * 64000 + 0.5);
    EXPECT_GT(dragged, 20000);
    Mouse(bar, QEvent::MouseButtonRelease, {target, y}, Qt::LeftButton, Qt::NoButton);
    Settle();
    EXPECT_EQ(device->queue.front().second.left(64), data.mid(qsizetype(dragged - dragged % 2), 64));
    // A click on the channel beside the thumb seeks there at once.
    Mouse(bar, QEvent::MouseButtonPress, {bar->width() - 30, y}, Qt::LeftButton, Qt::LeftButton);
    Mouse(bar, QEvent::MouseButtonRelease, {bar->width() - 30, y}, Qt::LeftButton, Qt::NoButton);
    Settle();
    EXPECT_GT(device->queue.front().second.left(1).size(), 0);
    EXPECT_EQ(device->queue.size(), 1u) << "near the end";
}

TEST_F(PlayWaveTest, StopRewindsAndOnlyTheNaturalEndCloses)
{
    auto w = Range(0, 0, true);
    // One block is played first, so that Stop has something to rewind; the first 8192 bytes must
    // then be queued again.
    ASSERT_TRUE(device->PlayOne());
    Settle();
    w->BtnStop->click();
    Settle();
    EXPECT_TRUE(w->isVisible()) << "Stop does not close";
    EXPECT_TRUE(device->paused);
    EXPECT_EQ(device->queue.front().second, data.left(8192));
    w->BtnPlay->click();
    Settle();
    EXPECT_FALSE(device->paused);
    device->PlayThrough();
    // The block heard before Stop is not in played, which holds the data exactly once from its
    // first byte.
    EXPECT_EQ(device->played, data);
    EXPECT_FALSE(w->isVisible()) << "closed at the end";
    EXPECT_EQ(w->Player(), nullptr);
}

TEST_F(PlayWaveTest, AFileThatCannotBeOpenedDisablesTheControls)
{
    file = dir + "/missing.wav";
    auto w = Range();
    EXPECT_FALSE(w->BtnError->isHidden());
    EXPECT_TRUE(w->VolumeBar->isHidden());
    EXPECT_TRUE(w->PanelSpeaker->isHidden());
    // The casts give the list one element type; pointers to different widget classes would not
    // deduce.
    for (QWidget* c : {static_cast<QWidget*>(w->SeekBar), static_cast<QWidget*>(w->BtnPlay),
                       static_cast<QWidget*>(w->BtnStop), static_cast<QWidget*>(w->BtnHome),
                       static_cast<QWidget*>(w->BtnEnd), static_cast<QWidget*>(w->BtnVolume)})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_EQ(w->ErrorCode(), 2u);
    // The driver is set up before the click because the dialog is opened and answered within it;
    // the texts are collected while it is still there.
    DialogDriver driver;
    QStringList texts;
    driver.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); }).Click("OK");
    w->BtnError->click();
    EXPECT_TRUE(driver.Finished());
    EXPECT_TRUE(texts.contains("The sound file cannot be found.")) << texts.join("|").toStdString();
}

TEST_F(PlayWaveTest, VolumeFollowsTheMixerOrTheDevice)
{
    {
        SCOPED_TRACE("neither mixer nor device volume");
        backend.nextWave = std::make_unique<fake::WaveOut>();
        backend.nextWave->hasVolume = false;
        auto w = Range();
        EXPECT_TRUE(w->VolumeBar->isHidden());
        EXPECT_TRUE(w->PanelSpeaker->isHidden());
    }
    {
        SCOPED_TRACE("mixer");
        backend.nextMixer = fake::Mixer::WithWaveVolume(uint32_t(0.61 * 65535), uint32_t(0.3 * 65535));
        auto w = Range();
        fake::Mixer* mixer = backend.mixer;
        EXPECT_TRUE(w->MixerFound()) << "the volume control behind another control";
        EXPECT_FALSE(w->VolumeBar->isHidden());
        // The bar runs to 64: 0.61 of full volume gives 39, while the quieter channel at 0.3 would
        // give 19.
        EXPECT_EQ(w->VolumeBar->value(), 39) << "the louder channel";
        EXPECT_EQ(mixer->writes, 0);
        w->VolumeBar->setValue(32);
        // Half the bar is 32767 on both channels, whatever their balance was. The other control,
        // 20, must keep its values.
        EXPECT_EQ(mixer->values[31], (std::vector<uint32_t>{32767, 32767}));
        EXPECT_EQ(mixer->values[20], (std::vector<uint32_t>{1, 1}));
        mixer->ChangeFromOutside(31, {0, 65535});
        Settle();
        EXPECT_EQ(w->VolumeBar->value(), 64);
        // The single write is the one from setValue(32) above; moving the bar to follow the mixer
        // must not cause a second.
        EXPECT_EQ(mixer->writes, 1) << "an outside change is not written back";
    }
    {
        // No mixer is set here, so the one from the block above must not carry over. The device
        // packs two 16-bit channels into one number, hence 0x7FFF twice.
        SCOPED_TRACE("device volume");
        auto w = Range();
        EXPECT_FALSE(w->MixerFound());
        EXPECT_TRUE(w->DeviceVolume());
        w->VolumeBar->setValue(32);
        EXPECT_EQ(device->volume, 0x7FFF7FFFu);
    }
}

TEST_F(PlayWaveTest, TwentyDecibelsAndTimes)
{
    {
        auto w = Range();
        w->BtnVolume->click();
        EXPECT_EQ(w->Player()->VolFactor(), 20);
        // The keypad's plus is sent to the seek bar, yet it has to switch the volume button, here
        // from on to off.
        QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier);
        QCoreApplication::sendEvent(w->SeekBar, &plus);
        EXPECT_FALSE(w->BtnVolume->isChecked());
        EXPECT_EQ(w->Player()->VolFactor(), 0);
    }
    struct Case {
        uint32_t byteRate;
        int total;
        int64_t at;
        const char* text;
    };
    // The total length decides the decimals: 300 s shows one, 0.8 s two and 0.05 s three. 12525
    // bytes at 100 per second are 125.25 s, rounded to 2:05.3, and the negative time rounds the
    // same way.
    const Case cases[] = {
        {100, 720000, 372344, "1:02:03.4"},
        {100, 30000, 12525, "2:05.3"},
        {100, 30000, -12525, "-2:05.3"},
        {100, 30000, 6543, "1:05.4"},
        {1000, 800, 250, "0.25"},
        {1000, 50, 42, "0.042"},
    };
    const QChar sep = DataTimeSeparator();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        wavefixture::Format f;
        // One byte per sample, so the sample rate is also the byte rate.
        f.bits = 8;
        f.rate = c.byteRate;
        file = Save("t.wav", wavefixture::Wave(f, QByteArray(c.total, '\x80')));
        auto w = Range();
        ASSERT_EQ(w->TotalLength(), c.total);
        EXPECT_EQ(w->FormatTime(c.at), QString(c.text).replace(':', sep));
    }
}

TEST_F(PlayWaveTest, PlacedAtTheMainWindowsBottomInsideTheWorkArea)
{
    // The bottom edge would be at 800, 32 below the area, so the top moves from 700 to 668. The
    // size stays the same in all three cases.
    EXPECT_EQ(KeepInsideArea(QRect(100, 700, 200, 100), QRect(0, 0, 1000, 768)),
              QRect(100, 668, 200, 100));
    EXPECT_EQ(KeepInsideArea(QRect(-5, -9, 200, 100), QRect(0, 0, 1000, 768)),
              QRect(0, 0, 200, 100));
    EXPECT_EQ(KeepInsideArea(QRect(900, 10, 200, 100), QRect(0, 0, 1000, 768)),
              QRect(800, 10, 200, 100));
}

} // namespace

namespace {

// The program's own sound output: without a sound device (as on a build machine) the
// player says so and the rest of the window works.
TEST(PlayWaveWithoutSoundDevice, ThePlayerSaysSo)
{
    // A plain TEST without the fixture's fake backend, so the result depends on the machine, and
    // one with a sound device has to skip it.
    if (WaveBackend().CreateWaveOut()->DeviceCount() > 0)
        GTEST_SKIP() << "this machine has a sound output device";
    const QString dir = TestRootDir() + "/nodevice";
    QDir().mkpath(dir);
    QFile f(dir + "/n.wav");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wavefixture::Wave({}, QByteArray(16000, '\0')));
    // f lives until the end of the test, so it is closed by hand; otherwise buffered data might
    // not be on disk when the player opens the file.
    f.close();
    auto w = TFormPlayWave::CreateRange(nullptr, 1, dir + "/n.wav", 0, 0, 0x10101, false);
    w->show();
    Settle();
    EXPECT_FALSE(w->BtnError->isHidden());
    EXPECT_EQ(w->ErrorText(), "There is no sound output device.");
    EXPECT_TRUE(w->VolumeBar->isHidden());
    EXPECT_FALSE(w->BtnPlay->isEnabled());
    EXPECT_TRUE(w->BtnClose->isEnabled());
    w->BtnClose->click();
    EXPECT_FALSE(w->isVisible());
}

} // namespace
