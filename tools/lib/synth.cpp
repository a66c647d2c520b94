// Small synthesis kit for the content tools (see synth.h).
// Depends on the C++ standard library only.
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace synth {

namespace {
constexpr double two_pi = 6.283185307179586;

// Correction for a unit step at phase 0, used to soften the wrap of saw and square: for t < dt it
// runs from -1 at t=0 up to 0, and for t > 1-dt it runs from 0 up to 1 at t=1; elsewhere it is
// zero.
float blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return float(t + t - t * t - 1.0);
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return float(t * t + t + t + 1.0);
    }
    return 0.0f;
}

// Wraps any phase, negatives included, into [0, 1): -0.25 gives 0.75.
double frac(double x) {
    return x - std::floor(x);
}
} // namespace

uint32_t rng::next() {
    // splitmix64: small, fast, and identical everywhere.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // Only the top 32 of the 64 mixed bits are returned.
    return uint32_t((z ^ (z >> 31)) >> 32);
}

// Negative durations give zero samples; the result is rounded to nearest, so 0.5 s gives 22050.
size_t samples(double seconds) {
    return size_t(std::llround(std::max(0.0, seconds) * rate));
}
// Note 69 is 440 Hz and each 12 notes double it, so 81 gives 880.
double midi_hz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

float sine(double phase) {
    return float(std::sin(two_pi * frac(phase)));
}
float triangle(double phase) {
    // Runs from -1 at t=0 up to 1 at t=0.5 and back to -1.
    double t = frac(phase);
    return float(t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t);
}
float saw(double phase, double step) {
    double t = frac(phase);
    // The step is capped at 0.5 so the two correction windows around the wrap can't overlap.
    return float(2.0 * t - 1.0) - blep(t, std::min(step, 0.5));
}
float square(double phase, double step) {
    // Two edges per cycle: the rise at phase 0 is corrected with a plus, the fall at 0.5 with the
    // same correction shifted half a cycle and subtracted.
    double t = frac(phase), dt = std::min(step, 0.5);
    return (t < 0.5 ? 1.0f : -1.0f) + blep(t, dt) - blep(frac(t + 0.5), dt);
}

float one_pole::lowpass(float x, float cutoff_hz) {
    // The coefficient is only recomputed when the cutoff changes; last_cutoff starts at -1, so the
    // first call always computes it.
    if (cutoff_hz != last_cutoff) {
        last_cutoff = cutoff_hz;
        a = 1.0f - float(std::exp(-two_pi * std::min(cutoff_hz, rate * 0.45f) / rate));
    }
    z += a * (x - z);
    return z;
}

void svf::tune(float cutoff_hz, float resonance) {
    // The tan prewarps the cutoff; resonance is clamped to 0.98 so k stays at least 0.04, and
    // resonance 0.5 gives k = 1.
    float fc = std::clamp(cutoff_hz, 10.0f, rate * 0.45f);
    g = float(std::tan(3.141592653589793 * fc / rate));
    k = 2.0f - 2.0f * std::clamp(resonance, 0.0f, 0.98f);
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

void svf::run(float x) {
    // Until tune() is first called, a2 and a3 are zero, so lp and bp stay at zero and hp passes
    // the input through.
    float v3 = x - ic2;
    float v1 = a1 * ic1 + a2 * v3;
    float v2 = ic2 + a2 * ic1 + a3 * v3;
    // The two integrator states advance as 2v minus their old value; lp, bp and hp are kept for
    // the caller to read after each run.
    ic1 = 2.0f * v1 - ic1;
    ic2 = 2.0f * v2 - ic2;
    lp = v2;
    bp = v1;
    hp = x - k * v1 - v2;
}

float adsr(double t, double hold, double attack, double decay, float sustain, double release) {
    // Level while the note is held; a zero attack falls straight into the decay branch at full
    // level, and the max guards a zero decay.
    auto held = [&](double u) {
        if (u < 0.0) return 0.0;
        if (u < attack) return u / attack;
        return sustain + (1.0 - sustain) * std::exp(-(u - attack) / std::max(decay, 1e-6));
    };
    if (t < hold) return float(held(t));
    double after = t - hold;
    if (after >= release) return 0.0f;
    // Release falls linearly from the level reached at hold; with hold 1, attack 0.1, sustain 0.5
    // and release 0.5, t = 1.25 gives about half of that level.
    return float(held(hold) * (1.0 - after / release));
}

void mix_into(mono& dst, const mono& src, long at, float gain, bool wrap) {
    long n = long(dst.size());
    // An empty destination returns early, so the wrap's modulo never divides by zero.
    if (n == 0) return;
    for (size_t i = 0; i < src.size(); ++i) {
        long j = at + long(i);
        if (wrap) {
            // The modulo keeps the sign of j, so the correction maps at = -3 in a 100-sample
            // buffer to 97.
            j %= n;
            if (j < 0) j += n;
        } else if (j < 0 || j >= n) {
            continue;
        }
        dst[size_t(j)] += src[i] * gain;
    }
}

void mix_into(stereo& dst, const mono& src, long at, float gain, float pan, bool wrap) {
    // Constant-power pan, -1 left .. 1 right.
    double a = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * 0.25 * 3.141592653589793;
    // The angle runs from 0 to a quarter turn; pan 0 gives both sides about 0.707 of the gain.
    mix_into(dst.l, src, at, gain * float(std::cos(a)), wrap);
    mix_into(dst.r, src, at, gain * float(std::sin(a)), wrap);
}

float peak(const mono& s) {
    float p = 0.0f;
    for (float v : s) p = std::max(p, std::fabs(v));
    return p;
}
float peak(const stereo& s) {
    return std::max(peak(s.l), peak(s.r));
}
void scale(mono& s, float g) {
    for (float& v : s) v *= g;
}
void scale(stereo& s, float g) {
    scale(s.l, g);
    scale(s.r, g);
}
void normalize(mono& s, float target) {
    float p = peak(s);
    // Silent input is left unchanged instead of dividing by zero.
    if (p > 0.0f) scale(s, target / p);
}
void normalize(stereo& s, float target) {
    float p = peak(s);
    if (p > 0.0f) scale(s, target / p);
}

void fade_edges(mono& s, double in_seconds, double out_seconds) {
    size_t n = s.size();
    // At least one sample is faded at each end, so the first and last samples become exactly zero;
    // the counts are capped at the length, so an empty buffer skips both loops.
    size_t fi = std::min(n, std::max<size_t>(1, samples(in_seconds)));
    size_t fo = std::min(n, std::max<size_t>(1, samples(out_seconds)));
    for (size_t i = 0; i < fi; ++i) s[i] *= float(i) / float(fi);
    for (size_t i = 0; i < fo; ++i) s[n - 1 - i] *= float(i) / float(fo);
}

namespace {
// Feedback comb whose delay is its buffer length, with a one-pole damping filter inside the loop.
struct comb {
    std::vector<float> buf;
    size_t pos = 0;
    float store = 0.0f;
    explicit comb(size_t n) : buf(n, 0.0f) {}
    float run(float x, float feedback, float damp) {
        float out = buf[pos];
        store = out * (1.0f - damp) + store * damp;
        buf[pos] = x + store * feedback;
        if (++pos == buf.size()) pos = 0;
        return out;
    }
};
// Allpass with a fixed feedback of 0.5.
struct allpass {
    std::vector<float> buf;
    size_t pos = 0;
    explicit allpass(size_t n) : buf(n, 0.0f) {}
    float run(float x) {
        float b = buf[pos];
        buf[pos] = x + b * 0.5f;
        if (++pos == buf.size()) pos = 0;
        return b - x;
    }
};

// Long enough for the tails to die below the last bit of a 16-bit sample.
constexpr double warm_up_seconds = 3.0;

mono reverb_channel(const mono& in, int spread, float room, float damp) {
    static const int comb_len[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int ap_len[] = {556, 441, 341, 225};
    std::vector<comb> combs;
    std::vector<allpass> aps;
    // The spread lengthens every line so the right channel decorrelates from the left.
    for (int c : comb_len) combs.emplace_back(size_t(c + spread));
    for (int a : ap_len) aps.emplace_back(size_t(a + spread));
    size_t n = in.size();
    mono out(n, 0.0f);
    // Warm the lines up on the end of the loop so the tail wraps into its start.
    size_t warm = std::min(n, samples(warm_up_seconds));
    // This pass produces no output; it only fills the lines with the last three seconds, at most,
    // so that sample 0 already hears the loop's tail.
    for (size_t i = n - warm; i < n; ++i) {
        float x = in[i] * 0.015f, acc = 0.0f;
        for (auto& c : combs) acc += c.run(x, room, damp);
        for (auto& a : aps) acc = a.run(acc);
    }
    for (size_t i = 0; i < n; ++i) {
        float x = in[i] * 0.015f, acc = 0.0f;
        for (auto& c : combs) acc += c.run(x, room, damp);
        for (auto& a : aps) acc = a.run(acc);
        out[i] = acc;
    }
    return out;
}
} // namespace

stereo loop_reverb(const stereo& dry, float room, float damp) {
    stereo wet;
    wet.l = reverb_channel(dry.l, 0, room, damp);
    wet.r = reverb_channel(dry.r, 23, room, damp);
    return wet;
}

stereo loop_echo(const stereo& dry, double delay_seconds, float feedback) {
    size_t n = dry.size(), d = std::max<size_t>(1, samples(delay_seconds));
    stereo wet(n);
    std::vector<float> dl(d, 0.0f), dr(d, 0.0f);
    size_t pos = 0;
    one_pole tone_l, tone_r;
    size_t warm = std::min(n, samples(warm_up_seconds));
    // Pass 0 only warms the lines on the loop's end; pass 1 writes the output, which is the line
    // outputs before this sample's input.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = pass == 0 ? n - warm : 0; i < n; ++i) {
            float ol = dl[pos], orr = dr[pos];
            float in = 0.5f * (dry.l[i] + dry.r[i]);
            // Ping-pong: the left line feeds the right one and back, darkening each time.
            dl[pos] = in + tone_l.lowpass(orr, 3000.0f) * feedback;
            dr[pos] = tone_r.lowpass(ol, 3000.0f) * feedback;
            if (++pos == d) pos = 0;
            if (pass == 1) {
                wet.l[i] = ol;
                wet.r[i] = orr;
            }
        }
    }
    return wet;
}

} // namespace synth
