// Recipes of the game's sound effects (see sound_recipes.h).
// Depends on: synth.h.
#include "sound_recipes.h"

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

namespace sound_recipes {

using namespace synth;

namespace {

// A pitch-swept tone: frequency glides exponentially from f0 to f1 over the sound.
mono sweep(double seconds, double f0, double f1, float (*wave)(double), double attack,
           double decay) {
    // Phase is summed one sample at a time, so a changing frequency never makes the waveform jump.
    mono s(samples(seconds));
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / rate, u = t / seconds;
        // The instantaneous frequency is f0·(f1/f0)^u, a geometric glide. For 260 Hz to 720 Hz,
        // the halfway point u = 0.5 gives sqrt(260·720), about 433 Hz, not the arithmetic 490 Hz.
        phase += f0 * std::pow(f1 / f0, u) / rate;
        s[i] = wave(phase) * adsr(t, seconds, attack, decay, 0.0f, 0.01);
    }
    return s;
}

// Noise through a resonant filter whose cutoff glides from c0 to c1.
mono noise_burst(rng& r, double seconds, float c0, float c1, float res, double attack, double decay,
                 bool band) {
    mono s(samples(seconds));
    svf f;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / rate, u = t / seconds;
        // The cutoff follows the same geometric glide. For 3000 Hz down to 150 Hz, the midpoint is
        // about 671 Hz.
        f.step(r.noise(), float(c0 * std::pow(double(c1) / c0, u)), res);
        // band picks the filter's band-pass output and otherwise its low-pass output.
        s[i] = (band ? f.bp : f.lp) * adsr(t, seconds, attack, decay, 0.0f, 0.01);
    }
    return s;
}

// A struck bell: a few inharmonic sine partials, higher ones dying faster.
mono bell(double seconds, double f, double decay, float bright) {
    static const double ratio[] = {1.0, 2.01, 2.99, 4.17, 5.43};
    static const float amp[] = {1.0f, 0.5f, 0.3f, 0.18f, 0.1f};
    mono s(samples(seconds));
    for (int p = 0; p < 5; ++p) {
        // Only the overtones are scaled by bright, so the fundamental keeps full level whatever
        // brightness is asked for.
        float a = p == 0 ? amp[0] : amp[p] * bright;
        // Partial p decays with time constant decay/(1+0.8p). With p = 4, the fifth partial dies
        // 4.2 times faster than the first.
        double fp = f * ratio[p], d = decay / (1.0 + p * 0.8);
        // Partials above 0.45 of the sample rate are dropped, which keeps every partial below the
        // Nyquist limit.
        if (fp > rate * 0.45) continue;
        for (size_t i = 0; i < s.size(); ++i) {
            double t = double(i) / rate;
            // The 2 ms linear onset ramp stops the sines starting at full amplitude, which would
            // click.
            s[i] += a * sine(fp * t) * float(std::exp(-t / d)) * float(std::min(1.0, t / 0.002));
        }
    }
    return s;
}

// A landing: a pitch-dropping body thump with a short dusty noise on top; weight 0..3.
mono landing(uint64_t seed, int weight) {
    rng r(seed);
    // Weight lengthens and deepens the thump. At weight 3 the sound lasts 0.43 s and the pitch
    // falls from 86 Hz to 30 Hz, against 0.16 s and 140 to 48 Hz at weight 0.
    double len = 0.16 + 0.09 * weight;
    mono s =
        sweep(len, 140.0 - 18.0 * weight, 48.0 - 6.0 * weight, sine, 0.002, 0.05 + 0.03 * weight);
    mono dust = noise_burst(r, len, 2400.0f - 400.0f * weight, 300.0f, 0.2f, 0.001,
                            0.025 + 0.012 * weight, false);
    mix_into(s, dust, 0, 0.7f + 0.15f * weight, false);
    if (weight >= 2) { // heavy landings rattle a little after the hit
        mono rattle = noise_burst(r, len, 900.0f, 200.0f, 0.5f, 0.01, 0.06, true);
        mix_into(s, rattle, samples(0.03), 0.5f, false);
    }
    return s;
}

// A short tone with a linear frequency glide: a triangle wave plus a quieter sine an octave above.
mono blip(double seconds, double f0, double f1, double decay) {
    mono s(samples(seconds));
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / rate, u = t / seconds;
        phase += (f0 + (f1 - f0) * u) / rate;
        float env = adsr(t, seconds, 0.002, decay, 0.0f, 0.005);
        s[i] = (0.7f * triangle(phase) + 0.3f * sine(2.0 * phase)) * env;
    }
    return s;
}

// Each part is mixed in at its start time, given in seconds, inside a buffer of fixed total
// length.
mono chain(std::initializer_list<std::pair<double, mono>> parts, double seconds) {
    mono s(samples(seconds));
    for (auto& p : parts) mix_into(s, p.second, long(samples(p.first)), 1.0f, false);
    return s;
}

// Low rumble, hiss and random crackles, rendered round a loop so that the end runs into the
// start without a seam.
mono burn() {
    // The fixed seed makes every render of the loop identical.
    rng r(1702);
    const size_t n = samples(3.0);
    mono noise(n), crackle(n, 0.0f);
    for (auto& v : noise) v = r.noise();
    for (int k = 0; k < 150; ++k) {
        size_t at = size_t(r.below(int(n)));
        // About 15% of crackles are doubled, so a few pops stand out above the rest.
        float amp = r.range(0.2f, 1.0f) * (r.unit() < 0.15f ? 2.0f : 1.0f);
        size_t len = samples(r.range(0.002f, 0.012f));
        float tone = r.range(1500.0f, 6000.0f);
        svf f;
        // Each crackle runs for six envelope time constants, by which point exp(-6), about 0.0025
        // of its start, is left.
        for (size_t i = 0; i < len * 6; ++i) {
            float env = std::exp(-float(i) / float(len));
            f.step(r.noise() * env, tone, 0.6f);
            // The index wraps at n, so a crackle that starts near the end carries on at the start
            // of the loop.
            crackle[(at + i) % n] += f.bp * amp;
        }
    }
    mono s(n);
    svf rumble, hiss;
    // The filters keep the state they reach at the end of the first pass. The output's first
    // sample therefore follows on from sample n-1, which is what lets the loop join without a
    // seam.
    for (int pass = 0; pass < 2; ++pass) { // the first pass only warms the filters up
        for (size_t i = 0; i < n; ++i) {
            rumble.step(noise[i], 180.0f, 0.3f);
            // Hiss reads the same noise at the scrambled circular index (i·7+13) mod n, so it does
            // not simply track the rumble's input.
            hiss.step(noise[(i * 7 + 13) % n], 5000.0f, 0.1f);
            if (pass == 1) s[i] = 2.2f * rumble.lp + 0.08f * hiss.hp + 0.9f * crackle[i];
        }
    }
    return s;
}

// The table is built once, on first use. Each entry renders its sound from a fixed seed or fixed
// parameters.
const std::map<std::string, std::function<mono()>>& table() {
    static const std::map<std::string, std::function<mono()>> t = {
        {"jump",
         [] {
             rng r(11);
             mono s = sweep(0.22, 260.0, 720.0, triangle, 0.004, 0.07);
             mix_into(s, noise_burst(r, 0.2, 800.0f, 4000.0f, 0.4f, 0.01, 0.05, true), 0, 0.6f,
                      false);
             return s;
         }},
        {"fall", [] { return landing(21, 0); }},
        {"fall1", [] { return landing(22, 1); }},
        {"fall2", [] { return landing(23, 2); }},
        {"fall3", [] { return landing(24, 3); }},
        {"light",
         [] {
             mono s(samples(0.9));
             double notes[] = {76, 83, 88, 91};
             // Each bell starts 0.06·k s later and is 0.06·k s shorter, so all four end together
             // at 0.9 s.
             for (int k = 0; k < 4; ++k)
                 mix_into(s, bell(0.9 - 0.06 * k, midi_hz(notes[k]), 0.35, 0.6f),
                          long(samples(0.06 * k)), 0.6f, false);
             mono glow = sweep(0.9, 500.0, 1000.0, sine, 0.25, 0.3);
             mix_into(s, glow, 0, 0.4f, false);
             return s;
         }},
        {"shadow",
         [] {
             rng r(31);
             mono s = noise_burst(r, 0.7, 3000.0f, 150.0f, 0.7f, 0.05, 0.25, false);
             mix_into(s, sweep(0.7, 220.0, 70.0, sine, 0.03, 0.3), 0, 0.8f, false);
             return s;
         }},
        {"ready",
         [] {
             return chain({{0.0, bell(0.3, midi_hz(76), 0.12, 0.4f)},
                           {0.09, bell(0.35, midi_hz(83), 0.15, 0.4f)}},
                          0.45);
         }},
        {"death",
         [] {
             rng r(41);
             mono s = sweep(1.1, 330.0, 55.0, triangle, 0.005, 0.45);
             // A second falling tone a little above the first sounds alongside it and crosses
             // nearly the same range.
             mix_into(s, sweep(1.1, 349.0, 52.0, triangle, 0.005, 0.45), 0, 0.8f, false);
             mix_into(s, noise_burst(r, 0.5, 5000.0f, 200.0f, 0.3f, 0.002, 0.09, false), 0, 1.2f,
                      false);
             mono crunch = noise_burst(r, 1.0, 600.0f, 120.0f, 0.8f, 0.05, 0.3, true);
             mix_into(s, crunch, 0, 0.8f, false);
             return s;
         }},
        {"win",
         [] {
             mono s(samples(1.5));
             double notes[] = {69, 73, 76, 81};
             // The arpeggio follows the same rule: an offset of 0.1·k and a length of 1.5−0.1·k
             // make every note end at 1.5 s.
             for (int k = 0; k < 4; ++k)
                 mix_into(s, bell(1.5 - 0.1 * k, midi_hz(notes[k]), 0.5, 0.5f),
                          long(samples(0.1 * k)), 0.5f, false);
             return s;
         }},
        {"move", [] { return blip(0.07, 1200.0, 1100.0, 0.02); }},
        {"move2", [] { return blip(0.05, 900.0, 900.0, 0.015); }},
        {"select",
         [] {
             return chain(
                 {{0.0, blip(0.08, 660.0, 660.0, 0.04)}, {0.07, blip(0.12, 990.0, 990.0, 0.05)}},
                 0.2);
         }},
        {"select2",
         [] {
             return chain(
                 {{0.0, blip(0.08, 880.0, 880.0, 0.04)}, {0.07, blip(0.12, 587.0, 587.0, 0.05)}},
                 0.2);
         }},
        {"select3",
         [] {
             auto buzz = [] {
                 mono s(samples(0.12));
                 double ph = 0.0;
                 svf f;
                 for (size_t i = 0; i < s.size(); ++i) {
                     double t = double(i) / rate;
                     ph += 140.0 / rate;
                     f.step(square(ph, 140.0 / rate), 1400.0f, 0.3f);
                     // The envelope is given 0.1 s, while the buffer is 0.12 s, which leaves room
                     // for the release tail.
                     s[i] = f.lp * adsr(t, 0.1, 0.004, 0.2, 0.6f, 0.02);
                 }
                 return s;
             };
             // Two identical buzzes are placed at 0 s and 0.16 s. The second ends at 0.28 s,
             // inside the 0.3 s buffer.
             return chain({{0.0, buzz()}, {0.16, buzz()}}, 0.3);
         }},
        {"burn", burn},
        {"scene1",
         [] {
             rng r(51);
             mono s = sweep(0.9, 90.0, 40.0, sine, 0.003, 0.25);
             mix_into(s, noise_burst(r, 0.5, 2500.0f, 200.0f, 0.2f, 0.002, 0.07, false), 0, 0.8f,
                      false);
             mix_into(s, bell(0.9, midi_hz(64), 0.4, 0.3f), 0, 0.35f, false);
             return s;
         }},
        {"scene2",
         [] {
             rng r(52);
             mono s = sweep(1.4, 80.0, 35.0, sine, 0.003, 0.4);
             mix_into(s, noise_burst(r, 0.8, 3000.0f, 150.0f, 0.3f, 0.002, 0.12, false), 0, 0.9f,
                      false);
             double notes[] = {64, 68, 71, 76};
             for (int k = 0; k < 4; ++k)
                 mix_into(s, bell(1.4, midi_hz(notes[k]), 0.6, 0.4f), long(samples(0.02 * k)),
                          0.25f, false);
             return s;
         }},
    };
    return t;
}

} // namespace

// The names follow std::map key order, which is alphabetical, and the list is built a single time.
const std::vector<std::string>& names() {
    static const std::vector<std::string> n = [] {
        std::vector<std::string> v;
        for (auto& e : table()) v.push_back(e.first);
        return v;
    }();
    return n;
}

// Only "burn" is rendered as a seamless loop.
bool is_loop(const std::string& name) {
    return name == "burn";
}

mono render(const std::string& name) {
    auto it = table().find(name);
    if (it == table().end()) throw std::invalid_argument("unknown sound: " + name);
    mono s = it->second();
    // Loops skip the offset removal and the edge fades, since fading the ends would break the join
    // between end and start.
    if (!is_loop(name)) {
        // Remove any offset first so the fades land on true silence.
        double mean = 0.0;
        for (float v : s) mean += v;
        mean /= double(s.size());
        for (float& v : s) v -= float(mean);
        fade_edges(s, 0.002, 0.012);
    }
    // Every sound, looped or not, is scaled by normalize to the shared peak_level.
    normalize(s, peak_level);
    return s;
}

} // namespace sound_recipes
