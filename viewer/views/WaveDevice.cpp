// The wave output over Qt Multimedia: one audio sink per opened device, fed from the
// queue of written buffers by a short timer; a buffer is reported played once the
// sink has processed its last byte.
#include "WaveDevice.h"

#include "Timing.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <deque>

namespace ziruvav {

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

class TQtWaveOutDevice : public TWaveOutDevice {
public:
    TQtWaveOutDevice()
    {
        pump_.setInterval(10);
        QObject::connect(&pump_, &QTimer::timeout, [this] { Pump(); });
    }
    ~TQtWaveOutDevice() override { DropSink(false); }

    int DeviceCount() override { return int(QMediaDevices::audioOutputs().size()); }

    bool HasVolume(int deviceId) override { return !DeviceOf(deviceId).isNull(); }

    uint32_t Open(int deviceId, const TWaveFormat& format) override
    {
        if (sink_)
            return MMSYSERR_ALLOCATED;
        if (deviceId != WAVE_MAPPER && (deviceId < 0 || deviceId >= DeviceCount()))
            return MMSYSERR_BADDEVICEID;
        device_ = DeviceOf(deviceId);
        if (device_.isNull())
            return MMSYSERR_NODRIVER;
        QAudioFormat f;
        f.setSampleRate(int(format.SamplesPerSec));
        f.setChannelCount(format.Channels);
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
            return WAVERR_BADFORMAT;
        if (format.SamplesPerSec > 0x7FFFFFFF || format.BlockAlign != format.Channels * bits / 8
            || !device_.isFormatSupported(f))
            return WAVERR_BADFORMAT;
        format_ = f;
        byteRate_ = double(format.SamplesPerSec) * format.BlockAlign;
        blockAlign_ = format.BlockAlign;
        if (!StartSink())
            return MMSYSERR_ERROR;
        paused_ = false;
        pump_.start();
        if (Notify)
            Notify(TWaveNotice::Open, -1);
        return MMSYSERR_NOERROR;
    }

    uint32_t Write(int index, const char* data, int length) override
    {
        if (!sink_)
            return MMSYSERR_INVALHANDLE;
        if (sinkFailed_)
            return MMSYSERR_ERROR;
        written_ += length;
        queue_.push_back({index, QByteArray(data, length), 0, written_});
        Pump();
        return MMSYSERR_NOERROR;
    }

    uint32_t Pause() override
    {
        if (!sink_)
            return MMSYSERR_INVALHANDLE;
        paused_ = true;
        sink_->suspend();
        return MMSYSERR_NOERROR;
    }

    uint32_t Restart() override
    {
        if (!sink_)
            return MMSYSERR_INVALHANDLE;
        paused_ = false;
        sink_->resume();
        Pump();
        return MMSYSERR_NOERROR;
    }

    uint32_t Reset() override
    {
        if (!sink_)
            return MMSYSERR_INVALHANDLE;
        if (queue_.empty()) {
            // Nothing is waiting: what the sink still holds ends as it plays.
            base_ = Processed();
            if (paused_)
                sink_->resume();
            paused_ = false;
            return MMSYSERR_NOERROR;
        }
        std::deque<Buffer> returned;
        returned.swap(queue_);
        DropSink(false);
        if (!StartSink())
            sinkFailed_ = true;
        paused_ = false;
        for (const Buffer& b : returned)
            if (Notify)
                Notify(TWaveNotice::Done, b.index);
        return MMSYSERR_NOERROR;
    }

    uint32_t Close() override
    {
        if (!sink_)
            return MMSYSERR_INVALHANDLE;
        if (!queue_.empty())
            return WAVERR_STILLPLAYING;
        pump_.stop();
        DropSink(true);
        if (Notify)
            Notify(TWaveNotice::Close, -1);
        return MMSYSERR_NOERROR;
    }

    uint32_t GetPosition(int64_t& bytes) override
    {
        if (!sink_)
            return MMSYSERR_INVALHANDLE;
        bytes = std::max<int64_t>(0, Processed() - base_);
        return MMSYSERR_NOERROR;
    }

    uint32_t GetVolume(uint32_t& packed) override
    {
        const uint32_t v = uint32_t(std::lround(std::clamp(ProgramVolume(), 0.0, 1.0) * 65535));
        packed = v | (v << 16);
        return MMSYSERR_NOERROR;
    }

    uint32_t SetVolume(uint32_t packed) override
    {
        const uint32_t v = std::max(packed & 0xFFFF, packed >> 16);
        ProgramVolume() = v / 65535.0;
        if (sink_)
            sink_->setVolume(ProgramVolume());
        return MMSYSERR_NOERROR;
    }

private:
    struct Buffer {
        int index;
        QByteArray data;
        qsizetype sent;   // bytes handed to the sink
        int64_t end;      // sink byte count at the buffer's last byte
    };

    static QAudioDevice DeviceOf(int deviceId)
    {
        if (deviceId == WAVE_MAPPER)
            return QMediaDevices::defaultAudioOutput();
        const QList<QAudioDevice> all = QMediaDevices::audioOutputs();
        return deviceId >= 0 && deviceId < all.size() ? all[deviceId] : QAudioDevice();
    }

    bool StartSink()
    {
        sink_ = new QAudioSink(device_, format_);
        // The sound server starts playing once its buffer is full: it must hold less than
        // the player keeps queued (eight buffers of 8192 bytes).
        const int buffer = int(std::clamp(byteRate_ / 5, 2048.0, 32768.0));
        sink_->setBufferSize(buffer - buffer % std::max(1, blockAlign_));
        sink_->setVolume(ProgramVolume());
        io_ = sink_->start();
        written_ = 0;
        base_ = 0;
        sinkFailed_ = false;
        QObject::connect(sink_, &QAudioSink::stateChanged, sink_, [this](QAudio::State) {
            if (sink_ && sink_->error() != QAudio::NoError && sink_->error() != QAudio::UnderrunError)
                SinkFailed();
        });
        return io_ != nullptr && sink_->error() == QAudio::NoError;
    }

    // A sink that still sounds its last bytes is let go once it has played them.
    void DropSink(bool letFinish)
    {
        if (!sink_)
            return;
        QAudioSink* s = sink_;
        sink_ = nullptr;
        io_ = nullptr;
        QObject::disconnect(s, nullptr, nullptr, nullptr);
        if (letFinish && s->state() == QAudio::ActiveState) {
            QObject::connect(s, &QAudioSink::stateChanged, s, [s](QAudio::State st) {
                if (st != QAudio::ActiveState)
                    s->deleteLater();
            });
            plat::SingleShot(3000, s, [s] { s->deleteLater(); });
            return;
        }
        s->stop();
        delete s;
    }

    // Bytes the sink has played: what it reports as processed, no more than what has
    // left its own buffer; all it was given once it ran dry.
    int64_t Processed() const
    {
        if (!sink_)
            return 0;
        if (sink_->state() == QAudio::IdleState && Unsent() == 0)
            return written_;
        const double us = double(sink_->processedUSecs());
        int64_t bytes = int64_t(us * byteRate_ / 1e6);
        bytes -= bytes % std::max(1, blockAlign_);
        const int64_t held = std::max<qsizetype>(0, sink_->bufferSize() - sink_->bytesFree());
        return std::clamp<int64_t>(bytes, 0, std::max<int64_t>(0, Sent() - held));
    }

    int64_t Unsent() const
    {
        int64_t n = 0;
        for (const Buffer& b : queue_)
            n += b.data.size() - b.sent;
        return n;
    }
    int64_t Sent() const { return written_ - Unsent(); }

    void Pump()
    {
        if (!sink_ || !io_)
            return;
        if (!paused_) {
            for (Buffer& b : queue_) {
                while (b.sent < b.data.size()) {
                    const qsizetype room = sink_->bytesFree();
                    if (room <= 0)
                        break;
                    const qint64 n = io_->write(b.data.constData() + b.sent,
                                                std::min<qsizetype>(room, b.data.size() - b.sent));
                    if (n <= 0)
                        break;
                    b.sent += n;
                }
                if (b.sent < b.data.size())
                    break;
            }
        }
        const int64_t played = Processed();
        while (!queue_.empty() && queue_.front().sent == queue_.front().data.size()
               && queue_.front().end <= played) {
            const int index = queue_.front().index;
            queue_.pop_front();
            if (Notify)
                Notify(TWaveNotice::Done, index);
            if (!sink_)
                return;
        }
    }

    // The sound output went away: the buffers come back so that playing ends.
    void SinkFailed()
    {
        sinkFailed_ = true;
        std::deque<Buffer> returned;
        returned.swap(queue_);
        for (const Buffer& b : returned)
            if (Notify)
                Notify(TWaveNotice::Done, b.index);
    }

    plat::PreciseTimer pump_;
    QAudioDevice device_;
    QAudioFormat format_;
    QAudioSink* sink_ = nullptr;
    QIODevice* io_ = nullptr;
    std::deque<Buffer> queue_;
    double byteRate_ = 0;
    int blockAlign_ = 1;
    int64_t written_ = 0;
    int64_t base_ = 0;
    bool paused_ = false;
    bool sinkFailed_ = false;
};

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

class TQtWaveBackend : public TWaveBackend {
public:
    std::unique_ptr<TWaveOutDevice> CreateWaveOut() override
    {
        return std::make_unique<TQtWaveOutDevice>();
    }
    std::unique_ptr<TMixerDevice> CreateMixer() override { return std::make_unique<TNoMixer>(); }
};

TWaveBackend* g_backend = nullptr;

} // namespace

TWaveBackend& WaveBackend()
{
    static TQtWaveBackend qtBackend;
    return g_backend ? *g_backend : qtBackend;
}

void SetWaveBackend(TWaveBackend* backend) { g_backend = backend; }

} // namespace ziruvav
