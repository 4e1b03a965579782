#pragma once
// A sound output without sound for the player tests: the wave devices keep what is
// written in their queue until the test plays it; the mixer has the lines and
// controls the test gives it.
#include <QByteArray>
#include <QCoreApplication>

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "WaveDevice.h"

namespace fake {

using namespace ziruvav;

class WaveOut : public TWaveOutDevice {
public:
    // Set by the test before opening.
    int devices = 1;
    bool hasVolume = true;
    uint32_t openResult = MMSYSERR_NOERROR;
    uint32_t writeResult = MMSYSERR_NOERROR;
    uint32_t volume = 0xFFFFFFFF;
    // What the player did.
    bool open = false;
    bool paused = false;
    int opens = 0, resets = 0;
    TWaveFormat format;
    std::deque<std::pair<int, QByteArray>> queue;
    QByteArray played;          // every byte played since the last opening
    QByteArray history;         // every byte played by this device
    QByteArray* shared = nullptr;   // and by every device of the backend
    int64_t position = 0;       // bytes played since the opening or the last reset

    int DeviceCount() override { return devices; }
    bool HasVolume(int) override { return hasVolume && devices > 0; }
    uint32_t Open(int, const TWaveFormat& f) override
    {
        if (openResult)
            return openResult;
        open = true;
        paused = false;
        ++opens;
        format = f;
        played.clear();
        position = 0;
        Notify(TWaveNotice::Open, -1);
        return MMSYSERR_NOERROR;
    }
    uint32_t Write(int index, const char* data, int length) override
    {
        if (!open)
            return MMSYSERR_INVALHANDLE;
        if (writeResult)
            return writeResult;
        queue.emplace_back(index, QByteArray(data, length));
        return MMSYSERR_NOERROR;
    }
    uint32_t Pause() override { return open ? (paused = true, 0u) : MMSYSERR_INVALHANDLE; }
    uint32_t Restart() override { return open ? (paused = false, 0u) : MMSYSERR_INVALHANDLE; }
    uint32_t Reset() override
    {
        if (!open)
            return MMSYSERR_INVALHANDLE;
        ++resets;
        paused = false;
        position = 0;
        auto returned = std::move(queue);
        queue.clear();
        for (auto& b : returned)
            Notify(TWaveNotice::Done, b.first);
        return MMSYSERR_NOERROR;
    }
    uint32_t Close() override
    {
        if (!open)
            return MMSYSERR_INVALHANDLE;
        if (!queue.empty())
            return WAVERR_STILLPLAYING;
        open = false;
        Notify(TWaveNotice::Close, -1);
        return MMSYSERR_NOERROR;
    }
    uint32_t GetPosition(int64_t& bytes) override
    {
        if (!open)
            return MMSYSERR_INVALHANDLE;
        bytes = position;
        return MMSYSERR_NOERROR;
    }
    uint32_t GetVolume(uint32_t& v) override { return v = volume, 0u; }
    uint32_t SetVolume(uint32_t v) override { return volume = v, 0u; }

    // Plays the first queued buffer (false when none or paused).
    bool PlayOne()
    {
        if (!open || paused || queue.empty())
            return false;
        auto b = queue.front();
        queue.pop_front();
        played += b.second;
        history += b.second;
        if (shared)
            *shared += b.second;
        position += b.second.size();
        Notify(TWaveNotice::Done, b.first);
        return true;
    }
    // Plays what is queued, letting the player refill, until nothing is left.
    void PlayAll()
    {
        for (int guard = 0; guard < 100000; ++guard) {
            QCoreApplication::processEvents();
            if (!PlayOne())
                break;
        }
        QCoreApplication::processEvents();
    }
    // Plays on through closings and reopenings until nothing is queued any more.
    void PlayThrough()
    {
        for (int guard = 0; guard < 100000; ++guard) {
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            if (!PlayOne()) {
                for (int i = 0; i < 5; ++i)
                    QCoreApplication::processEvents();
                if (!PlayOne())
                    break;
            }
        }
    }
    // Plays bytes of the position only (the queue stays as it is).
    void Advance(int64_t bytes) { position += bytes; }
};

class Mixer : public TMixerDevice {
public:
    struct Line {
        TMixerLine line;
        std::vector<TMixerControl> controls;
    };
    struct Dest {
        TMixerLine line;
        std::vector<Line> sources;
    };
    bool present = true;
    std::vector<Dest> destinations;
    std::map<uint32_t, std::vector<uint32_t>> values;   // by control id
    int writes = 0;

    bool Open() override { return present; }
    int DestinationCount() override { return int(destinations.size()); }
    bool Destination(int d, TMixerLine& l) override
    {
        if (d < 0 || d >= int(destinations.size()))
            return false;
        l = destinations[size_t(d)].line;
        l.Sources = int(destinations[size_t(d)].sources.size());
        return true;
    }
    bool Source(int d, int s, TMixerLine& l) override
    {
        if (d < 0 || d >= int(destinations.size()) || s < 0
            || s >= int(destinations[size_t(d)].sources.size()))
            return false;
        l = destinations[size_t(d)].sources[size_t(s)].line;
        return true;
    }
    bool LineControls(uint32_t lineId, std::vector<TMixerControl>& c) override
    {
        for (auto& d : destinations)
            for (auto& s : d.sources)
                if (s.line.LineId == lineId) {
                    c = s.controls;
                    return true;
                }
        return false;
    }
    bool GetValues(uint32_t id, std::vector<uint32_t>& v) override
    {
        auto it = values.find(id);
        if (it == values.end())
            return false;
        for (size_t i = 0; i < v.size() && i < it->second.size(); ++i)
            v[i] = it->second[i];
        return true;
    }
    bool SetValues(uint32_t id, const std::vector<uint32_t>& v) override
    {
        ++writes;
        values[id] = v;
        return true;
    }
    // The volume changes outside the program.
    void ChangeFromOutside(uint32_t id, std::vector<uint32_t> v)
    {
        values[id] = std::move(v);
        if (NotifyControlChange)
            NotifyControlChange();
    }
    // A mixer whose only destination has a wave-out source line with the volume control
    // behind a mute control.
    static std::unique_ptr<Mixer> WithWaveVolume(uint32_t left, uint32_t right)
    {
        auto m = std::make_unique<Mixer>();
        Dest d;
        d.line = {1, 4, 2, 0};
        Line other;
        other.line = {2, 0x1003, 2, 0};
        other.controls = {{20, MIXERCONTROL_CONTROLTYPE_VOLUME}};
        Line wave;
        wave.line = {3, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2, 0};
        wave.controls = {{30, 0x20010002}, {31, MIXERCONTROL_CONTROLTYPE_VOLUME}};
        d.sources = {other, wave};
        m->destinations.push_back(d);
        m->values[20] = {1, 1};
        m->values[31] = {left, right};
        return m;
    }
};

// Hands out the devices the test prepared (a default one when none is left) and keeps
// a pointer to the last of each.
class Backend : public TWaveBackend {
public:
    Backend() { SetWaveBackend(this); }
    ~Backend() override { SetWaveBackend(nullptr); }
    std::unique_ptr<WaveOut> nextWave;
    std::unique_ptr<Mixer> nextMixer;
    WaveOut* wave = nullptr;     // the last device made (gone with its player)
    Mixer* mixer = nullptr;
    QByteArray history;          // what every device played

    std::unique_ptr<TWaveOutDevice> CreateWaveOut() override
    {
        auto w = nextWave ? std::move(nextWave) : std::make_unique<WaveOut>();
        wave = w.get();
        w->shared = &history;
        return w;
    }
    std::unique_ptr<TMixerDevice> CreateMixer() override
    {
        auto m = nextMixer ? std::move(nextMixer) : std::make_unique<Mixer>();
        mixer = m.get();
        return m;
    }
};

} // namespace fake
