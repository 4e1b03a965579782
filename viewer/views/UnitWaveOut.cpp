/*
 * Turns a range of a WAV source into a run of device buffers and keeps them coming until the range
 * and its loops are used up. OpenSource reads the header, works out the byte range and opens the
 * device; queued notices then drive the rest: Open fills the buffers behind a pause, Done refills
 * one, Close releases buffers and stream. The sound starts only with Resume. Seek and a gain
 * change reset the device, and the returned buffers are refilled from the new place. The
 * generation count and stopping_ keep late notices out of another or a closing run.
 */
#include "UnitWaveOut.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace ziruvav {

namespace {

// n / d rounded to the nearest integer, halves to the even neighbour (d > 0).
int64_t RoundDiv(__int128 n, int64_t d)
{
    const bool negative = n < 0;
    // Rounding works on the magnitude, so negative values mirror positive ones. With d = 2, n = 5
    // stays at 2 because the half meets an even q, while n = 7 goes from 3 to 4.
    const __int128 m = negative ? -n : n;
    __int128 q = m / d;
    const __int128 r = m % d;
    if (2 * r > d || (2 * r == d && (q & 1)))
        ++q;
    return int64_t(negative ? -q : q);
}

// Cuts a byte count to whole sample frames: 10 with a block align of 4 gives 8. The test also
// keeps a block align of 0 out of the remainder.
int64_t DownToFrame(int64_t value, int blockAlign)
{
    return blockAlign > 1 ? value - value % blockAlign : value;
}

// Scales the samples in place, rounding halves to even and saturating at the
// sample's range; a byte left over after the last whole sample stays as it is.
void ApplyGain(char* data, int64_t size, int bytesPerSample, double gain)
{
    // 8-bit samples are unsigned with silence at 128, so the gain applies to the distance from
    // there: 192 at 0.5 gives 160, and 200 at 2.0 gives 272, held at 255.
    if (bytesPerSample == 1) {
        for (int64_t i = 0; i < size; ++i) {
            const double v = std::nearbyint((uint8_t(data[i]) - 128) * gain) + 128;
            data[i] = char(uint8_t(std::clamp(v, 0.0, 255.0)));
        }
        return;
    }
    for (int64_t i = 0; i + 1 < size; i += 2) {
        const double v = std::nearbyint(qFromLittleEndian<qint16>(data + i) * gain);
        qToLittleEndian<qint16>(qint16(std::clamp(v, -32768.0, 32767.0)), data + i);
    }
}

} // namespace

uint32_t CompleteWaveFlags(uint32_t flags, bool& valid)
{
    if (!(flags & WaveSourceStream))
        flags |= WaveSourceFile;
    if (!(flags & WaveFileRelative))
        flags |= WaveDataRelative;
    if (!(flags & WaveUnitBits))
        flags |= WaveUnitBytes;
    // The data-relative default was settled before this drop. A sample or millisecond value with
    // the file-relative bit alone is thus left without relativity and found invalid, while one
    // with both bits becomes data-relative.
    if ((flags & WaveUnitBits) != WaveUnitBytes)
        flags &= ~uint32_t(WaveFileRelative);
    const uint32_t unit = flags & WaveUnitBits;
    const uint32_t relativity = flags & WaveRelativeBits;
    valid = (flags & WaveSourceBits) != WaveSourceBits
            && (relativity == WaveDataRelative || relativity == WaveFileRelative)
            && (unit == WaveUnitBytes || unit == WaveUnitSamples || unit == WaveUnitMs);
    return flags;
}

int64_t WaveValueToBytes(int64_t value, uint32_t flags, const TWaveFormat& format)
{
    if (flags & WaveUnitSamples)
        return value * format.BlockAlign;
    // 3 ms at 176400 bytes a second are 529.2, so 529 bytes, which is no whole 4-byte frame;
    // OpenSource and Seek round starts and positions down afterwards. The 128-bit product cannot
    // overflow before the division.
    if (flags & WaveUnitMs)
        return RoundDiv(__int128(value) * format.AvgBytesPerSec, 1000);
    return value;
}

TWaveOut::TWaveOut(QObject* owner)
    : QObject(owner), device_(WaveBackend().CreateWaveOut()), buffers_(BufferCount)
{
    // The device may call Notify from inside its own Open, Write, Reset or Close. Queuing lets
    // that call finish before the player reacts, and the generation is taken when the notice is
    // sent, not when it is handled.
    device_->Notify = [this](TWaveNotice notice, int buffer) {
        const uint64_t generation = generation_;
        QMetaObject::invokeMethod(
            this, [this, notice, buffer, generation] { DeviceNotice(notice, buffer, generation); },
            Qt::QueuedConnection);
    };
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &TWaveOut::PostPosition);
    Reset();
}

TWaveOut::~TWaveOut()
{
    destroying_ = true;
    if (deviceOpen_)
        Close();
    FreeStream();
}

// Gain, loop count, device number and language survive. Clearing stopping_ lets buffers be filled
// again, so notices still queued from the last opening are then held off by the generation alone.
void TWaveOut::Reset()
{
    if (deviceOpen_)
        Close();
    deviceOpen_ = false;
    opened_ = false;
    stopping_ = false;
    paused_ = false;
    for (int i = 0; i < BufferCount; ++i)
        buffers_[size_t(i)] = TWaveBuffer{i, 0, 0, {}};
    lastResult_ = 0;
    timer_.stop();
    header_ = TWaveFileHeader();
    header_.Format.Channels = 2;
    header_.Format.SamplesPerSec = 44100;
    header_.Format.BitsPerSample = 16;
}

// Deletes the stream only if OpenSource opened it as a file; a caller's stream is merely
// forgotten, as it never enters ownedStream_.
void TWaveOut::FreeStream()
{
    stream_ = nullptr;
    ownedStream_.reset();
}

bool TWaveOut::Check(uint32_t result)
{
    lastResult_ = result;
    if (result != MMSYSERR_NOERROR && OnError)
        OnError(result, WaveErrorText(result, language_));
    return result == MMSYSERR_NOERROR;
}

void TWaveOut::ReportFileError(uint32_t code)
{
    if (OnError)
        OnError(code, WaveFileErrorText(code, language_));
}

bool TWaveOut::Open(const QString& fileName, uint32_t flags, int64_t start, int64_t length,
                    int64_t position)
{
    return OpenSource(&fileName, nullptr, flags, start, length, position);
}

bool TWaveOut::Open(QIODevice* stream, uint32_t flags, int64_t start, int64_t length,
                    int64_t position)
{
    // Must come before CompleteWaveFlags, which takes a word without a source bit for a file and
    // would have this call refused for want of a name.
    if (!(flags & WaveSourceBits))
        flags |= WaveSourceStream;
    return OpenSource(nullptr, stream, flags, start, length, position);
}

bool TWaveOut::OpenSource(const QString* fileName, QIODevice* stream, uint32_t flags,
                          int64_t start, int64_t length, int64_t position)
{
    if (deviceOpen_)
        return false;
    bool valid = false;
    flags = CompleteWaveFlags(flags, valid);
    const bool fromFile = flags & WaveSourceFile;
    if (!valid || (fromFile ? fileName == nullptr : stream == nullptr)) {
        Check(MMSYSERR_INVALFLAG);
        return false;
    }
    try {
        Reset();
        if (fromFile) {
            const QFileInfo info(*fileName);
            if (!info.exists() || info.isDir()) {
                ReportFileError(2);
                return false;
            }
            auto file = std::make_unique<QFile>(*fileName);
            if (!file->open(QIODevice::ReadOnly)) {
                ReportFileError(5);
                return false;
            }
            ownedStream_ = std::move(file);
            stream_ = ownedStream_.get();
        } else {
            stream_ = stream;
        }

        bool failed = true;
        const int64_t offset = FindWaveData(stream_, header_, failed);
        if (failed) {
            FreeStream();
            ReportFileError(13);
            return false;
        }
        dataOffset_ = offset;
        dataSize_ = header_.ChunkSize;
        const TWaveFormat& format = header_.Format;
        const int align = format.BlockAlign;
        start = WaveValueToBytes(start, flags, format);
        length = WaveValueToBytes(length, flags, format);
        position = WaveValueToBytes(position, flags, format);

        // A file-relative start ahead of the data becomes the first data byte. Only a
        // data-relative start can still be negative after this, and it counts back from the end:
        // -200 of 1000 bytes gives 800.
        if (flags & WaveFileRelative)
            start = std::max<int64_t>(0, start - dataOffset_);
        if (start < 0)
            start = std::max<int64_t>(0, dataSize_ + start);
        start = std::min(DownToFrame(start, align), dataSize_);
        const int64_t streamSize = stream_->size();
        rangeStart_ = std::min(dataOffset_ + start, streamSize);

        if (length <= 0 || length > dataSize_)
            length = dataSize_;
        // With 1000 data bytes at offset 44 and a start of 800, rangeStart_ is 844 and at most
        // 1044 - 844 = 200 bytes remain. If the stream already ends at 944, the next line cuts
        // that to 100.
        length = std::min(length, dataOffset_ + dataSize_ - rangeStart_);
        length = std::max<int64_t>(0, std::min(length, streamSize - rangeStart_));
        rangeEnd_ = rangeStart_ + length;

        position = DownToFrame(std::clamp<int64_t>(position, 0, length), align);
        stream_->seek(rangeStart_ + position);
        positionBase_ = position;

        // Raised before the device opens, because the Open notice can be sent from inside that
        // call and must carry the new number.
        ++generation_;
        if (!Check(device_->Open(deviceId_, format))) {
            FreeStream();
            if (OnFinished)
                OnFinished();
            return false;
        }
        deviceOpen_ = true;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TWaveOut::DeviceNotice(TWaveNotice notice, int buffer, uint64_t generation)
{
    if (generation != generation_ || destroying_)
        return;
    switch (notice) {
    case TWaveNotice::Open:
        DeviceOpened();
        break;
    case TWaveNotice::Done:
        BufferDone(buffer);
        break;
    case TWaveNotice::Close:
        DeviceClosed();
        break;
    }
}

void TWaveOut::DeviceOpened()
{
    if (stopping_)
        return;
    opened_ = true;
    stopping_ = false;
    // Paused before the first write, so that filling the queue lets nothing of this range sound
    // until Resume.
    if (!Pause())
        return;
    for (int i = 0; i < BufferCount && !stopping_; ++i) {
        TWaveBuffer& b = buffers_[size_t(i)];
        if (b.Data.isEmpty())
            b.Data = QByteArray(qsizetype(bufferSize_), '\0');
        b.Index = i;
        b.Flags = 0;
        b.Length = uint32_t(bufferSize_);
        FillBuffer(i);
    }
    if (stopping_)
        return;
    timer_.start();
    if (OnReady)
        OnReady();
}

// Refills the returned buffer at once. If it stays empty the range is used up, but playing ends
// only when the last buffer still queued has come back too.
void TWaveOut::BufferDone(int index)
{
    if (stopping_ || index < 0 || index >= BufferCount)
        return;
    TWaveBuffer& b = buffers_[size_t(index)];
    b.Flags &= ~WHDR_INQUEUE;
    FillBuffer(index);
    if (!deviceOpen_ || (b.Flags & WHDR_INQUEUE))
        return;
    for (const TWaveBuffer& other : buffers_)
        if (other.Flags & WHDR_INQUEUE)
            return;
    // Nothing is left to play.
    PostPosition();
    Close();
}

void TWaveOut::DeviceClosed()
{
    for (TWaveBuffer& b : buffers_) {
        b.Data.clear();
        b.Flags = 0;
        b.Length = 0;
    }
    FreeStream();
    if (OnFinished)
        OnFinished();
}

// The stream's own position marks how far the range has been queued. A range of 20000 bytes goes
// out as 8192, 8192 and 3616; after that want is 0 and nothing is written, though OnLoad is still
// called.
void TWaveOut::FillBuffer(int index)
{
    TWaveBuffer& b = buffers_[size_t(index)];
    if (stopping_ || b.Data.isEmpty() || !stream_) {
        b.Length = 0;
        return;
    }
    const int64_t want = std::max<int64_t>(0, std::min<int64_t>(bufferSize_, rangeEnd_ - stream_->pos()));
    int64_t got = 0;
    if (want > 0) {
        const TWaveFormat& f = header_.Format;
        const int bytesPerSample = f.Channels ? f.BlockAlign / f.Channels : 0;
        got = std::max<qint64>(0, stream_->read(b.Data.data(), want));
        if (gain_ != 1.0 && (bytesPerSample == 1 || bytesPerSample == 2))
            ApplyGain(b.Data.data(), got, bytesPerSample, gain_);
    }
    b.Length = uint32_t(got);
    if (got != 0) {
        if (Check(device_->Write(index, b.Data.constData(), int(got)))) {
            b.Flags |= WHDR_INQUEUE;
            // At the range's end a loop starts over.
            if (looped_ != 0 && stream_->pos() >= rangeEnd_) {
                // A negative count loops without end. A count of 2 gives three passes: it drops to
                // 1 and then 0 at the first two ends, and the third end finds 0.
                if (looped_ > 0)
                    --looped_;
                stream_->seek(rangeStart_);
                if (OnNextLoop)
                    OnNextLoop();
            }
        } else {
            Close();
        }
    }
    if (OnLoad)
        OnLoad(b, uint32_t(got));
}

bool TWaveOut::Pause()
{
    if (!deviceOpen_ || !Check(device_->Pause()))
        return false;
    // Comes before paused_ is set, since PostPosition does nothing during a pause.
    PostPosition();
    if (OnPaused)
        OnPaused();
    paused_ = true;
    return true;
}

bool TWaveOut::Resume()
{
    if (!deviceOpen_ || !Check(device_->Restart()))
        return false;
    if (OnStart)
        OnStart();
    paused_ = false;
    return true;
}

// The order matters: stopping_ first, so that nothing is refilled, then the reset, because the
// device refuses to close while buffers are queued. deviceOpen_ goes false even if closing fails,
// and DeviceClosed follows later from the Close notice.
bool TWaveOut::Close()
{
    if (!deviceOpen_)
        return false;
    timer_.stop();
    stopping_ = true;
    // The buffers the reset gives back are reported later and then ignored: stopping
    // stays set until the next opening.
    Check(device_->Reset());
    for (TWaveBuffer& b : buffers_)
        b.Flags = 0;
    FreeStream();
    opened_ = false;
    const bool closed = Check(device_->Close());
    deviceOpen_ = false;
    return closed;
}

void TWaveOut::Seek(uint32_t flags, int64_t position)
{
    if (!stream_)
        return;
    bool valid = false;
    flags = CompleteWaveFlags((flags & ~uint32_t(WaveSourceBits)) | WaveSourceFile, valid);
    if (!valid) {
        Check(MMSYSERR_INVALFLAG);
        return;
    }
    position = WaveValueToBytes(position, flags, header_.Format);
    if ((flags & WaveFileRelative) && position >= 0)
        position = std::max<int64_t>(0, position - dataOffset_);
    const bool wasPaused = paused_;
    if (!Check(device_->Reset())) {
        Close();
        return;
    }
    if (position < 0)
        position = std::max<int64_t>(0, RangeLength() + position);
    position = DownToFrame(std::min(position, RangeLength()), header_.Format.BlockAlign);
    // The device counts from zero again after its reset, so the new place goes into positionBase_.
    // The buffers it gave back arrive as Done notices and are refilled from here.
    stream_->seek(rangeStart_ + position);
    positionBase_ = position;
    if (wasPaused)
        Check(device_->Pause());
}

int64_t TWaveOut::GetPosition()
{
    if (!deviceOpen_)
        return 0;
    int64_t played = 0;
    if (!Check(device_->GetPosition(played)))
        return 0;
    const int64_t length = RangeLength();
    if (length <= 0)
        return positionBase_;
    // Loops carry the played count past the range's length: base 1000, played 5000 and length 4000
    // give 2000.
    return (positionBase_ + played) % length;
}

void TWaveOut::PostPosition()
{
    if (!deviceOpen_ || paused_ || !OnProgress)
        return;
    int64_t played = 0;
    // Bypasses Check, so that a failing query does not raise OnError at each timer tick.
    if (device_->GetPosition(played) != MMSYSERR_NOERROR)
        return;
    const int64_t position = positionBase_ + played;
    const uint64_t generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, position, generation] {
            if (generation == generation_ && !destroying_ && OnProgress)
                OnProgress(position);
        },
        Qt::QueuedConnection);
}

void TWaveOut::SetDeviceID(int id)
{
    if (deviceOpen_)
        return;
    if (id == WAVE_MAPPER || (id >= 0 && id < device_->DeviceCount()))
        deviceId_ = id;
}

int8_t TWaveOut::VolFactor()
{
    if (!(gain_ > 0) || !std::isfinite(gain_)) {
        gain_ = 1.0;
        return 0;
    }
    return int8_t(std::clamp(std::nearbyint(20 * std::log10(gain_)), -128.0, 127.0));
}

// Turns dB into an amplitude factor: -20 gives 0.1, 6 about 2. For samples of other than one or
// two bytes the gain is only stored, as FillBuffer does not scale them.
void TWaveOut::SetVolFactor(int8_t db)
{
    const double gain = std::pow(10.0, db / 20.0);
    if (gain == gain_)
        return;
    gain_ = gain;
    const TWaveFormat& f = header_.Format;
    const int bytesPerSample = f.Channels ? f.BlockAlign / f.Channels : 0;
    if (!deviceOpen_ || stopping_ || (bytesPerSample != 1 && bytesPerSample != 2))
        return;
    // What is queued already was scaled by the old gain: play it again from here.
    const bool wasPaused = paused_;
    // Taken before the reset, which starts the device's count afresh.
    const int64_t position = GetPosition();
    Check(device_->Reset());
    if (wasPaused)
        Check(device_->Pause());
    Seek(WaveUnitBytes | WaveDataRelative, position);
}

} // namespace ziruvav
