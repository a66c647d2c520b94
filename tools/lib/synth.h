// Small synthesis kit for the content tools: seeded noise, oscillators, filters, envelopes,
// loop-safe mixing and the edge/level clean-up every rendered sound goes through.
// Depends on the C++ standard library only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace synth {

constexpr int rate = 44100;

// Seeded generator; the same seed always gives the same numbers on every machine.
class rng {
  public:
    explicit rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    uint32_t next();
    float unit() { return (next() >> 8) * (1.0f / 16777216.0f); }       // [0, 1)
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); } // [lo, hi)
    float noise() { return unit() * 2.0f - 1.0f; }                      // [-1, 1)
    int below(int n) { return int(next() % uint32_t(n)); }

  private:
    uint64_t state;
};

using mono = std::vector<float>;
struct stereo {
    mono l, r;
    explicit stereo(std::size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    std::size_t size() const { return l.size(); }
};

std::size_t samples(double seconds);
double midi_hz(double note);

// Oscillators take a phase in cycles; the band-limited ones need the phase step too.
float sine(double phase);
float triangle(double phase);
float saw(double phase, double step);
float square(double phase, double step);

struct one_pole {
    float z = 0.0f, last_cutoff = -1.0f, a = 0.0f;
    float lowpass(float x, float cutoff_hz);
    float highpass(float x, float cutoff_hz) { return x - lowpass(x, cutoff_hz); }
};

// Zero-delay state-variable filter; resonance 0 (none) .. 1 (self-oscillating).
// tune() is the costly part: callers that sweep the cutoff may tune once every few samples.
struct svf {
    float ic1 = 0.0f, ic2 = 0.0f, g = 0.0f, k = 2.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
    float lp = 0.0f, bp = 0.0f, hp = 0.0f;
    void tune(float cutoff_hz, float resonance);
    void run(float x);
    void step(float x, float cutoff_hz, float resonance) {
        tune(cutoff_hz, resonance);
        run(x);
    }
};

// Linear attack, exponential-ish decay to sustain, linear release after `hold` seconds.
float adsr(double t, double hold, double attack, double decay, float sustain, double release);

// Adds `src` into `dst` starting at `at`, wrapping past the end (for seamless loops) or
// dropping what falls outside (for one-shot sounds).
void mix_into(mono& dst, const mono& src, long at, float gain, bool wrap);
void mix_into(stereo& dst, const mono& src, long at, float gain, float pan, bool wrap);

float peak(const mono& s);
float peak(const stereo& s);
void scale(mono& s, float g);
void scale(stereo& s, float g);
void normalize(mono& s, float target);
void normalize(stereo& s, float target);
// Ramps both ends to exact silence so a one-shot starts and stops without a click.
void fade_edges(mono& s, double in_seconds, double out_seconds);

// A small stereo room (parallel combs into allpasses) run over the loop twice so that its
// tail wraps around the seam; returns the wet signal only.
stereo loop_reverb(const stereo& dry, float room, float damp);
// Ping-pong echo over a loop, also wrapped; returns the wet signal only.
stereo loop_echo(const stereo& dry, double delay_seconds, float feedback);

} // namespace synth
