// The sound system's mixer: channels playing whole-loaded sounds or streams, mixed in float with
// linear interpolation into stereo frames, then softly limited.
// Depends on: soundsys.h, stream.h, limiter.h, <cmath>, <mutex>.
#include "mixer.h"

#include "limiter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace soundsys {

namespace {

// Volumes and fades near the bottom of the float range would otherwise turn into denormals,
// which cost the processor many times an ordinary sum. Only for the mixing thread, and undone
// after, so that the thread's own code keeps its arithmetic.
struct flush_denormals {
#if defined(__x86_64__) || defined(__SSE__)
    // Read when the object is built, before the constructor's body sets the bits, so the
    // destructor puts back whatever mode the thread had.
    unsigned int saved = _mm_getcsr();
    flush_denormals() {
        _mm_setcsr(saved | 0x8040u);
    } // flush-to-zero, denormals-are-zero
    ~flush_denormals() {
        _mm_setcsr(saved);
    }
#endif
};

// How many output frames, from `pos` on, read frames i and i + 1 that both lie in
// [first, last]; at least 1 (the caller has checked the first), at most `limit`.
uint32_t run_length(double pos, double step, int64_t first, int64_t last, uint32_t limit) {
    uint64_t run;
    if (step > 0) {
        // Example going forwards: pos 10.5, step 1, last 20 gives r 9.5 and a run of 10; the tenth
        // frame sits at 19.5 and reads frames 19 and 20, while an eleventh at 20.5 would need
        // frame 21.
        const double r = (double(last) - pos) / step;
        run = r >= double(limit) ? limit : uint64_t(std::ceil(r));
        while (run > 1 && pos + double(run - 1) * step >= double(last)) --run;
    } else {
        // Example going backwards: pos 15.5, step -1, first 10 gives a run of 6, ending at 10.5;
        // the next frame, at 9.5, would read frame 9.
        const double r = (pos - double(first)) / -step;
        run = r >= double(limit) ? limit : uint64_t(std::floor(r)) + 1;
        while (run > 1 && pos + double(run - 1) * step < double(first)) --run;
    }
    // Never 0, so the caller's loop always advances, and never more than the frames left in the
    // buffer.
    return uint32_t(std::clamp<uint64_t>(run, 1, limit));
}

// Adds `run` frames read from `src` (frame `first` at src[0]) from `pos` on. At the sound's own
// rate, forwards or backwards, the loops are plain sums that the compiler vectorizes.
void mix_run(float* __restrict out, const float* __restrict src, int64_t first, int ch, float v,
             double pos, double step, size_t run) {
    // The fast paths need a whole start and a step of exactly ±1: then every frame lands on a
    // whole sample and no interpolation is needed.
    const bool whole = pos == std::floor(pos);
    // Offset in samples of frame floor(pos); truncation is the floor here because the caller only
    // passes pos >= first >= 0.
    const int64_t at = (int64_t(pos) - first) * ch;
    if (whole && step == 1.0) {
        const float* __restrict p = src + at;
        if (ch == 1) {
            for (size_t k = 0; k < run; ++k) {
                const float x = v * p[k];
                out[2 * k] += x;
                out[2 * k + 1] += x;
            }
        } else {
            // A stereo source and the output are both interleaved left, right, so samples add one
            // to one.
            for (size_t k = 0; k < 2 * run; ++k) out[k] += v * p[k];
        }
        return;
    }
    if (whole && step == -1.0) {
        const float* __restrict p = src + at;
        if (ch == 1) {
            for (size_t k = 0; k < run; ++k) {
                const float x = v * p[-ptrdiff_t(k)];
                out[2 * k] += x;
                out[2 * k + 1] += x;
            }
        } else {
            for (size_t k = 0; k < run; ++k) {
                out[2 * k] += v * p[-2 * ptrdiff_t(k)];
                out[2 * k + 1] += v * p[1 - 2 * ptrdiff_t(k)];
            }
        }
        return;
    }
    for (size_t k = 0; k < run; ++k) {
        // Each position is worked out from `pos` rather than summed step by step, so rounding does
        // not build up over a long run.
        const double p = pos + double(k) * step;
        const int64_t i = int64_t(p); // p >= first >= 0: truncation is the floor
        const float t = float(p - double(i));
        const float* f = src + (i - first) * ch;
        // f[0] and f[ch] are the first sample of frames i and i + 1; with mono, ch - 1 is 0 as
        // well, so l and r come out equal.
        const float l = f[0] + (f[ch] - f[0]) * t;
        const float r = f[ch - 1] + (f[2 * ch - 1] - f[ch - 1]) * t;
        out[2 * k] += v * l;
        out[2 * k + 1] += v * r;
    }
}

} // namespace

mixer::mixer(int max_channels, int output_rate)
    : slots_(size_t(max_channels)), output_rate_(output_rate) {}

mixer::slot* mixer::find(channel_id id) {
    // The index comes from outside, so it is checked against the slot count first.
    if (id.index >= slots_.size()) return nullptr;
    slot& s = slots_[id.index];
    // A generation that differs means the slot has been ended or taken over since this id was
    // handed out.
    return s.busy() && s.generation == id.generation ? &s : nullptr;
}

void mixer::end(slot& s) {
    s.sound = nullptr;
    s.streamed = nullptr;
    // Every id still holding the old generation becomes stale, and with both pointers null the
    // slot counts as free.
    ++s.generation;
}

void mixer::tell_stream(slot& s) {
    if (!s.streamed) return;
    std::lock_guard<std::mutex> guard(s.streamed->ring_lock());
    // A negative frequency means the play runs backwards.
    s.streamed->follow(s.position, s.frequency < 0, s.loop);
}

mixer::slot* mixer::take_slot(const void* sound, bool unique) {
    slot* chosen = nullptr;
    if (unique) {
        // The pointer is compared with both kinds, so one search serves sounds and streams; the
        // last match wins.
        for (slot& s : slots_)
            if (s.sound == sound || s.streamed == sound) chosen = &s;
    }
    if (!chosen) {
        for (slot& s : slots_)
            if (!s.busy()) {
                chosen = &s;
                break;
            }
    }
    if (!chosen) {
        // Every slot is busy, so the one with the smallest start number, the oldest play, is taken
        // over.
        chosen = &*std::min_element(slots_.begin(), slots_.end(), [](const slot& a, const slot& b) {
            return a.started < b.started;
        });
    }
    // Ending the old play first bumps the generation, so its handle turns stale before the slot is
    // reused.
    if (chosen->busy()) end(*chosen);
    chosen->started = ++plays_;
    chosen->position = 0;
    chosen->volume = 1;
    return chosen;
}

FMOD_RESULT mixer::play(const sound_data* sound, bool paused, channel_id* out) {
    // A zero length would break the wrapping and edge arithmetic in mix_slot, and take_slot needs
    // at least one slot to return.
    if (!sound || sound->frames == 0 || slots_.empty()) return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(lock_);
    slot* chosen = take_slot(sound, (sound->mode & FMOD_UNIQUE) != 0);
    chosen->sound = sound;
    // At the sound's own rate the step is rate / output rate: a 44100 Hz sound on a 44100 Hz
    // output steps exactly 1.
    chosen->frequency = float(sound->rate);
    chosen->paused = paused;
    chosen->loop = (sound->mode & FMOD_LOOP_NORMAL) != 0;
    out->index = uint32_t(chosen - slots_.data());
    out->generation = chosen->generation;
    return FMOD_OK;
}

FMOD_RESULT mixer::play(stream* sound, bool paused, channel_id* out) {
    if (!sound || sound->frames() == 0 || slots_.empty()) return FMOD_ERR_INVALID_PARAM;
    sound->restart();
    std::lock_guard<std::mutex> guard(lock_);
    // Always unique: a stream follows a single position, so it plays on one channel at a time.
    slot* chosen = take_slot(sound, true);
    chosen->streamed = sound;
    chosen->frequency = float(sound->rate());
    chosen->paused = paused;
    chosen->loop = (sound->mode & FMOD_LOOP_NORMAL) != 0;
    tell_stream(*chosen);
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
    // Zero is allowed: mix skips such a slot, which holds its place. A negative value plays
    // backwards.
    if (!std::isfinite(frequency)) return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(lock_);
    slot* s = find(id);
    if (!s) return FMOD_ERR_CHANNEL_STALE;
    s->frequency = frequency;
    tell_stream(*s);
    return FMOD_OK;
}

FMOD_RESULT mixer::set_position(channel_id id, uint32_t ms) {
    std::lock_guard<std::mutex> guard(lock_);
    slot* s = find(id);
    if (!s) return FMOD_ERR_CHANNEL_STALE;
    // Worked in 64 bits because ms times rate can pass 32 bits; 1500 ms at 44100 Hz is frame
    // 66150.
    uint64_t frame = uint64_t(ms) * uint64_t(s->rate()) / 1000;
    // Checked against the length even for looping sounds.
    if (frame >= s->frames()) return FMOD_ERR_INVALID_POSITION;
    s->position = double(frame);
    tell_stream(*s);
    return FMOD_OK;
}

FMOD_RESULT mixer::set_volume(channel_id id, float volume) {
    if (std::isnan(volume)) return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(lock_);
    slot* s = find(id);
    if (!s) return FMOD_ERR_CHANNEL_STALE;
    // Infinities clamp to 0 or 1.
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
    // Example: frame 22050 at 44100 Hz reports 500 ms.
    info->position_ms = uint32_t(std::llround(s->position * 1000.0 / s->rate()));
    info->paused = s->paused;
    return FMOD_OK;
}

void mixer::stop_sound(const sound_data* sound) {
    std::lock_guard<std::mutex> guard(lock_);
    for (slot& s : slots_)
        if (s.sound == sound) end(s);
}

void mixer::stop_sound(const stream* sound) {
    std::lock_guard<std::mutex> guard(lock_);
    for (slot& s : slots_)
        if (s.streamed == sound) end(s);
}

void mixer::mix(float* out, uint32_t frames) {
    flush_denormals flushing;
    // The output is cleared first because each channel adds into it.
    std::fill(out, out + size_t(frames) * 2, 0.0f);
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (slot& s : slots_) {
            // A paused slot or one at zero frequency keeps its position and adds nothing.
            if (!s.busy() || s.paused || s.frequency == 0) continue;
            if (s.streamed) {
                stream* st = s.streamed;
                if (st->error() != FMOD_OK) { // the feeder could not read on: this play ends
                    end(s);
                    continue;
                }
                // The ring lock is held while the blocks are read, and the new position is
                // reported under the same lock right after.
                std::lock_guard<std::mutex> ring(st->ring_lock());
                mix_slot(s, out, frames);
                st->follow(s.position, s.frequency < 0, s.loop);
            } else {
                mix_slot(s, out, frames);
            }
        }
    }
    // Limited once, after every channel has been summed, and outside the mixer's lock.
    soft_limit(out, size_t(frames) * 2);
}

mixer::span mixer::span_at(const slot& s, int64_t frame) {
    span sp;
    if (s.sound) {
        // A whole-loaded sound is one span from frame 0 over all its frames, whatever `frame` asks
        // for.
        sp.samples = s.sound->samples.data();
        sp.count = s.sound->frames;
        return sp;
    }
    const int64_t block = frame / int64_t(stream::block_frames);
    uint32_t count = 0;
    sp.samples = s.streamed->block(block, &count);
    sp.first = block * int64_t(stream::block_frames);
    // A block not decoded yet gives count 0, so no frame lies inside the span.
    sp.count = sp.samples ? count : 0;
    return sp;
}

bool mixer::frame_at(const slot& s, int64_t frame, float* lr) {
    const int64_t n = int64_t(s.frames());
    if (s.loop) {
        // C++ `%` keeps the sign: frame -1 of 100 gives -1, and adding n makes it 99.
        frame %= n;
        if (frame < 0) frame += n;
    } else if (frame < 0 || frame >= n) {
        lr[0] = lr[1] = 0;
        // Outside a sound that does not loop the neighbour is silence, which still counts as
        // found.
        return true;
    }
    span sp = span_at(s, frame);
    if (!sp.samples || frame - sp.first >= sp.count) return false;
    const int ch = s.channels();
    const float* f = sp.samples + (frame - sp.first) * ch;
    lr[0] = f[0];
    lr[1] = f[ch - 1];
    return true;
}

void mixer::mix_slot(slot& s, float* out, uint32_t frames) {
    const double length = double(s.frames());
    // A frame below last_frame still has its successor inside the sound.
    const int64_t last_frame = int64_t(s.frames()) - 1;
    // Example: 22050 Hz on a 44100 Hz output gives step 0.5, half a source frame per output frame.
    const double step = double(s.frequency) / output_rate_;
    const int ch = s.channels();
    const float v = s.volume;
    uint32_t n = 0;
    while (n < frames) {
        const double pos = s.position;
        // floor, not truncation: a backwards play can stand between -1 and 0.
        const int64_t i = int64_t(std::floor(pos));
        span sp;
        // Only then can frames i and i + 1 both lie in one span; otherwise the span stays empty
        // and the edge path runs.
        if (i >= 0 && i < last_frame) sp = span_at(s, i);
        const int64_t last = sp.first + sp.count - 1;
        if (sp.samples && i >= sp.first && i < last) {
            // Inside one stretch of memory: no wrapping, no edge, no lookup per frame.
            const uint32_t run = run_length(pos, step, sp.first, last, frames - n);
            mix_run(out + 2 * size_t(n), sp.samples, sp.first, ch, v, pos, step, run);
            s.position = pos + double(run) * step;
            n += run;
        } else {
            // At an edge: the neighbour lies in the next block, across the loop, or in silence.
            const float t = float(pos - double(i));
            float a[2], b[2] = {0, 0};
            // The position is left as it is, so the next mix tries the same frame again; b is not
            // read when t is 0.
            if (!frame_at(s, i, a) || (t != 0 && !frame_at(s, i + 1, b))) return; // not decoded
            out[2 * n] += v * (a[0] + (b[0] - a[0]) * t);
            out[2 * n + 1] += v * (a[1] + (b[1] - a[1]) * t);
            s.position = pos + step;
            ++n;
        }
        // Positions are wrapped only when they leave the sound.
        if (s.loop) {
            if (s.position >= length || s.position < 0) {
                // Example with length 100: 100.5 wraps to 0.5, and -0.5 goes to -0.5 by fmod, then
                // 99.5.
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
