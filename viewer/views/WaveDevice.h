#pragma once
// The sound output the player speaks to: one wave output device with its queue of
// buffers, pause, reset, position and volume, and the system mixer's wave volume. The
// program's backend plays through Qt Multimedia and has no mixer; tests install a
// backend of their own (SetWaveBackend).
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ZiruvavWaveFile.h"

namespace ziruvav {

// Results of the wave output and mixer calls (0 success).
enum : uint32_t {
    MMSYSERR_NOERROR = 0,
    MMSYSERR_ERROR = 1,
    MMSYSERR_BADDEVICEID = 2,
    MMSYSERR_NOTENABLED = 3,
    MMSYSERR_ALLOCATED = 4,
    MMSYSERR_INVALHANDLE = 5,
    MMSYSERR_NODRIVER = 6,
    MMSYSERR_NOMEM = 7,
    MMSYSERR_NOTSUPPORTED = 8,
    MMSYSERR_INVALFLAG = 10,
    MMSYSERR_INVALPARAM = 11,
    WAVERR_BADFORMAT = 32,
    WAVERR_STILLPLAYING = 33,
    WAVERR_UNPREPARED = 34,
};
// The device number that means the system's default output.
constexpr int WAVE_MAPPER = -1;

// The text of a wave output result (language 0 Polish, 1 English).
QString WaveErrorText(uint32_t code, int language);
// The text of a file-level failure: 2 the file does not exist, 5 it cannot be read, 13
// it is no readable wave file.
QString WaveFileErrorText(uint32_t code, int language);

// What a device reports: it is open; it has played (or, at a reset, given back) the
// buffer of that index; it is closed.
enum class TWaveNotice { Open, Done, Close };

class TWaveOutDevice {
public:
    virtual ~TWaveOutDevice() = default;

    // Receives the device's notices, on the main thread. A device may report inside
    // one of the calls below (a reset gives its buffers back at once): the receiver
    // acts on a notice only after the call has returned.
    std::function<void(TWaveNotice notice, int buffer)> Notify;

    // Output devices of the system.
    virtual int DeviceCount() = 0;
    // Whether the device (WAVE_MAPPER: the default one) has a volume of its own.
    virtual bool HasVolume(int deviceId) = 0;
    // Opens the device for the format; Open follows. The device plays what is written
    // unless paused.
    virtual uint32_t Open(int deviceId, const TWaveFormat& format) = 0;
    // Queues the bytes (copied) of buffer `index`; Done(index) follows once played.
    virtual uint32_t Write(int index, const char* data, int length) = 0;
    virtual uint32_t Pause() = 0;
    virtual uint32_t Restart() = 0;
    // Stops at once, gives every queued buffer back (Done) and counts the position from
    // 0 again; a pause ends.
    virtual uint32_t Reset() = 0;
    // Closes the device (refused with WAVERR_STILLPLAYING while buffers are queued);
    // Close follows.
    virtual uint32_t Close() = 0;
    // Bytes played since the opening or the last reset.
    virtual uint32_t GetPosition(int64_t& bytes) = 0;
    // The volume, first channel in the low 16 bits, second in the high 16 bits.
    virtual uint32_t GetVolume(uint32_t& packed) = 0;
    virtual uint32_t SetVolume(uint32_t packed) = 0;
};

// Mixer lines and controls, as far as the wave volume needs them.
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;

struct TMixerLine {
    uint32_t LineId = 0;
    uint32_t ComponentType = 0;
    int Channels = 0;
    int Sources = 0;        // source lines of a destination line
};
struct TMixerControl {
    uint32_t ControlId = 0;
    uint32_t ControlType = 0;
};

class TMixerDevice {
public:
    virtual ~TMixerDevice() = default;
    // A control's value changed outside the program (main thread).
    std::function<void()> NotifyControlChange;
    // Opens the first mixer device; false when there is none.
    virtual bool Open() = 0;
    virtual int DestinationCount() = 0;
    virtual bool Destination(int destination, TMixerLine& line) = 0;
    virtual bool Source(int destination, int source, TMixerLine& line) = 0;
    virtual bool LineControls(uint32_t lineId, std::vector<TMixerControl>& controls) = 0;
    // One value per channel.
    virtual bool GetValues(uint32_t controlId, std::vector<uint32_t>& values) = 0;
    virtual bool SetValues(uint32_t controlId, const std::vector<uint32_t>& values) = 0;
};

// Makes the devices of the player windows.
class TWaveBackend {
public:
    virtual ~TWaveBackend() = default;
    virtual std::unique_ptr<TWaveOutDevice> CreateWaveOut() = 0;
    virtual std::unique_ptr<TMixerDevice> CreateMixer() = 0;
};

// The backend in use: the installed one, else the Qt Multimedia backend.
TWaveBackend& WaveBackend();
// Installs a backend (none: back to Qt Multimedia); the caller keeps it alive.
void SetWaveBackend(TWaveBackend* backend);

// ---- The program's wave output over a sound stream --------------------------------------

// The stream that a device of the program plays into: Qt Multimedia's audio sink on the
// machine; tests put streams of their own in place (CreateStreamWaveOut).
class TSoundStream {
public:
    enum class State { Active, Suspended, Idle, Stopped };
    virtual ~TSoundStream() = default;
    // Starts the stream with a buffer of that many bytes; false when it cannot play.
    virtual bool Start(int64_t bufferBytes, double volume) = 0;
    // Takes what fits into its buffer; the count taken.
    virtual int64_t Write(const char* data, int64_t length) = 0;
    virtual int64_t BytesFree() const = 0;
    virtual int64_t BufferSize() const = 0;
    // Microseconds of sound that have left the buffer since the start.
    virtual int64_t ProcessedUSecs() const = 0;
    virtual State GetState() const = 0;
    // The output went away or broke (running dry is no failure).
    virtual bool Failed() const = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
    virtual void SetVolume(double volume) = 0;
    // Called on every change of the state.
    std::function<void()> OnStateChanged;
};

// The machine's sound outputs as the wave output device sees them.
class TSoundOutput {
public:
    virtual ~TSoundOutput() = default;
    virtual int DeviceCount() = 0;
    // Whether the device (WAVE_MAPPER: the default one) is there.
    virtual bool Exists(int deviceId) = 0;
    // 0 when the device (WAVE_MAPPER: the default one) exists and plays the format, else
    // MMSYSERR_BADDEVICEID, MMSYSERR_NODRIVER or WAVERR_BADFORMAT.
    virtual uint32_t Check(int deviceId, const TWaveFormat& format) = 0;
    virtual std::unique_ptr<TSoundStream> Stream(int deviceId, const TWaveFormat& format) = 0;
};

// The program's wave output device: it plays into streams of the output (none: the machine's,
// through Qt Multimedia). The end of one opening runs on in the same stream when the next
// opening plays the same format on the same device; a stream is let go only once the sound
// server has had the time to sound its last bytes.
std::unique_ptr<TWaveOutDevice> CreateStreamWaveOut(TSoundOutput* output = nullptr);

} // namespace ziruvav
