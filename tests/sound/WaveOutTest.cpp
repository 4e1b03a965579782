// The wave player over a fake output device: ranges, the buffer queue, events, gain,
// seeking, loops and failures.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

#include "FakeWave.h"
#include "TestEnv.h"
#include "UnitWaveOut.h"
#include "WaveFixtures.h"

using namespace ziruvav;

namespace {

// 11025 Hz 16-bit mono: 22050 bytes per second, frames of 2 bytes.
wavefixture::Format Mono16()
{
    // Only the rate is changed here; the sample width and channel count come from the defaults of
    // wavefixture::Format, and the byte arithmetic of these tests rests on them.
    wavefixture::Format f;
    f.rate = 11025;
    return f;
}

// The period of 251 does not divide 8192, so successive buffers differ at the same offset: byte
// 8192 is 160, not 0. A buffer played twice, dropped or taken from the wrong place therefore shows
// up in a comparison.
QByteArray Pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(i % 251);
    return b;
}

// Each test gets a player on the fake device, a wave file of 40000 patterned bytes (20000 frames)
// and a log. The callbacks append to the log in the order they run, so a test can check both which
// events came and whether they ran inside a call or only after events were processed.
class WaveOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's own name goes into the path, so tests that save files under the same name
        // don't overwrite each other.
        dir = TestRootDir() + "/wave-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        QDir().mkpath(dir);
        data = Pattern(40000);
        file = Save("a.wav", wavefixture::Wave(Mono16(), data));
        player = std::make_unique<TWaveOut>();
        device = backend.wave;
        // The English error text expected in FailuresAreReported depends on this choice.
        player->SetLanguage(1);
        player->OnReady = [this] { log.push_back("ready"); };
        player->OnStart = [this] { log.push_back("start"); };
        player->OnPaused = [this] { log.push_back("paused"); };
        player->OnFinished = [this] { log.push_back("finished"); };
        player->OnNextLoop = [this] { log.push_back("loop"); };
        player->OnProgress = [this](int64_t p) { log.push_back("at " + std::to_string(p)); };
        // The log keeps just the code, so entries compare exactly; the text is held apart for the
        // tests that look at it.
        player->OnError = [this](uint32_t code, const QString& text) {
            log.push_back("error " + std::to_string(code));
            errorText = text;
        };
    }
    QString Save(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir + "/" + name;
        // The file is flushed and closed when f goes out of scope, so the caller can open the path
        // at once. Truncate lets a test save the same name again with shorter content.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    static void Settle()
    {
        // Several passes, because handling one notice may post another.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    bool Has(const std::string& entry) const
    {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
    // Opens, plays everything and gives what was played.
    QByteArray PlayRange(uint32_t flags, int64_t start, int64_t length, int64_t position)
    {
        // The device is paused after opening. The pass of events delivers the opening's notices
        // before Resume starts the sound, and PlayAll then runs the queue dry.
        EXPECT_TRUE(player->Open(file, flags, start, length, position));
        QCoreApplication::processEvents();
        EXPECT_TRUE(player->Resume());
        device->PlayAll();
        return device->played;
    }

    QString dir, file, errorText;
    QByteArray data;
    // Declared before the player, so it is constructed first and destroyed last: the player goes
    // while its backend still stands.
    fake::Backend backend;
    fake::WaveOut* device = nullptr;
    std::unique_ptr<TWaveOut> player;
    std::vector<std::string> log;
};

TEST_F(WaveOutTest, RangesInEveryUnit)
{
    struct Case {
        const char* what;
        uint32_t flags;
        // Given in the unit that the flags choose; the fields below hold the expected result in
        // bytes.
        int64_t start, length, position;
        int64_t rangeStart, rangeEnd, from; // in the data
    };
    // A length of 0 runs to the end of the data. Frames count double: start 500 is byte 1000 and
    // position 10 adds 20. At 22050 bytes a second, 30 ms is 661.5 bytes, rounded to 662, and 50
    // ms is 1102.5, rounded to 1102. File-relative starts lose the 44 header bytes: 144 gives 100,
    // while 10 would fall before the data and gives 0.
    const Case cases[] = {
        {"whole data", 0, 0, 0, 0, 0, 40000, 0},
        {"start down to a frame, length as it is", 0, 1001, 5001, 0, 1000, 6001, 1000},
        {"position down to a frame", 0x10000, 1000, 5000, 301, 1000, 6000, 1300},
        {"sample frames", 0x20000, 500, 100, 10, 1000, 1200, 1020},
        {"milliseconds, halves to even", 0x40000, 30, 50, 0, 662, 662 + 1102, 662},
        {"file-relative", 0x10200, 44 + 100, 10, 0, 100, 110, 100},
        {"file-relative before the data", 0x200, 10, 10, 0, 0, 10, 0},
        {"negative start counts from the end", 0, -1000, 0, 0, 39000, 40000, 39000},
        {"length beyond the data", 0, 39000, 1 << 30, 0, 39000, 40000, 39000},
        {"position past the range", 0, 0, 100, 500, 0, 100, 100},
    };
    // One player serves all the cases, so each must end closed or the next Open is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        const QByteArray played = PlayRange(c.flags, c.start, c.length, c.position);
        // The player reports its range in file offsets. The data begins at 44: 12 bytes of RIFF
        // header, 24 of format chunk and 8 of data chunk header.
        EXPECT_EQ(player->RangeStart(), 44 + c.rangeStart);
        EXPECT_EQ(player->RangeEnd(), 44 + c.rangeEnd);
        EXPECT_EQ(played, data.mid(qsizetype(c.from), qsizetype(c.rangeEnd - c.from)));
        // With a position of 500 in a range of 100 bytes, play starts at the range's end. No
        // buffer comes back to end the opening, so the test has to stop it before "finished" can
        // be expected.
        if (c.from == c.rangeEnd) {
            // Nothing was queued: the device waits to be closed.
            EXPECT_TRUE(player->IsOpen());
            player->Stop();
            Settle();
        }
        EXPECT_EQ(log.back(), "finished");
        EXPECT_FALSE(player->IsOpen());
    }
}

TEST_F(WaveOutTest, QueueEventsAndTheEnd)
{
    // A data chunk that claims more than the file holds is played to the file's end.
    QByteArray cut = wavefixture::Wave(Mono16(), data);
    // The header still claims 40000 bytes, but only 30000 follow it.
    cut.chop(10000);
    file = Save("cut.wav", cut);
    ASSERT_TRUE(player->Open(file, 0, 0, 0, 0));
    EXPECT_TRUE(log.empty()) << "the device reports later";
    Settle();
    EXPECT_EQ(log, (std::vector<std::string>{"paused", "ready", "at 0"}));
    EXPECT_TRUE(device->paused);
    // 30000 bytes fill three buffers of 8192 and leave 5424 for a fourth.
    ASSERT_EQ(device->queue.size(), 4u);
    EXPECT_EQ(device->queue[0].second, data.left(8192));
    EXPECT_EQ(device->format.BlockAlign, 2);
    EXPECT_EQ(device->format.SamplesPerSec, 11025u);
    EXPECT_FALSE(player->Open(file, 0, 0, 0, 0)) << "refused while open";

    log.clear();
    ASSERT_TRUE(player->Resume());
    // No events are processed between Resume and this check, so OnStart must run inside the call.
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));
    device->PlayAll();
    EXPECT_EQ(device->played, data.left(30000));
    // The last position comes before the end.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "at 30000");
    EXPECT_EQ(log.back(), "finished");
    EXPECT_FALSE(player->IsOpen());
    EXPECT_TRUE(player->Buffer(0).Data.isEmpty()) << "buffers freed when closed";
}

TEST_F(WaveOutTest, EmptyRangeStaysOpenUntilClosed)
{
    // Start 40000 is the end of the data, so the length of 0 leaves nothing to play.
    ASSERT_TRUE(player->Open(file, 0, 40000, 0, 0));
    Settle();
    EXPECT_TRUE(Has("ready"));
    EXPECT_TRUE(device->queue.empty());
    EXPECT_TRUE(player->IsOpen());
    EXPECT_EQ(player->GetPosition(), 0);
    log.clear();
    // Stop gives true here because it closes an open player; the second call below finds it closed
    // and gives false.
    EXPECT_TRUE(player->Stop());
    EXPECT_TRUE(log.empty()) << "closing runs no event inside the call";
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"finished"}));
    EXPECT_FALSE(player->Stop());
}

TEST_F(WaveOutTest, FailuresAreReported)
{
    struct Case {
        const char* what;
        // Held as a function so that the opening runs inside the loop, after the log and the text
        // were cleared.
        std::function<bool()> open;
        uint32_t code;
        bool finished; // OnFinished follows
    };
    QByteArray noData = wavefixture::Riff(wavefixture::Chunk("fmt ", wavefixture::FmtBody(Mono16())));
    const QString noDataFile = Save("nodata.wav", noData);
    // The bare pattern without any RIFF header, so the stream opens but can't be read as a wave.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // The row without an output device must stay last: it sets device->openResult, which nothing
    // sets back. 0x30000 joins the flags 0x10000 and 0x20000, and 0x40200 joins 0x40000 with
    // 0x200.
    const Case cases[] = {
        {"missing file", [&] { return player->Open(dir + "/none.wav", 0, 0, 0, 0); }, 2, false},
        {"no data chunk", [&] { return player->Open(noDataFile, 0, 0, 0, 0); }, 13, false},
        {"not a wave stream", [&] { return player->Open(&buffer, 0, 0, 0, 0); }, 13, false},
        {"both sources", [&] { return player->Open(file, 0x3, 0, 0, 0); }, 10, false},
        {"stream flag with a name", [&] { return player->Open(file, 0x2, 0, 0, 0); }, 10, false},
        {"two units", [&] { return player->Open(file, 0x30000, 0, 0, 0); }, 10, false},
        {"file-relative milliseconds", [&] { return player->Open(file, 0x40200, 0, 0, 0); }, 10, false},
        {"no output device", [&] { device->openResult = MMSYSERR_NODRIVER;
                                   return player->Open(file, 0, 0, 0, 0); }, MMSYSERR_NODRIVER, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        errorText.clear();
        EXPECT_FALSE(c.open());
        // The error is logged by the call itself or by now; a "finished" sent through the event
        // queue needs this pass to arrive.
        QCoreApplication::processEvents();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0], "error " + std::to_string(c.code));
        EXPECT_FALSE(errorText.isEmpty());
        EXPECT_EQ(Has("finished"), c.finished);
        EXPECT_FALSE(player->IsOpen());
        EXPECT_EQ(device->opens, 0);
    }
    // The text was cleared before each case, so this one belongs to the last row.
    EXPECT_EQ(errorText, "There is no sound output device.");
}

TEST_F(WaveOutTest, GainScalesWithSaturation)
{
    struct Case {
        uint16_t bits;
        QByteArray in, out;
    };
    // A gain of 10 takes 4000 to 40000, which is cut to 32767. 8-bit samples are unsigned around
    // 128: 0x8a is 10 above it, becomes 100 above and so 0xe4; 0xfa is 122 above and stops at
    // 0xff; 0x80 is silence and stays.
    const Case cases[] = {
        {16, wavefixture::Samples16({1000, -1000, 4000, -4000, 5}),
         wavefixture::Samples16({10000, -10000, 32767, -32768, 50})},
        {8, QByteArray("\x8a\x76\xfa\x05\x80", 5), QByteArray("\xe4\x1c\xff\x00\x80", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        wavefixture::Format f = Mono16();
        f.bits = c.bits;
        file = Save("g.wav", wavefixture::Wave(f, c.in));
        // 20 dB is a factor of 10^(20/20) = 10.
        player->SetVolFactor(20);
        EXPECT_EQ(player->VolFactor(), 20);
        EXPECT_DOUBLE_EQ(player->Gain(), 10.0);
        EXPECT_EQ(PlayRange(0, 0, 0, 0), c.out);
        player->SetVolFactor(0);
    }
}

TEST_F(WaveOutTest, GainChangeWhilePlayingReplaysFromThePosition)
{
    ASSERT_TRUE(player->Open(file, 0, 0, 0, 0));
    QCoreApplication::processEvents();
    player->Resume();
    ASSERT_TRUE(device->PlayOne());
    QCoreApplication::processEvents();
    device->Advance(100);   // partly through the second buffer
    const int resets = device->resets;
    player->SetVolFactor(-6);
    // The queued buffers were already scaled with the old gain, so the device has to be reset and
    // filled anew.
    EXPECT_GT(device->resets, resets);
    QCoreApplication::processEvents();
    EXPECT_EQ(player->GetPosition(), 8192 + 100);
    ASSERT_FALSE(device->queue.empty());
    // The requeued sound starts at the position, scaled.
    const QByteArray again = device->queue.front().second;
    // Byte 8292 starts a frame. The pattern holds 9 and 10 there, which read as 2569; at -6 dB
    // that becomes 1288.
    const qint16 s0 = qFromLittleEndian<qint16>(data.constData() + 8292);
    EXPECT_EQ(qFromLittleEndian<qint16>(again.constData()),
              qint16(std::nearbyint(s0 * std::pow(10.0, -6 / 20.0))));
    EXPECT_FALSE(device->paused);
}

TEST_F(WaveOutTest, SeekKeepsPauseAndWrapsPositions)
{
    // The range covers bytes 1000 to 11000 of the data; the positions below count from its start.
    ASSERT_TRUE(player->Open(file, 0, 1000, 10000, 0));
    QCoreApplication::processEvents();
    ASSERT_TRUE(device->paused);
    // 10000 - 101 is 9899, taken down to the frame at 9898, which leaves 102 bytes to queue.
    player->Seek(0, -101);         // from the end, down to a frame
    EXPECT_TRUE(device->paused);
    QCoreApplication::processEvents();
    EXPECT_EQ(player->GetPosition(), 9898);
    ASSERT_FALSE(device->queue.empty());
    EXPECT_EQ(device->queue.front().second, data.mid(1000 + 9898, 102));
    player->Seek(0x20000, 10);     // frames
    QCoreApplication::processEvents();
    EXPECT_EQ(player->GetPosition(), 20);
    // 1344 less the 44 header bytes is the 1300 that GetPosition gives below.
    player->Seek(0x10200, 44 + 1000 + 300);   // file-relative
    QCoreApplication::processEvents();
    EXPECT_EQ(player->GetPosition(), 1300);
    log.clear();
    player->Seek(0x30000, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"error 10"}));
}

TEST_F(WaveOutTest, StaleNoticesOfAClosedOpeningAreDropped)
{
    ASSERT_TRUE(player->Open(file, 0, 0, 0, 0));
    QCoreApplication::processEvents();
    player->Resume();
    ASSERT_TRUE(device->PlayOne());   // a Done notice is waiting
    log.clear();
    // No events may be processed between here and the new Open: the old notices must still be
    // waiting when the new opening exists, or the test would prove nothing.
    ASSERT_TRUE(player->Stop());
    ASSERT_TRUE(player->Open(file, 0, 20000, 0, 0));
    QCoreApplication::processEvents();
    // Neither the old Done nor the old Close reaches the new opening.
    EXPECT_FALSE(Has("finished"));
    EXPECT_TRUE(Has("ready"));
    // The 20000 bytes from the new start make two full buffers and one of 3616.
    ASSERT_EQ(device->queue.size(), 3u);
    EXPECT_EQ(device->queue[0].second, data.mid(20000, 8192));
    EXPECT_EQ(device->queue[2].second.size(), 20000 - 2 * 8192);
}

TEST_F(WaveOutTest, LoopsAndDeviceChoice)
{
    // One loop means one repeat: the range is heard twice, OnNextLoop runs once and the count is
    // back at 0 afterwards.
    player->SetLooped(1);
    const QByteArray played = PlayRange(0, 0, 8192, 0);
    EXPECT_EQ(played, data.left(8192) + data.left(8192));
    EXPECT_EQ(std::count(log.begin(), log.end(), "loop"), 1);
    EXPECT_EQ(player->Looped(), 0);

    // Two devices have the numbers 0 and 1, so 5 falls back to the mapper.
    device->devices = 2;
    player->SetDeviceID(5);
    EXPECT_EQ(player->DeviceID(), WAVE_MAPPER);
    player->SetDeviceID(1);
    EXPECT_EQ(player->DeviceID(), 1);
    ASSERT_TRUE(player->Open(file, 0, 0, 0, 0));
    player->SetDeviceID(0);
    EXPECT_EQ(player->DeviceID(), 1) << "kept while open";
}

} // namespace
