#pragma once
// The wave player: plays one range of a WAV file or stream through a wave output
// device, keeping eight buffers of 8192 bytes in the device's queue, with an optional
// software gain for 8- and 16-bit PCM, loops, a position report every 100 ms and
// events for ready, started, paused, finished and failed.
#include <QByteArray>
#include <QObject>
#include <QString>
#include "Timing.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "WaveDevice.h"
#include "ZiruvavWaveFile.h"

class QIODevice;

namespace ziruvav {

// Completes an open or seek flag word with its defaults: a file name without a source
// bit, data-relative without a relativity bit, bytes without a unit bit; a unit other
// than bytes drops the file-relative bit. valid is false for both source bits, both
// or no relativity bits left, or more than one unit bit.
uint32_t CompleteWaveFlags(uint32_t flags, bool& valid);
// A value in the unit of completed flags as bytes: sample frames times the block
// align, milliseconds times the byte rate / 1000 rounded to the nearest (halves to
// even).
int64_t WaveValueToBytes(int64_t value, uint32_t flags, const TWaveFormat& format);

// One of the player's buffers as the device queue holds it.
struct TWaveBuffer {
    int Index = 0;              // 0..7
    uint32_t Flags = 0;         // WHDR bits: 0x10 while queued
    uint32_t Length = 0;        // bytes queued from it
    QByteArray Data;            // 8192 bytes once allocated
};
constexpr uint32_t WHDR_INQUEUE = 0x10;

class TWaveOut : public QObject {
    Q_OBJECT
public:
    static constexpr int BufferCount = 8;
    static constexpr int64_t DefaultBufferSize = 8192;

    explicit TWaveOut(QObject* owner = nullptr);
    ~TWaveOut() override;

    // Opens the range of the file (or of the stream, which stays the caller's) for
    // playing: the device opens paused, then OnReady. Start, Length and Position in
    // the flags' unit; see CompleteWaveFlags. False (nothing done) while the device is
    // open, and on a failure (reported through OnError).
    bool Open(const QString& fileName, uint32_t flags, int64_t start, int64_t length,
              int64_t position);
    bool Open(QIODevice* stream, uint32_t flags, int64_t start, int64_t length,
              int64_t position);
    bool Pause();
    bool Resume();
    // Stops and closes the device; OnFinished follows once it has closed.
    bool Close();
    bool Stop() { return Close(); }
    // Moves the play position within the range (unit and relativity as for Open).
    void Seek(uint32_t flags, int64_t position);
    // Position in bytes from the range's start.
    int64_t GetPosition();

    int Looped() const { return looped_; }
    void SetLooped(int count) { looped_ = count; }
    int DeviceID() const { return deviceId_; }
    // Taken only while the device is closed, and only WAVE_MAPPER or a device number.
    void SetDeviceID(int id);
    // The gain as a level in dB (-128..127).
    int8_t VolFactor();
    void SetVolFactor(int8_t db);
    double Gain() const { return gain_; }
    // Language of the failure texts (0 Polish, 1 English).
    void SetLanguage(int language) { language_ = language; }

    bool IsOpen() const { return deviceOpen_; }
    bool IsOpened() const { return opened_; }
    bool IsPaused() const { return paused_; }
    bool IsStopping() const { return stopping_; }
    const TWaveFileHeader& Header() const { return header_; }
    int64_t DataOffset() const { return dataOffset_; }
    int64_t DataSize() const { return dataSize_; }
    int64_t RangeStart() const { return rangeStart_; }
    int64_t RangeEnd() const { return rangeEnd_; }
    int64_t BufferSize() const { return bufferSize_; }
    uint32_t LastResult() const { return lastResult_; }
    const TWaveBuffer& Buffer(int index) const { return buffers_[size_t(index)]; }
    TWaveOutDevice& Device() { return *device_; }

    std::function<void()> OnReady;
    std::function<void()> OnStart;
    std::function<void()> OnPaused;
    std::function<void()> OnFinished;
    std::function<void()> OnNextLoop;
    // The refilled buffer and the bytes queued from it (0 when nothing was left).
    std::function<void(const TWaveBuffer& buffer, uint32_t size)> OnLoad;
    // Play position in bytes from the range's start.
    std::function<void(int64_t position)> OnProgress;
    std::function<void(uint32_t code, const QString& text)> OnError;

private:
    bool OpenSource(const QString* fileName, QIODevice* stream, uint32_t flags, int64_t start,
                    int64_t length, int64_t position);
    void Reset();
    void FreeStream();
    bool Check(uint32_t result);
    void ReportFileError(uint32_t code);
    void DeviceNotice(TWaveNotice notice, int buffer, uint64_t generation);
    void DeviceOpened();
    void BufferDone(int index);
    void DeviceClosed();
    void FillBuffer(int index);
    void PostPosition();
    void TimerTick();
    int64_t RangeLength() const { return rangeEnd_ - rangeStart_; }

    std::unique_ptr<TWaveOutDevice> device_;
    bool deviceOpen_ = false;
    bool opened_ = false;
    std::vector<TWaveBuffer> buffers_;
    int64_t bufferSize_ = DefaultBufferSize;
    int64_t dataOffset_ = 0;
    int64_t dataSize_ = 0;
    int64_t rangeStart_ = 0;
    int64_t rangeEnd_ = 0;
    int64_t positionBase_ = 0;
    bool stopping_ = false;
    int looped_ = 0;
    int deviceId_ = WAVE_MAPPER;
    bool paused_ = false;
    double gain_ = 1.0;
    TWaveFileHeader header_;
    QIODevice* stream_ = nullptr;
    std::unique_ptr<QIODevice> ownedStream_;
    uint32_t lastResult_ = 0;
    plat::PreciseTimer timer_;
    // Counts the openings: a notice is acted on only in the opening it belongs to.
    uint64_t generation_ = 0;
    bool destroying_ = false;
    int language_ = 0;
};

} // namespace ziruvav
