// The program's wave output device over streams that play in real time, each byte heard a
// little after it left the stream's buffer (as a sound server does): every range and every
// segment is heard to its end, and a stream goes only once all of it has been heard.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "TestEnv.h"
#include "UnitWaveOut.h"
#include "WaveDevice.h"
#include "WaveFixtures.h"

using namespace ziruvav;
using Clock = std::chrono::steady_clock;

namespace {

// What became of one stream.
struct StreamLog {
    int64_t taken = 0;      // bytes it was given
    int64_t unheard = -1;   // bytes not yet heard when it was stopped (-1: still there)
};

class RealTimeStream : public TSoundStream {
public:
    RealTimeStream(double byteRate, std::chrono::milliseconds latency, StreamLog& log)
        : rate_(byteRate), latency_(latency), log_(log)
    {
    }
    ~RealTimeStream() override { Stop(); }

    bool Start(int64_t bufferBytes, double) override
    {
        buffer_ = bufferBytes;
        last_ = Clock::now();
        state_ = State::Idle;
        return true;
    }
    int64_t Write(const char*, int64_t length) override
    {
        Update();
        const int64_t n = std::min(length, BytesFree());
        log_.taken += n;
        if (n > 0 && state_ == State::Idle)
            Become(State::Active);
        return n;
    }
    int64_t BytesFree() const override
    {
        Update();
        return buffer_ - (log_.taken - played_);
    }
    int64_t BufferSize() const override { return buffer_; }
    int64_t ProcessedUSecs() const override
    {
        Update();
        return int64_t(double(played_) * 1e6 / rate_);
    }
    State GetState() const override
    {
        Update();
        return state_;
    }
    bool Failed() const override { return false; }
    void Suspend() override
    {
        Update();
        if (state_ != State::Stopped)
            Become(State::Suspended);
    }
    void Resume() override
    {
        Update();
        if (state_ == State::Suspended)
            Become(log_.taken > played_ ? State::Active : State::Idle);
    }
    void Stop() override
    {
        if (state_ == State::Stopped)
            return;
        Update();
        log_.unheard = log_.taken - Heard();
        state_ = State::Stopped;
    }
    void SetVolume(double) override {}

private:
    // Plays on from the last look: the format's byte rate while there is something to play.
    void Update() const
    {
        const auto now = Clock::now();
        if (state_ == State::Active) {
            const double due = std::chrono::duration<double>(now - last_).count() * rate_ + carry_;
            const int64_t n = std::min<int64_t>(log_.taken - played_, int64_t(due));
            carry_ = n < int64_t(due) ? 0 : due - double(n);
            played_ += n;
            history_.push_back({now, played_});
            if (played_ == log_.taken)
                const_cast<RealTimeStream*>(this)->Become(State::Idle);
        }
        last_ = now;
    }
    // What has left the buffer at least the latency ago.
    int64_t Heard() const
    {
        const auto then = Clock::now() - latency_;
        int64_t heard = 0;
        for (const auto& [at, played] : history_)
            if (at <= then)
                heard = played;
        return heard;
    }
    void Become(State s)
    {
        if (state_ == s)
            return;
        state_ = s;
        if (OnStateChanged)
            OnStateChanged();
    }

    double rate_;
    std::chrono::milliseconds latency_;
    StreamLog& log_;
    int64_t buffer_ = 0;
    mutable int64_t played_ = 0;
    mutable double carry_ = 0;
    mutable Clock::time_point last_;
    mutable std::vector<std::pair<Clock::time_point, int64_t>> history_;
    State state_ = State::Stopped;
};

class RealTimeOutput : public TSoundOutput {
public:
    std::deque<StreamLog> streams;

    int DeviceCount() override { return 1; }
    bool Exists(int deviceId) override { return deviceId == WAVE_MAPPER || deviceId == 0; }
    uint32_t Check(int deviceId, const TWaveFormat&) override
    {
        return Exists(deviceId) ? MMSYSERR_NOERROR : MMSYSERR_BADDEVICEID;
    }
    std::unique_ptr<TSoundStream> Stream(int, const TWaveFormat& f) override
    {
        streams.emplace_back();
        return std::make_unique<RealTimeStream>(double(f.SamplesPerSec) * f.BlockAlign,
                                                std::chrono::milliseconds(30), streams.back());
    }
};

class RealTimeBackend : public TWaveBackend {
public:
    RealTimeOutput output;
    RealTimeBackend() { SetWaveBackend(this); }
    ~RealTimeBackend() override { SetWaveBackend(nullptr); }
    std::unique_ptr<TWaveOutDevice> CreateWaveOut() override { return CreateStreamWaveOut(&output); }
    std::unique_ptr<TMixerDevice> CreateMixer() override { return nullptr; }
};

QString SaveWave(const QString& name, const wavefixture::Format& format, int bytes)
{
    const QString dir = TestRootDir() + "/stream";
    QDir().mkpath(dir);
    QFile f(dir + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(wavefixture::Wave(format, QByteArray(bytes, '\x10')));
    return f.fileName();
}

// Plays the ranges one after another, each opened as the last one finishes (as the player
// window runs through a segment list), then lets the player go.
void PlayOneAfterAnother(const QString& file, const std::vector<std::pair<int64_t, int64_t>>& ranges)
{
    auto player = std::make_unique<TWaveOut>();
    size_t next = 0;
    bool ended = false;
    const auto openNext = [&] {
        if (next == ranges.size()) {
            ended = true;
            return;
        }
        const auto [start, length] = ranges[next++];
        ASSERT_TRUE(player->Open(file, 0x10101, start, length, 0));
    };
    player->OnReady = [&] { player->Resume(); };
    player->OnFinished = [&] { QMetaObject::invokeMethod(player.get(), openNext, Qt::QueuedConnection); };
    openNext();
    ASSERT_TRUE(WaitUntil([&] { return ended; }, 10000));
    player.reset();
}

} // namespace

TEST(StreamWaveOut, SegmentsRunOnInOneStreamAndItsEndIsHeardBeforeItGoes)
{
    RealTimeBackend backend;
    wavefixture::Format mono;   // 8000 Hz 16-bit mono: 16000 bytes a second
    const QString file = SaveWave("s.wav", mono, 8000);
    // Back to back, the first ending within a frame; then the whole file on its own.
    PlayOneAfterAnother(file, {{0, 1601}, {1601, 2400}, {4001, 1000}});
    ASSERT_EQ(backend.output.streams.size(), 1u);
    EXPECT_EQ(backend.output.streams[0].taken, 1600 + 2400 + 1000);   // whole frames only
    ASSERT_TRUE(WaitUntil([&] { return backend.output.streams[0].unheard >= 0; }));
    EXPECT_EQ(backend.output.streams[0].unheard, 0);

    // Another format needs a stream of its own; the first is let go once it has been heard.
    wavefixture::Format stereo;
    stereo.channels = 2;
    const QString other = SaveWave("t.wav", stereo, 6400);
    auto player = std::make_unique<TWaveOut>();
    bool done = false;
    player->OnReady = [&] { player->Resume(); };
    player->OnFinished = [&] { done = true; };
    ASSERT_TRUE(player->Open(file, 0x10101, 0, 1600, 0));
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    done = false;
    ASSERT_TRUE(player->Open(other, 0x10101, 0, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    player.reset();
    ASSERT_EQ(backend.output.streams.size(), 3u);
    EXPECT_EQ(backend.output.streams[2].taken, 6400);
    ASSERT_TRUE(WaitUntil([&] { return backend.output.streams[1].unheard >= 0 && backend.output.streams[2].unheard >= 0; }));
    EXPECT_EQ(backend.output.streams[1].unheard, 0);
    EXPECT_EQ(backend.output.streams[2].unheard, 0);
}
