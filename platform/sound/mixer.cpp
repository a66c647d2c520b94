// The sound system's mixer: channels playing whole-loaded sounds, mixed in float with linear
// interpolation into stereo frames. Depends on: soundsys.h, <cmath>, <mutex>.
#include "mixer.h"

#include <algorithm>
#include <cmath>

namespace soundsys {

mixer::mixer(int max_channels, int output_rate)
    : slots_(size_t(max_channels)), output_rate_(output_rate) {}

mixer::slot* mixer::find(channel_id id) {
    if (id.index >= slots_.size()) return nullptr;
    slot& s = slots_[id.index];
    return s.sound && s.generation == id.generation ? &s : nullptr;
}

void mixer::end(slot& s) {
    s.sound = nullptr;
    ++s.generation;
}

FMOD_RESULT mixer::play(const sound_data* sound, bool paused, channel_id* out) {
    if (!sound || sound->frames == 0 || slots_.empty()) return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(lock_);
    slot* chosen = nullptr;
    if (sound->mode & FMOD_UNIQUE) {
        for (slot& s : slots_)
            if (s.sound == sound) chosen = &s;
    }
    if (!chosen) {
        for (slot& s : slots_)
            if (!s.sound) {
                chosen = &s;
                break;
            }
    }
    if (!chosen) {
        chosen = &*std::min_element(slots_.begin(), slots_.end(), [](const slot& a, const slot& b) {
            return a.started < b.started;
        });
    }
    if (chosen->sound) end(*chosen);
    chosen->sound = sound;
    chosen->started = ++plays_;
    chosen->position = 0;
    chosen->frequency = float(sound->rate);
    chosen->volume = 1;
    chosen->paused = paused;
    chosen->loop = (sound->mode & FMOD_LOOP_NORMAL) != 0;
    out->index = uint32_t(chosen - slots_.data());
    out->generation = chosen->generation;
    return FMOD_OK;
}

FMOD_RESULT mixer::get_frequency(channel_id id, float* frequency) {
    if (!frequency) return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(lock_);
    slot* s = find(id);
    if (!s) return FMOD_ERR_CHANNEL_STALE;
    *frequency = s->frequency;
    return FMOD_OK;
}

FMOD_RESULT mixer::set_frequency(channel_id id, float frequency) {
    if (!std::isfinite(frequency)) return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(lock_);
    slot* s = find(id);
    if (!s) return FMOD_ERR_CHANNEL_STALE;
    s->frequency = frequency;
    return FMOD_OK;
}

FMOD_RESULT mixer::set_position(channel_id id, uint32_t ms) {
    std::lock_guard<std::mutex> guard(lock_);
    slot* s = find(id);
    if (!s) return FMOD_ERR_CHANNEL_STALE;
    uint64_t frame = uint64_t(ms) * uint64_t(s->sound->rate) / 1000;
    if (frame >= s->sound->frames) return FMOD_ERR_INVALID_POSITION;
    s->position = double(frame);
    return FMOD_OK;
}

FMOD_RESULT mixer::set_volume(channel_id id, float volume) {
    if (std::isnan(volume)) return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(lock_);
    slot* s = find(id);
    if (!s) return FMOD_ERR_CHANNEL_STALE;
    s->volume = std::clamp(volume, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT mixer::set_paused(channel_id id, bool paused) {
    std::lock_guard<std::mutex> guard(lock_);
    slot* s = find(id);
    if (!s) return FMOD_ERR_CHANNEL_STALE;
    s->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT mixer::stop(channel_id id) {
    std::lock_guard<std::mutex> guard(lock_);
    slot* s = find(id);
    if (!s) return FMOD_ERR_CHANNEL_STALE;
    end(*s);
    return FMOD_OK;
}

FMOD_RESULT mixer::info(channel_id id, soundsys_channel_info* info) {
    if (!info) return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(lock_);
    slot* s = find(id);
    if (!s) return FMOD_ERR_CHANNEL_STALE;
    info->volume = s->volume;
    info->frequency = s->frequency;
    info->position_ms = uint32_t(std::llround(s->position * 1000.0 / s->sound->rate));
    info->paused = s->paused;
    return FMOD_OK;
}

void mixer::stop_sound(const sound_data* sound) {
    std::lock_guard<std::mutex> guard(lock_);
    for (slot& s : slots_)
        if (s.sound == sound) end(s);
}

void mixer::mix(float* out, uint32_t frames) {
    std::fill(out, out + size_t(frames) * 2, 0.0f);
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (slot& s : slots_)
            if (s.sound && !s.paused && s.frequency != 0) mix_slot(s, out, frames);
    }
    for (size_t i = 0; i < size_t(frames) * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void mixer::mix_slot(slot& s, float* out, uint32_t frames) {
    const sound_data& d = *s.sound;
    const double length = double(d.frames);
    const double step = double(s.frequency) / output_rate_;
    const int ch = d.channels;
    // Frames outside the sound are silence, or the other end of it when looping.
    auto frame_at = [&](int64_t i, float* lr) {
        if (s.loop) {
            i %= int64_t(d.frames);
            if (i < 0) i += d.frames;
        } else if (i < 0 || i >= int64_t(d.frames)) {
            lr[0] = lr[1] = 0;
            return;
        }
        const float* f = &d.samples[size_t(i) * size_t(ch)];
        lr[0] = f[0];
        lr[1] = f[ch - 1];
    };
    for (uint32_t n = 0; n < frames; ++n) {
        double whole = std::floor(s.position);
        float t = float(s.position - whole);
        float a[2], b[2];
        frame_at(int64_t(whole), a);
        frame_at(int64_t(whole) + 1, b);
        out[2 * n] += s.volume * (a[0] + (b[0] - a[0]) * t);
        out[2 * n + 1] += s.volume * (a[1] + (b[1] - a[1]) * t);
        s.position += step;
        if (s.loop) {
            if (s.position >= length || s.position < 0) {
                s.position = std::fmod(s.position, length);
                if (s.position < 0) s.position += length;
            }
        } else if (s.position >= length || s.position <= -1) {
            end(s);
            return;
        }
    }
}

} // namespace soundsys
