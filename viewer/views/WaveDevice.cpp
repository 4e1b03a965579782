// The wave output over a sound stream (Qt Multimedia's audio sink on the machine), fed from
// the queue of written buffers by a short timer; a buffer is reported played once the stream
// has processed its last byte. The end of an opening sounds on: the next opening of the same
// format goes on in the same stream, and a stream is stopped only once it has been heard.
#include "WaveDevice.h"

#include "Timing.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <deque>
#include <list>
#include <optional>

namespace ziruvav {

// Looks the code up in a fixed table; a code not listed gets a general text with its number.
// Language 1 selects English, and any other value falls back to Polish.
QString WaveErrorText(uint32_t code, int language)
{
    struct Text {
        uint32_t code;
        const char* pl;
        const char* en;
    };
    static const Text texts[] = {
        {MMSYSERR_NOERROR, "Brak błędu.", "No error."},
        {MMSYSERR_ERROR, "Nieokreślony błąd urządzenia dźwiękowego.",
         "Unspecified sound device error."},
        {MMSYSERR_BADDEVICEID, "Brak urządzenia dźwiękowego o podanym numerze.",
         "There is no sound device of that number."},
        {MMSYSERR_NOTENABLED, "Sterownik urządzenia dźwiękowego nie jest włączony.",
         "The sound device driver is not enabled."},
        {MMSYSERR_ALLOCATED, "Urządzenie dźwiękowe jest zajęte.", "The sound device is busy."},
        {MMSYSERR_INVALHANDLE, "Urządzenie dźwiękowe nie jest otwarte.",
         "The sound device is not open."},
        {MMSYSERR_NODRIVER, "Brak urządzenia do odtwarzania dźwięku.",
         "There is no sound output device."},
        {MMSYSERR_NOMEM, "Brak pamięci dla urządzenia dźwiękowego.",
         "Out of memory for the sound device."},
        {MMSYSERR_NOTSUPPORTED, "Urządzenie dźwiękowe nie obsługuje tej funkcji.",
         "The sound device does not support this function."},
        {MMSYSERR_INVALFLAG, "Nieprawidłowa kombinacja znaczników.",
         "An invalid combination of flags."},
        {MMSYSERR_INVALPARAM, "Nieprawidłowy parametr.", "An invalid parameter."},
        {WAVERR_BADFORMAT, "Urządzenie dźwiękowe nie odtwarza tego formatu dźwięku.",
         "The sound device cannot play this sound format."},
        {WAVERR_STILLPLAYING, "Urządzenie dźwiękowe wciąż odtwarza.",
         "The sound device is still playing."},
        {WAVERR_UNPREPARED, "Bufor dźwięku nie jest przygotowany.",
         "The sound buffer is not prepared."},
    };
    for (const Text& t : texts)
        if (t.code == code)
            return QString::fromUtf8(language == 1 ? t.en : t.pl);
    return language == 1 ? QStringLiteral("Sound device error %1.").arg(code)
                         : QStringLiteral("Błąd urządzenia dźwiękowego %1.").arg(code);
}

// Covers the three codes TWaveOut reports for a source it cannot use: 2 for a missing file, 5 for
// one that does not open, 13 for data without a usable WAV header. Others get a general text with
// the number.
QString WaveFileErrorText(uint32_t code, int language)
{
    if (code == 2)
        return language == 1 ? QStringLiteral("The sound file cannot be found.")
                             : QString::fromUtf8("Nie można odnaleźć pliku dźwiękowego.");
    if (code == 5)
        return language == 1 ? QStringLiteral("Access to the sound file is denied.")
                             : QString::fromUtf8("Brak dostępu do pliku dźwiękowego.");
    if (code == 13)
        return language == 1 ? QStringLiteral("The file is not a readable WAV sound file.")
                             : QString::fromUtf8("Plik nie jest czytelnym plikiem dźwiękowym WAV.");
    return language == 1 ? QStringLiteral("File error %1.").arg(code)
                         : QString::fromUtf8("Błąd pliku %1.").arg(code);
}

namespace {

// The volume of the program's sound output, kept for every device it opens.
double& ProgramVolume()
{
    static double volume = 1.0;
    return volume;
}

// The average byte rate is left out, because the device works out its own rate from SamplesPerSec
// and BlockAlign, and both are compared here.
bool SameFormat(const TWaveFormat& a, const TWaveFormat& b)
{
    return a.FormatTag == b.FormatTag && a.Channels == b.Channels && a.SamplesPerSec == b.SamplesPerSec
           && a.BlockAlign == b.BlockAlign && a.BitsPerSample == b.BitsPerSample;
}

// A stream whose device has let it go, kept until it has sounded its last bytes: it ran dry
// and then the time of its whole buffer passed (what the sound server still holds), or it
// stopped; three seconds at the most.
class TFinishingStreams : public QObject {
public:
    // Takes the stream over for good; a null one is ignored, so callers can pass lingering_
    // without a test. byteRate is needed only to turn the stream's buffer size into a time.
    static void Adopt(std::unique_ptr<TSoundStream> stream, double byteRate)
    {
        if (!stream)
            return;
        // A suspended stream would never run dry, so it has to play on to reach its end.
        if (stream->GetState() == TSoundStream::State::Suspended)
            stream->Resume();
        // The callback captures the device that let the stream go, and that device may be
        // destroyed before the stream has finished.
        stream->OnStateChanged = nullptr;
        TFinishingStreams& f = Instance();
        // A buffer of 32768 bytes at 176400 bytes a second lasts 185.8 ms, rounded up to 186; with
        // the 50 ms added below, the stream is kept 236 ms after running dry.
        const int bufferMs = byteRate > 0 ? int(std::ceil(double(stream->BufferSize()) * 1000.0 / byteRate)) : 0;
        f.streams_.push_back({std::move(stream), bufferMs + 50, plat::Deadline(3000), std::nullopt});
        f.timer_.start();
        f.Check();
    }
private:
    struct Entry {
        std::unique_ptr<TSoundStream> stream;
        int tailMs;                            // what the server may hold after it ran dry
        // Set once at adoption, so a stream that never reports running dry is still stopped.
        plat::Deadline latest;
        std::optional<plat::Deadline> heard;   // from the moment it ran dry
    };

    static TFinishingStreams& Instance()
    {
        // Freed with the application, taking its streams along.
        static TFinishingStreams* f = new TFinishingStreams(QCoreApplication::instance());
        return *f;
    }
    explicit TFinishingStreams(QObject* parent) : QObject(parent)
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] { Check(); });
    }
    ~TFinishingStreams() override
    {
        for (Entry& e : streams_)
            e.stream->Stop();
    }
    // Runs every 20 ms while streams remain. A stream that goes idle gets its tail time once,
    // since restarting the clock at each tick would keep it from expiring; a stream found active
    // again loses it and must run dry anew.
    void Check()
    {
        for (auto it = streams_.begin(); it != streams_.end();) {
            const TSoundStream::State s = it->stream->GetState();
            if (s == TSoundStream::State::Idle && !it->heard)
                it->heard = plat::Deadline(it->tailMs);
            else if (s == TSoundStream::State::Active)
                it->heard.reset();
            if (s == TSoundStream::State::Stopped || it->stream->Failed() || it->latest.Expired()
                || (it->heard && it->heard->Expired())) {
                it->stream->Stop();
                it = streams_.erase(it);
            } else {
                ++it;
            }
        }
        if (streams_.empty())
            timer_.stop();
    }

    std::list<Entry> streams_;
    plat::PreciseTimer timer_;
};

// Plays written buffers through one sound stream that may span several openings, so positions are
// kept as byte counts since the stream's start. If an earlier opening gave the stream 10000 bytes,
// openedAt_ and base_ start at 10000 for the next one, and with 12000 bytes processed its position
// is 2000. Pump moves data from the queue to the stream and reports buffers as done; Reset empties
// the queue, and Close demands that it be empty.
class TStreamWaveOutDevice : public TWaveOutDevice {
public:
    explicit TStreamWaveOutDevice(TSoundOutput& output) : output_(output)
    {
        pump_.setInterval(10);
        QObject::connect(&pump_, &QTimer::timeout, [this] { Pump(); });
    }
    // A stream still open is cut off at once, while the end of an already closed opening is handed
    // on to finish sounding.
    ~TStreamWaveOutDevice() override
    {
        pump_.stop();
        if (stream_)
            stream_->Stop();
        TFinishingStreams::Adopt(std::move(lingering_), lingeringRate_);
    }

    int DeviceCount() override { return output_.DeviceCount(); }

    // The volume belongs to the program and not to a device, so a device has one as soon as it
    // exists.
    bool HasVolume(int deviceId) override { return output_.Exists(deviceId); }

    uint32_t Open(int deviceId, const TWaveFormat& format) override
    {
        if (stream_)
            return MMSYSERR_ALLOCATED;
        if (deviceId != WAVE_MAPPER && (deviceId < 0 || deviceId >= DeviceCount()))
            return MMSYSERR_BADDEVICEID;
        if (const uint32_t r = output_.Check(deviceId, format))
            return r;
        const double rate = double(format.SamplesPerSec) * format.BlockAlign;
        // The end of the last opening still sounds: this one follows it in the same stream.
        if (lingering_ && lingeringDevice_ == deviceId && SameFormat(lingeringFormat_, format)
            && !lingering_->Failed()) {
            stream_ = std::move(lingering_);
            // Close took the callback away when it set the stream aside, so it has to be put back
            // for failures to be noticed.
            stream_->OnStateChanged = [this] { StreamChanged(); };
        } else {
            TFinishingStreams::Adopt(std::move(lingering_), lingeringRate_);
            byteRate_ = rate;
            blockAlign_ = std::max<int>(1, format.BlockAlign);
            if (!StartStream(deviceId, format))
                return MMSYSERR_ERROR;
        }
        deviceId_ = deviceId;
        format_ = format;
        byteRate_ = rate;
        blockAlign_ = std::max<int>(1, format.BlockAlign);
        // For a fresh stream written_ is 0. For one carried on, it is what earlier openings gave
        // it, which must not count toward this opening's position.
        openedAt_ = written_;
        base_ = written_;
        paused_ = false;
        suspended_ = false;
        pump_.start();
        if (Notify)
            Notify(TWaveNotice::Open, -1);
        return MMSYSERR_NOERROR;
    }

    uint32_t Write(int index, const char* data, int length) override
    {
        if (!stream_)
            return MMSYSERR_INVALHANDLE;
        if (failed_)
            return MMSYSERR_ERROR;
        // Whole frames only: a range's end need not be one, and the stream may go on with
        // the next opening.
        const int whole = std::max(0, length - length % blockAlign_);
        // Raised before the buffer is queued, because the buffer's end is the stream count after
        // its last byte. A length of 8191 with 4-byte frames adds 8188.
        written_ += whole;
        queue_.push_back({index, QByteArray(data, whole), 0, written_});
        // Sends what fits straight away instead of waiting for the next tick. Notify can be called
        // from in here, before Write has returned. The data was copied into the queue, so the
        // caller may reuse its memory.
        Pump();
        return MMSYSERR_NOERROR;
    }

    uint32_t Pause() override
    {
        if (!stream_)
            return MMSYSERR_INVALHANDLE;
        // This flag alone stops Pump from handing over more data; suspending the stream is needed
        // only when some of this opening's bytes are already in it.
        paused_ = true;
        // Nothing of this opening in the stream yet: the last one's end sounds on.
        if (Sent() > openedAt_) {
            stream_->Suspend();
            suspended_ = true;
        }
        return MMSYSERR_NOERROR;
    }

    uint32_t Restart() override
    {
        if (!stream_)
            return MMSYSERR_INVALHANDLE;
        paused_ = false;
        // Resumes only a stream that Pause really suspended; after a pause with nothing sent,
        // clearing paused_ and pumping is enough to start.
        if (suspended_)
            stream_->Resume();
        suspended_ = false;
        Pump();
        return MMSYSERR_NOERROR;
    }

    // Gives back the queued buffers as done without playing them out, ends a pause and sets the
    // position to zero. The device stays open and can be written to again.
    uint32_t Reset() override
    {
        if (!stream_)
            return MMSYSERR_INVALHANDLE;
        std::deque<Buffer> returned;
        // The queue is emptied first, so that Processed and Sent see no waiting buffers from here
        // on and a listener that writes during the notices below starts with a clean queue.
        returned.swap(queue_);
        // Bytes that really reached the stream: with 65536 written and 40960 still waiting, 24576.
        const int64_t sent = written_ - Unsent(returned);
        if (sent > openedAt_ && !returned.empty()) {
            // What this opening has in the stream goes at once.
            stream_->Stop();
            stream_.reset();
            // A failed restart is not returned by this call; Write refuses data from then on.
            if (!StartStream(deviceId_, format_))
                failed_ = true;
            // StartStream has set written_ and base_ to zero for the new stream, and openedAt_ has
            // to match them.
            openedAt_ = 0;
        } else {
            // Nothing waits in the stream, or only what it sounds to the end.
            written_ = sent;
            // Needs the corrected written_ from the line above, since Processed is limited by it.
            // The maximum keeps the position at zero while an earlier opening's end is still
            // sounding.
            base_ = std::max(openedAt_, Processed());
        }
        if (suspended_ && stream_)
            stream_->Resume();
        suspended_ = false;
        paused_ = false;
        // Sent last, when the counters and flags already describe the reset device, because a
        // listener may call straight back into it.
        for (const Buffer& b : returned)
            if (Notify)
                Notify(TWaveNotice::Done, b.index);
        return MMSYSERR_NOERROR;
    }

    uint32_t Close() override
    {
        if (!stream_)
            return MMSYSERR_INVALHANDLE;
        // Reset has to come first: the queue must be empty, or buffers would be lost without a
        // Done notice.
        if (!queue_.empty())
            return WAVERR_STILLPLAYING;
        pump_.stop();
        // The stream has to run to sound its end, even when the player was closed during a pause.
        if (suspended_)
            stream_->Resume();
        suspended_ = false;
        // Kept for the next opening; let go once it has sounded its end.
        TFinishingStreams::Adopt(std::move(lingering_), lingeringRate_);
        // A failed stream has no end left to sound and must not be carried into the next opening.
        if (failed_) {
            stream_->Stop();
            stream_.reset();
        } else {
            stream_->OnStateChanged = nullptr;
            lingering_ = std::move(stream_);
            lingeringDevice_ = deviceId_;
            lingeringFormat_ = format_;
            lingeringRate_ = byteRate_;
        }
        if (Notify)
            Notify(TWaveNotice::Close, -1);
        return MMSYSERR_NOERROR;
    }

    uint32_t GetPosition(int64_t& bytes) override
    {
        if (!stream_)
            return MMSYSERR_INVALHANDLE;
        // Processed can lie below base_ while the last opening's end is still sounding; the
        // position stays at 0 until this opening's first byte is played.
        bytes = std::max<int64_t>(0, Processed() - base_);
        return MMSYSERR_NOERROR;
    }

    uint32_t GetVolume(uint32_t& packed) override
    {
        // The same 16-bit level goes into the low and the high word: a volume of 0.5 becomes
        // 32768, packed as 0x80008000.
        const uint32_t v = uint32_t(std::lround(std::clamp(ProgramVolume(), 0.0, 1.0) * 65535));
        packed = v | (v << 16);
        return MMSYSERR_NOERROR;
    }

    uint32_t SetVolume(uint32_t packed) override
    {
        // There is one volume for both channels, so the louder word counts: 0x4000C000 sets 0xC000
        // / 65535, about 0.75. It is stored even without a stream and used when the next one
        // starts.
        const uint32_t v = std::max(packed & 0xFFFF, packed >> 16);
        ProgramVolume() = v / 65535.0;
        if (stream_)
            stream_->SetVolume(ProgramVolume());
        return MMSYSERR_NOERROR;
    }

private:
    struct Buffer {
        int index;
        QByteArray data;
        qsizetype sent;   // bytes handed to the stream
        int64_t end;      // stream byte count at the buffer's last byte
    };

    bool StartStream(int deviceId, const TWaveFormat& format)
    {
        stream_ = output_.Stream(deviceId, format);
        written_ = 0;
        base_ = 0;
        failed_ = false;
        if (!stream_)
            return false;
        stream_->OnStateChanged = [this] { StreamChanged(); };
        // The sound server starts playing once its buffer is full: it must hold less than
        // the player keeps queued (eight buffers of 8192 bytes).
        const double rate = double(format.SamplesPerSec) * format.BlockAlign;
        // Aims at a fifth of a second within fixed bounds: 176400 bytes a second would give 35280
        // and is held at 32768, half of the player's 65536 queued bytes, while 8000 bytes a second
        // would give 1600 and is raised to 2048. The next line cuts the size to whole frames.
        const int64_t buffer = int64_t(std::clamp(rate / 5, 2048.0, 32768.0));
        return stream_->Start(buffer - buffer % std::max<int>(1, format.BlockAlign), ProgramVolume())
               && !stream_->Failed();
    }

    // Only a failure needs an answer here; running dry and progress are picked up by Pump's timer.
    void StreamChanged()
    {
        if (stream_ && stream_->Failed())
            StreamFailed();
    }

    // Bytes the stream has played: what it reports as processed, no more than what has left
    // its buffer; all it was given once it ran dry.
    int64_t Processed() const
    {
        if (!stream_)
            return 0;
        // An idle stream with nothing left to send has played everything, so the last buffer can
        // be reported even if the processed time falls a little short of its end.
        if (stream_->GetState() == TSoundStream::State::Idle && Unsent(queue_) == 0)
            return written_;
        int64_t bytes = int64_t(double(stream_->ProcessedUSecs()) * byteRate_ / 1e6);
        bytes -= bytes % blockAlign_;
        // Bytes still in the stream's buffer cannot have been played: with 40000 sent and 8000
        // held, the result is at most 32000, whatever the processed time says.
        const int64_t held = std::max<int64_t>(0, stream_->BufferSize() - stream_->BytesFree());
        return std::clamp<int64_t>(bytes, 0, std::max<int64_t>(0, Sent() - held));
    }

    // Takes the queue as an argument because Reset has to count one it has already swapped out.
    static int64_t Unsent(const std::deque<Buffer>& queue)
    {
        int64_t n = 0;
        for (const Buffer& b : queue)
            n += b.data.size() - b.sent;
        return n;
    }
    int64_t Sent() const { return written_ - Unsent(queue_); }

    // First hands waiting bytes to the stream, unless paused, then reports the buffers whose last
    // byte has been played. Runs every 10 ms while open, and also directly from Write and Restart.
    void Pump()
    {
        if (!stream_)
            return;
        if (!paused_) {
            for (Buffer& b : queue_) {
                while (b.sent < b.data.size()) {
                    const int64_t room = stream_->BytesFree();
                    if (room <= 0)
                        break;
                    const int64_t n = stream_->Write(b.data.constData() + b.sent,
                                                     std::min<int64_t>(room, b.data.size() - b.sent));
                    // A stream that takes nothing ends the attempt; the rest waits for the next
                    // tick instead of looping here.
                    if (n <= 0)
                        break;
                    b.sent += n;
                }
                // The next buffer must not overtake one that is only partly sent, or the bytes
                // would sound out of order.
                if (b.sent < b.data.size())
                    break;
            }
        }
        const int64_t played = Processed();
        // Buffers end in rising order, so the front one decides: with ends at 8192 and 16384 and
        // 9000 bytes played, only the first is reported.
        while (!queue_.empty() && queue_.front().sent == queue_.front().data.size()
               && queue_.front().end <= played) {
            // The index is copied and the buffer removed before Notify, so a listener that changes
            // the queue meets no half-finished entry. It may also close the device, hence the test
            // after the call.
            const int index = queue_.front().index;
            queue_.pop_front();
            if (Notify)
                Notify(TWaveNotice::Done, index);
            if (!stream_)
                return;
        }
    }

    // The sound output went away: the buffers come back so that playing ends.
    void StreamFailed()
    {
        // Set before the notices go out, so that a refill is refused. TWaveOut answers that
        // refusal by closing, which is how playing comes to its end.
        failed_ = true;
        std::deque<Buffer> returned;
        returned.swap(queue_);
        for (const Buffer& b : returned)
            if (Notify)
                Notify(TWaveNotice::Done, b.index);
    }

    // Held by reference, so the output has to outlive the device.
    TSoundOutput& output_;
    plat::PreciseTimer pump_;
    // Null while the device is closed, which is what the calls above test for.
    std::unique_ptr<TSoundStream> stream_;
    std::unique_ptr<TSoundStream> lingering_;   // the last opening's, sounding its end
    int lingeringDevice_ = WAVE_MAPPER;
    TWaveFormat lingeringFormat_;
    double lingeringRate_ = 0;
    int deviceId_ = WAVE_MAPPER;
    TWaveFormat format_;
    std::deque<Buffer> queue_;
    double byteRate_ = 0;
    int blockAlign_ = 1;
    int64_t written_ = 0;    // every byte given to the stream since its start
    int64_t openedAt_ = 0;   // what it had been given before this opening
    int64_t base_ = 0;       // where this opening's position counts from
    bool paused_ = false;
    // True only if the stream itself was suspended; paused_ can be set without it when nothing of
    // this opening had been sent.
    bool suspended_ = false;
    bool failed_ = false;
};

// The machine's outputs through Qt Multimedia.
QAudioFormat ToAudioFormat(const TWaveFormat& format)
{
    QAudioFormat f;
    // Capped so that the conversion to int cannot turn negative; TQtSoundOutput::Check refuses
    // such rates anyway.
    f.setSampleRate(int(std::min<uint32_t>(format.SamplesPerSec, 0x7FFFFFFF)));
    f.setChannelCount(format.Channels);
    // Combinations not listed, such as 24-bit PCM, become Unknown, which Check answers with
    // WAVERR_BADFORMAT.
    const int bits = format.BitsPerSample;
    if (format.FormatTag == WaveFormatPcm && bits == 8)
        f.setSampleFormat(QAudioFormat::UInt8);
    else if (format.FormatTag == WaveFormatPcm && bits == 16)
        f.setSampleFormat(QAudioFormat::Int16);
    else if (format.FormatTag == WaveFormatPcm && bits == 32)
        f.setSampleFormat(QAudioFormat::Int32);
    else if (format.FormatTag == WaveFormatFloat && bits == 32)
        f.setSampleFormat(QAudioFormat::Float);
    else
        f.setSampleFormat(QAudioFormat::Unknown);
    return f;
}

class TQtSoundStream : public TSoundStream {
public:
    TQtSoundStream(const QAudioDevice& device, const QAudioFormat& format) : sink_(device, format)
    {
        // The callback is looked up at each change, because the device sets and clears it while
        // the sink lives on.
        QObject::connect(&sink_, &QAudioSink::stateChanged, &sink_, [this](QAudio::State) {
            if (OnStateChanged)
                OnStateChanged();
        });
    }
    bool Start(int64_t bufferBytes, double volume) override
    {
        // The buffer size has to be set before start(), as the sink takes it into account only
        // when it opens.
        sink_.setBufferSize(qsizetype(bufferBytes));
        sink_.setVolume(volume);
        // Started without a source, the sink returns a device to write into. The sink owns it, so
        // io_ is never deleted here.
        io_ = sink_.start();
        return io_ != nullptr;
    }
    int64_t Write(const char* data, int64_t length) override { return io_ ? io_->write(data, length) : -1; }
    int64_t BytesFree() const override { return sink_.bytesFree(); }
    int64_t BufferSize() const override { return sink_.bufferSize(); }
    int64_t ProcessedUSecs() const override { return sink_.processedUSecs(); }
    State GetState() const override
    {
        switch (sink_.state()) {
        case QAudio::ActiveState: return State::Active;
        case QAudio::SuspendedState: return State::Suspended;
        case QAudio::IdleState: return State::Idle;
        default: return State::Stopped;
        }
    }
    // An underrun is no failure: it happens when the queue runs dry, as it does at the end of each
    // range, and the stream can take more data afterwards.
    bool Failed() const override { return sink_.error() != QAudio::NoError && sink_.error() != QAudio::UnderrunError; }
    void Suspend() override { sink_.suspend(); }
    void Resume() override { sink_.resume(); }
    void Stop() override
    {
        // Cleared along with the stop, because the sink's device is no longer usable; a later
        // Write then returns -1.
        io_ = nullptr;
        sink_.stop();
    }
    void SetVolume(double volume) override { sink_.setVolume(volume); }

private:
    QAudioSink sink_;
    QIODevice* io_ = nullptr;
};

// Device numbers are places in Qt's current list of outputs, read anew at each call, so a number
// can come to mean another device when outputs are plugged in or removed.
class TQtSoundOutput : public TSoundOutput {
public:
    int DeviceCount() override { return int(QMediaDevices::audioOutputs().size()); }
    bool Exists(int deviceId) override { return !DeviceOf(deviceId).isNull(); }
    uint32_t Check(int deviceId, const TWaveFormat& format) override
    {
        if (deviceId != WAVE_MAPPER && (deviceId < 0 || deviceId >= DeviceCount()))
            return MMSYSERR_BADDEVICEID;
        const QAudioDevice device = DeviceOf(deviceId);
        if (device.isNull())
            return MMSYSERR_NODRIVER;
        const QAudioFormat f = ToAudioFormat(format);
        // The block align must match the tightly packed sample size, 2 * 16 / 8 = 4 for 16-bit
        // stereo, since Qt derives its frame size from channels and sample format alone.
        if (f.sampleFormat() == QAudioFormat::Unknown || format.SamplesPerSec > 0x7FFFFFFF
            || format.BlockAlign != format.Channels * format.BitsPerSample / 8 || !device.isFormatSupported(f))
            return WAVERR_BADFORMAT;
        return MMSYSERR_NOERROR;
    }
    std::unique_ptr<TSoundStream> Stream(int deviceId, const TWaveFormat& format) override
    {
        return std::make_unique<TQtSoundStream>(DeviceOf(deviceId), ToAudioFormat(format));
    }

private:
    // A number outside the list gives a null device, which Exists and Check turn into their
    // answers.
    static QAudioDevice DeviceOf(int deviceId)
    {
        if (deviceId == WAVE_MAPPER)
            return QMediaDevices::defaultAudioOutput();
        const QList<QAudioDevice> all = QMediaDevices::audioOutputs();
        return deviceId >= 0 && deviceId < all.size() ? all[deviceId] : QAudioDevice();
    }
};

TSoundOutput& QtSoundOutput()
{
    static TQtSoundOutput output;
    return output;
}

// The Qt Multimedia backend has no system mixer.
class TNoMixer : public TMixerDevice {
public:
    bool Open() override { return false; }
    int DestinationCount() override { return 0; }
    bool Destination(int, TMixerLine&) override { return false; }
    bool Source(int, int, TMixerLine&) override { return false; }
    bool LineControls(uint32_t, std::vector<TMixerControl>&) override { return false; }
    bool GetValues(uint32_t, std::vector<uint32_t>&) override { return false; }
    bool SetValues(uint32_t, const std::vector<uint32_t>&) override { return false; }
};

// Used whenever no other backend has been set; each call creates a new device that belongs to the
// caller.
class TQtWaveBackend : public TWaveBackend {
public:
    std::unique_ptr<TWaveOutDevice> CreateWaveOut() override
    {
        return CreateStreamWaveOut();
    }
    std::unique_ptr<TMixerDevice> CreateMixer() override { return std::make_unique<TNoMixer>(); }
};

// Not owned: whoever sets it keeps it alive while it is in use. Null selects the Qt backend.
TWaveBackend* g_backend = nullptr;

} // namespace

// A null output selects the shared Qt one. An output passed in stays the caller's and must outlive
// the device, which keeps only a reference.
std::unique_ptr<TWaveOutDevice> CreateStreamWaveOut(TSoundOutput* output)
{
    return std::make_unique<TStreamWaveOutDevice>(output ? *output : QtSoundOutput());
}

// The choice is made at each call, but TWaveOut asks only in its constructor, so a change of
// backend reaches just the players created afterwards.
TWaveBackend& WaveBackend()
{
    static TQtWaveBackend qtBackend;
    return g_backend ? *g_backend : qtBackend;
}

void SetWaveBackend(TWaveBackend* backend) { g_backend = backend; }

} // namespace ziruvav
