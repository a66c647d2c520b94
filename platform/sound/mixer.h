// The sound system's mixer: channels playing whole-loaded sounds or streams, mixed in float
// with linear interpolation into stereo frames, then softly limited.
// Depends on: soundsys.h (codes, modes), soundsys_testing.h, stream.h, limiter.h.
#pragma once
#include "soundsys.h"
#include "soundsys_testing.h"
#include "stream.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace soundsys {

struct sound_data {
    std::vector<float> samples; // interleaved frames of `channels` samples
    int channels = 1;           // 1 or 2
    int rate = 44100;
    uint32_t frames = 0;
    FMOD_MODE mode = FMOD_LOOP_OFF;

    uint32_t length_ms() const { return uint32_t(uint64_t(frames) * 1000 / uint64_t(rate)); }
};

// A play on one slot; it goes stale when the slot's generation moves on.
struct channel_id {
    uint32_t index = 0;
    uint32_t generation = 0;
};

class mixer {
  public:
    mixer(int max_channels, int output_rate);

    int max_channels() const { return int(slots_.size()); }
    int output_rate() const { return output_rate_; }

    // Starts the sound from its first frame at its own rate, at full volume. A stream plays on
    // one channel at a time: a second play takes over the first one's channel.
    FMOD_RESULT play(const sound_data* sound, bool paused, channel_id* out);
    FMOD_RESULT play(stream* sound, bool paused, channel_id* out);
    FMOD_RESULT get_frequency(channel_id id, float* frequency);
    FMOD_RESULT set_frequency(channel_id id, float frequency);
    FMOD_RESULT set_position(channel_id id, uint32_t ms);
    FMOD_RESULT set_volume(channel_id id, float volume);
    FMOD_RESULT set_paused(channel_id id, bool paused);
    FMOD_RESULT stop(channel_id id);
    FMOD_RESULT info(channel_id id, soundsys_channel_info* info);
    // Ends every play of the sound, so that it can be freed.
    void stop_sound(const sound_data* sound);
    void stop_sound(const stream* sound);

    // Overwrites `frames` stereo frames with the mix and advances every running channel. A
    // stream whose next block is not decoded yet holds still and stays silent meanwhile.
    void mix(float* out, uint32_t frames);

  private:
    struct slot {
        const sound_data* sound = nullptr; // at most one of these two is set; both null
        stream* streamed = nullptr;        // while the slot is free
        uint32_t generation = 0;
        uint64_t started = 0; // play order: when every slot is busy the oldest is taken over
        double position = 0;  // in the sound's frames
        float frequency = 0;
        float volume = 1;
        bool paused = false;
        bool loop = false;

        bool busy() const { return sound || streamed; }
        uint64_t frames() const { return sound ? sound->frames : streamed->frames(); }
        int rate() const { return sound ? sound->rate : streamed->rate(); }
        int channels() const { return sound ? sound->channels : streamed->channels(); }
    };
    // Frames [first, first + count) of one source, contiguous in memory.
    struct span {
        const float* samples = nullptr;
        int64_t first = 0;
        int64_t count = 0;
    };

    slot* find(channel_id id);
    slot* take_slot(const void* sound, bool unique);
    static void end(slot& s);
    static void tell_stream(slot& s);
    static span span_at(const slot& s, int64_t frame);
    static bool frame_at(const slot& s, int64_t frame, float* lr);
    void mix_slot(slot& s, float* out, uint32_t frames);

    std::mutex lock_;
    std::vector<slot> slots_;
    int output_rate_;
    uint64_t plays_ = 0;
};

} // namespace soundsys
