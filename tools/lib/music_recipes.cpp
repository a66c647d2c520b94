// Composition rules and instruments of the game's music (see music_recipes.h).
// Depends on: synth.h.
#include "music_recipes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <stdexcept>

namespace music_recipes {

using namespace synth;

namespace {

// ---- instruments: each renders one note into a buffer of its own ----

mono pad_note(double f, double hold, uint64_t seed) {
    // The buffer extends this far past hold so that the envelope's fade after the hold fits inside
    // it.
    const double release = 1.3;
    rng r(seed);
    mono s(samples(hold + release));
    // r.range gives 4 to 8 cents, and dividing by 1200 turns that into octaves: 6 cents gives a
    // ratio of about 1.0035. One saw is raised and the other lowered by it, so they beat slowly.
    // The same seed always gives the same spread and start phases.
    double detune = std::pow(2.0, r.range(4.0f, 8.0f) / 1200.0);
    double p1 = r.unit(), p2 = r.unit(), p3 = r.unit();
    svf filt;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / rate;
        // The filter is retuned only every 32 samples. Its cutoff climbs linearly from 600 Hz to
        // 1300 Hz over the first 1.5 s and then holds.
        if (i % 32 == 0) filt.tune(float(600.0 + 700.0 * std::min(1.0, t / 1.5)), 0.15f);
        p1 += f * detune / rate;
        p2 += f / detune / rate;
        // The third oscillator is a sine an octave below f.
        p3 += f * 0.5 / rate;
        float x = 0.35f * saw(p1, f / rate) + 0.35f * saw(p2, f / rate) + 0.3f * sine(p3);
        filt.run(x);
        s[i] = filt.lp * adsr(t, hold, 0.4, 1.2, 0.75f, release);
    }
    return s;
}

mono bass_note(double f, double hold) {
    const double release = 0.09;
    mono s(samples(hold + release));
    double ph = 0.0;
    svf filt;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / rate;
        // The cutoff starts at 1520 Hz and falls toward 220 Hz with a 0.09 s time constant, giving
        // a bright attack and a dark body. It is retuned every 16 samples.
        if (i % 16 == 0) filt.tune(float(220.0 + 1300.0 * std::exp(-t / 0.09)), 0.25f);
        ph += f / rate;
        // The saw and the sine share one phase, so the sine adds weight to the fundamental.
        filt.run(0.55f * saw(ph, f / rate) + 0.6f * sine(ph));
        s[i] = filt.lp * adsr(t, hold, 0.006, 0.35, 0.65f, release);
    }
    return s;
}

mono lead_note(double f, double hold, float bright) {
    const double release = 0.22;
    mono s(samples(hold + release));
    double ph = 0.0;
    one_pole tone;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / rate;
        // Vibrato depth is 0 until 0.18 s and ramps to 0.22 by 0.48 s, so short notes stay steady.
        double vib = std::min(1.0, std::max(0.0, (t - 0.18) / 0.3)) * 0.22;
        // Dividing by 12 turns the depth into octaves for pow(2, ...). At full depth the pitch
        // swings 0.22 semitone either way, 5.2 times a second.
        double fi = f * std::pow(2.0, vib * std::sin(6.283185307 * 5.2 * t) / 12.0);
        ph += fi / rate;
        // bright scales only the saw part; the triangle is always at 0.65.
        float x = 0.65f * triangle(ph) + 0.35f * bright * saw(ph, fi / rate);
        s[i] = tone.lowpass(x, 2600.0f) * adsr(t, hold, 0.02, 0.4, 0.7f, release);
    }
    return s;
}

mono bell_note(double f, double decay) {
    // The buffer lasts four decay times, so the envelope ends near e^-4, about 0.018 of its start.
    mono s(samples(decay * 4.0));
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / rate;
        // FM with the modulator at 2f. Its index of 1.6 decays twice as fast as the amplitude, so
        // the tone moves from bright toward a plain sine.
        double index = 1.6 * std::exp(-t / (decay * 0.5));
        double mod = index * std::sin(6.283185307 * 2.0 * f * t);
        // A 3 ms linear rise keeps the onset from clicking.
        float env = float(std::exp(-t / decay) * std::min(1.0, t / 0.003));
        s[i] = float(std::sin(6.283185307 * f * t + mod)) * env;
    }
    return s;
}

mono kick() {
    mono s(samples(0.45));
    double ph = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / rate;
        // The pitch falls from 164 Hz to 44 Hz with a 35 ms time constant. Accumulating the phase
        // keeps the wave continuous while the frequency changes.
        ph += (44.0 + 120.0 * std::exp(-t / 0.035)) / rate;
        s[i] = sine(ph) * float(std::exp(-t / 0.22) * std::min(1.0, t / 0.001));
    }
    return s;
}

// Noise comes from the caller's generator, so each call advances it and gives a different hit.
mono snare(rng& r) {
    mono s(samples(0.3));
    svf band;
    band.tune(2300.0f, 0.25f);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / rate;
        band.run(r.noise());
        // A 185 Hz body that fades in 45 ms under a band of noise at 2300 Hz that fades in 110 ms.
        float body = sine(185.0 * t) * float(std::exp(-t / 0.045));
        s[i] = (0.6f * body + 1.1f * band.bp * float(std::exp(-t / 0.11))) *
               float(std::min(1.0, t / 0.001));
    }
    return s;
}

mono hat(rng& r, double decay) {
    // The buffer lasts five decay times. The renderer asks for 0.025 s for closed hats and 0.06 s
    // for open ones.
    mono s(samples(decay * 5.0));
    svf high;
    high.tune(7500.0f, 0.2f);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / rate;
        high.run(r.noise());
        s[i] = high.hp * float(std::exp(-t / decay) * std::min(1.0, t / 0.0005));
    }
    return s;
}

// A rising wash of noise that leads into a new section.
mono swell(rng& r, double seconds) {
    mono s(samples(seconds));
    svf filt;
    for (size_t i = 0; i < s.size(); ++i) {
        double u = double(i) / double(s.size());
        if (i % 32 == 0) filt.tune(float(400.0 + 6000.0 * u * u), 0.3f);
        filt.run(r.noise());
        // Level rises as u squared. The last factor reaches 1 only at u = 0.995, so the final 0.5%
        // fades to zero and the wash ends without a click.
        s[i] = filt.bp * float(u * u) * float(std::min(1.0, (1.0 - u) * 200.0));
    }
    return s;
}

// ---- composition ----

struct section {
    int bars;
    // Bar b uses chords[b % chords.size()]. For example, four chords over 8 bars play twice.
    std::vector<int> chords; // scale degrees, one a bar, repeated as needed
    // A level of zero leaves that part out, because render only plays parts whose level is above
    // 0.
    float pad, bass, lead, arp, drums;
    int drum_style;          // 0 none, 1 light pulse, 2 full beat, 3 half time
    int bass_style;          // 0 held, 1 halves, 2 eighths
    double tail_beats = 0.0; // the last chord held this much longer, with no rhythm
    bool swell_in = false;   // a noise wash rises into this section
};

struct song {
    double bpm;
    int root; // MIDI note of the tonic
    // Seven semitone offsets, indexed by scale degree modulo 7.
    std::vector<int> scale;
    // Seeds the renderer's generator, the pad notes (seed + note) and the motif generator of each
    // section.
    uint64_t seed;
    float lead_bright;
    std::vector<section> sections;
};

// Semitone offsets from the tonic for each of the seven degrees.
const std::vector<int> minor = {0, 2, 3, 5, 7, 8, 10};
const std::vector<int> dorian = {0, 2, 3, 5, 7, 9, 10};
const std::vector<int> major = {0, 2, 4, 5, 7, 9, 11};
const std::vector<int> lydian = {0, 2, 4, 6, 7, 9, 11};
const std::vector<int> phrygian = {0, 1, 3, 5, 7, 8, 10};
const std::vector<int> mixolydian = {0, 2, 4, 5, 7, 9, 10};

int degree_note(const song& s, int degree, int octave_base) {
    // Floor division, so negative degrees go down an octave: -1 gives oct -1 and d 6, which in
    // minor over base 57 is 57 - 12 + 10 = 55. Degree 9 gives oct 1 and d 2.
    int oct = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    int d = degree - oct * 7;
    return octave_base + 12 * oct + s.scale[size_t(d)];
}

const song& find_song(const std::string& role) {
    // Built once. Each song lists bpm, root, scale, seed, lead_bright and its sections. Each
    // section gives the section fields in order, and when tail_beats and swell_in are left off
    // they take their defaults.
    static const std::vector<std::pair<std::string, song>> songs = {
        {"menu",
         {84,
          57,
          minor,
          101,
          0.4f,
          {{4, {0, 5, 2, 6}, 1.0f, 0.0f, 0.0f, 0.8f, 0.0f, 0, 0},
           {8, {0, 5, 2, 6}, 0.9f, 0.8f, 0.9f, 0.5f, 0.5f, 1, 1},
           {8, {3, 0, 5, 4}, 0.9f, 0.9f, 1.0f, 0.6f, 0.8f, 2, 2, 0.0, true},
           {4, {0, 5, 2, 6}, 1.0f, 0.6f, 0.0f, 0.8f, 0.3f, 1, 0}}}},
        // Sections begin at 0, 16, 40, 56 and 87.67 s: the points the menu jumps to.
        {"completion",
         {90,
          62,
          major,
          202,
          0.5f,
          {{6, {0, 4, 5, 3, 0, 4}, 1.0f, 0.5f, 0.0f, 0.8f, 0.0f, 0, 0},
           {9, {0, 5, 3, 4, 0, 5, 3, 4, 4}, 0.9f, 0.8f, 1.0f, 0.5f, 0.6f, 1, 1, 0.0, true},
           {6, {5, 3, 0, 4, 5, 4}, 0.9f, 1.0f, 1.0f, 0.7f, 0.9f, 2, 2, 0.0, true},
           {11, {3, 4, 0, 5, 3, 4, 2, 5, 3, 4, 0}, 0.9f, 0.9f, 1.0f, 0.5f, 0.7f, 2, 2, 3.5, true},
           {8, {0, 4, 5, 3, 0, 4, 3, 4}, 1.0f, 0.6f, 0.8f, 0.8f, 0.3f, 1, 1, 0.0, true}}}},
        {"level1",
         {100,
          52,
          minor,
          303,
          0.6f,
          {{4, {0, 0, 5, 6}, 0.8f, 0.9f, 0.0f, 0.7f, 0.7f, 2, 2},
           {8, {0, 5, 2, 6}, 0.8f, 1.0f, 1.0f, 0.5f, 0.9f, 2, 2},
           {8, {3, 4, 0, 5}, 0.8f, 1.0f, 1.0f, 0.7f, 1.0f, 2, 2, 0.0, true},
           {4, {0, 5, 2, 6}, 0.9f, 0.8f, 0.0f, 0.8f, 0.6f, 3, 1}}}},
        {"level2",
         {76,
          48,
          minor,
          404,
          0.2f,
          {{4, {0, 0, 5, 4}, 1.0f, 0.7f, 0.0f, 0.0f, 0.3f, 1, 0},
           {8, {0, 3, 5, 4}, 1.0f, 0.9f, 0.8f, 0.4f, 0.6f, 3, 1},
           {4, {5, 3, 0, 4}, 1.0f, 1.0f, 0.0f, 0.7f, 0.7f, 3, 1, 0.0, true}}}},
        {"level3",
         {112,
          55,
          dorian,
          505,
          0.5f,
          {{4, {0, 3, 0, 3}, 0.7f, 0.8f, 0.0f, 1.0f, 0.6f, 1, 2},
           {8, {0, 3, 6, 3}, 0.7f, 1.0f, 1.0f, 0.8f, 0.9f, 2, 2},
           {8, {5, 6, 0, 4}, 0.8f, 1.0f, 1.0f, 0.9f, 1.0f, 2, 2, 0.0, true},
           {8, {0, 3, 6, 3}, 0.8f, 0.9f, 0.0f, 1.0f, 0.6f, 3, 2}}}},
        // ashlight: F major, bright and walking.
        {"level4",
         {96,
          53,
          major,
          606,
          0.7f,
          {{4, {0, 4, 5, 3}, 0.9f, 0.7f, 0.0f, 0.8f, 0.4f, 1, 1},
           {8, {0, 4, 5, 3}, 0.8f, 0.9f, 1.0f, 0.6f, 0.8f, 2, 2},
           {8, {3, 4, 5, 4}, 0.8f, 1.0f, 1.0f, 0.7f, 0.9f, 2, 2, 0.0, true},
           {8, {0, 4, 5, 3}, 0.9f, 0.8f, 0.9f, 0.8f, 0.6f, 1, 1}}}},
        // dusk: B flat minor, slow and heavy, half-time beat, ends on a held chord.
        {"level5",
         {70,
          58,
          minor,
          707,
          0.3f,
          {{4, {0, 5, 3, 4}, 1.0f, 0.6f, 0.0f, 0.0f, 0.0f, 0, 0},
           {8, {0, 5, 3, 4}, 1.0f, 0.8f, 0.8f, 0.4f, 0.4f, 3, 1},
           {6, {5, 6, 0, 4, 5, 6}, 1.0f, 0.9f, 0.9f, 0.6f, 0.5f, 3, 1, 2.0, true},
           {2, {0, 0}, 1.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0, 0}}}},
        // halo: A flat lydian, airy and quick, a bright raised fourth.
        {"level6",
         {120,
          56,
          lydian,
          808,
          0.5f,
          {{8, {0, 1, 0, 1}, 0.9f, 0.6f, 0.0f, 1.0f, 0.3f, 1, 1},
           {8, {0, 1, 5, 4}, 0.8f, 0.9f, 1.0f, 0.8f, 0.8f, 2, 2},
           {8, {3, 1, 0, 4}, 0.8f, 1.0f, 1.0f, 0.9f, 1.0f, 2, 2, 0.0, true},
           {8, {0, 1, 0, 1}, 0.9f, 0.7f, 0.8f, 1.0f, 0.5f, 1, 1}}}},
        // penumbra: C sharp phrygian, dark and uneasy, the flat second in the harmony.
        {"level7",
         {88,
          49,
          phrygian,
          909,
          0.3f,
          {{4, {0, 1, 0, 6}, 1.0f, 0.8f, 0.0f, 0.6f, 0.5f, 3, 0},
           {8, {0, 1, 5, 1}, 0.9f, 1.0f, 0.9f, 0.5f, 0.8f, 3, 1},
           {8, {3, 1, 6, 0}, 0.9f, 1.0f, 1.0f, 0.7f, 0.9f, 2, 2, 0.0, true},
           {4, {0, 1, 0, 1}, 1.0f, 0.7f, 0.0f, 0.6f, 0.4f, 3, 0}}}},
        // tinder: F sharp minor, fast and driving, full beat nearly throughout.
        {"level8",
         {128,
          54,
          minor,
          1010,
          0.8f,
          {{4, {0, 6, 5, 6}, 0.7f, 1.0f, 0.0f, 0.9f, 0.9f, 2, 2},
           {8, {0, 6, 5, 6}, 0.7f, 1.0f, 1.0f, 0.7f, 1.0f, 2, 2},
           {8, {5, 6, 0, 0}, 0.8f, 1.0f, 1.0f, 0.9f, 1.0f, 2, 2, 0.0, true},
           {8, {3, 4, 0, 6}, 0.7f, 1.0f, 1.0f, 0.8f, 1.0f, 2, 2},
           {8, {0, 6, 5, 6}, 0.8f, 0.9f, 0.0f, 0.9f, 0.7f, 1, 1}}}},
        // wick: E flat mixolydian, warm and unhurried.
        {"level9",
         {80,
          51,
          mixolydian,
          1111,
          0.45f,
          {{4, {0, 6, 3, 0}, 1.0f, 0.6f, 0.0f, 0.7f, 0.2f, 1, 0},
           {8, {0, 6, 3, 0}, 0.9f, 0.8f, 0.9f, 0.5f, 0.5f, 1, 1},
           {8, {3, 4, 6, 0}, 0.9f, 0.9f, 1.0f, 0.6f, 0.6f, 3, 1, 0.0, true},
           {2, {0, 6}, 1.0f, 0.6f, 0.0f, 0.7f, 0.2f, 1, 0}}}},
    };
    for (auto& s : songs)
        if (s.first == role) return s.second;
    // Any role not in the table throws.
    throw std::invalid_argument("unknown music: " + role);
}

struct note {
    int eighths;    // duration; negative is a rest
    int offset = 0; // scale steps above the bar's chord root
};
using bar_melody = std::vector<note>;

// Two motif bars, a varied repeat and two cadences (open on the fifth, closed on the root).
struct motif_set {
    bar_melody m1, m2, m1b, open, closed;
};

motif_set make_motifs(rng& r) {
    // Each cell gives one bar of durations in eighths whose absolute values add up to 8. A
    // negative entry is a rest.
    static const std::vector<std::vector<int>> cells = {
        {2, 2, 2, 2}, {3, 1, 2, 2},  {2, 2, 4}, {4, 2, 2},    {1, 1, 2, 2, 2},
        {3, 3, 2},    {-2, 2, 2, 2}, {6, 2},    {2, -1, 1, 4}};
    // Chord tones in scale steps above the chord root: root, third, fifth and octave.
    static const int chord_tones[] = {0, 2, 4, 7};
    auto make_bar = [&](int start) {
        bar_melody b;
        int at = 0, cur = start;
        for (int len : cells[size_t(r.below(int(cells.size())))]) {
            int d = std::abs(len);
            if (len < 0) {
                b.push_back({len, 0});
            } else if (at % 4 == 0 || d >= 3) { // strong place: a chord tone near the last note
                // Picks the chord tone nearest the previous note, with ties settled by a coin
                // toss. r.unit is drawn only when there is a tie, so how many draws a bar takes
                // depends on its notes.
                int best = chord_tones[0];
                for (int c : chord_tones)
                    if (std::abs(c - cur) < std::abs(best - cur) ||
                        (std::abs(c - cur) == std::abs(best - cur) && r.unit() < 0.5f))
                        best = c;
                // When the nearest chord tone repeats the last note, half the time a random chord
                // tone is used instead.
                if (best == cur && r.unit() < 0.5f) best = chord_tones[r.below(4)];
                cur = best;
                b.push_back({d, cur});
            } else { // passing note, a step away
                // A step up or down, clamped to -2..9.
                cur = std::clamp(cur + (r.unit() < 0.5f ? 1 : -1), -2, 9);
                b.push_back({d, cur});
            }
            // at counts eighths so far, rests included, so at % 4 == 0 marks beats one and three.
            at += d;
        }
        return b;
    };
    motif_set m;
    m.m1 = make_bar(r.below(3) * 2);
    // The second bar starts from where the first ends. No cell ends in a rest, so back() is always
    // a sounding note.
    m.m2 = make_bar(m.m1.back().offset);
    m.m1b = m.m1;
    // Raises the last sounding note of the copy by 1 or 2 steps, skipping rests.
    for (auto it = m.m1b.rbegin(); it != m.m1b.rend(); ++it)
        if (it->eighths > 0) {
            it->offset += r.unit() < 0.5f ? 1 : 2;
            break;
        }
    // Each cadence fills 8 eighths, like a cell: open ends on offset 4 (the fifth) and closed on
    // 0.
    m.open = {{2, 3}, {6, 4}};
    m.closed = {{2, 1}, {6, 0}};
    return m;
}

struct renderer {
    const song& s;
    // Lead notes go to their own bus so that render can echo them alone.
    stereo dry, lead_bus;
    rng r;
    double beat;

    // Notes repeat a lot; each distinct one is rendered once.
    std::map<std::tuple<int, int, long>, mono> cache;
    mono kick_sound, snare_sounds[4], hat_sounds[4], open_hat_sounds[2];

    explicit renderer(const song& sg, size_t n)
        : s(sg), dry(n), lead_bus(n), r(sg.seed), beat(60.0 / sg.bpm) {
        // The drum sounds take their draws right after seeding, so every later draw in the song
        // starts from the same point on each render.
        kick_sound = kick();
        for (auto& v : snare_sounds) v = snare(r);
        for (auto& v : hat_sounds) v = hat(r, 0.025);
        for (auto& v : open_hat_sounds) v = hat(r, 0.06);
    }

    template <typename F> const mono& note_of(int kind, int midi, double hold, F make) {
        // The key is the kind (0 pad, 1 bass, 2 bell, 3 lead), the MIDI note and the length in
        // samples, so lengths that round to the same sample count share one buffer.
        auto key = std::make_tuple(kind, midi, long(samples(hold)));
        auto it = cache.find(key);
        // make runs only on a miss. The returned reference stays valid as the map grows.
        if (it == cache.end()) it = cache.emplace(key, make()).first;
        return it->second;
    }

    long at(double seconds) const { return long(std::llround(seconds * rate)); }
    static double hz(int midi) { return midi_hz(double(midi)); }

    void chord_pad(int degree, double t, double hold, float level) {
        for (int k = 0; k < 3; ++k) {
            // Stacks thirds (degree, +2, +4), folded into root+2..root+14. For example, the menu
            // (root 57, minor) on degree 5 gives 65, 69 and 72, and 72 folds down to 60.
            int n = degree_note(s, degree + 2 * k, s.root);
            // Keep the voicing in one octave band so that chord changes move smoothly.
            while (n > s.root + 14) n -= 12;
            while (n < s.root + 2) n += 12;
            // The pad seed depends only on the song and the note, so one cached buffer per note
            // and length matches what make would produce again.
            const mono& v = note_of(0, n, hold, [&] { return pad_note(hz(n), hold, s.seed + n); });
            // The three voices are panned -0.5, 0 and 0.5.
            mix_into(dry, v, at(t), 0.13f * level, -0.5f + 0.5f * k, true);
        }
    }

    void bass_line(int degree, double t, double bar, int style, float level, double hold) {
        // Placed two octaves below the root, and raised an octave if it falls below root - 26.
        int n = degree_note(s, degree, s.root - 24);
        if (n < s.root - 26) n += 12;
        // A held style or a bar with a tail plays one note over the bar plus the tail. The note
        // stops 0.05 s early, before the next bar's note.
        if (style == 0 || hold > 0.0) {
            double len = bar + hold - 0.05;
            mix_into(dry, note_of(1, n, len, [&] { return bass_note(hz(n), len); }), at(t),
                     0.5f * level, 0.0f, true);
            return;
        }
        // Eighth positions 0, 3, 4 and 6 in the bar; the note at 6 is played an octave up.
        static const int eighths[] = {0, 3, 4, 6};
        if (style == 1) {
            for (int h = 0; h < 2; ++h)
                mix_into(
                    dry,
                    note_of(1, n, bar / 2 - 0.05, [&] { return bass_note(hz(n), bar / 2 - 0.05); }),
                    at(t + h * bar / 2), 0.5f * level, 0.0f, true);
            return;
        }
        // Any style other than 0 or 1 plays this eighth figure, with the downbeat louder (0.55
        // against 0.42).
        for (int e : eighths) {
            int m = e == 6 ? n + 12 : n;
            mix_into(
                dry,
                note_of(1, m, beat / 2 - 0.03, [&] { return bass_note(hz(m), beat / 2 - 0.03); }),
                at(t + e * beat / 2), (e == 0 ? 0.55f : 0.42f) * level, 0.0f, true);
        }
    }

    void arp(int degree, double t, float level, bool sixteenths) {
        // Scale steps above the chord root, repeated every 8 steps.
        static const int pattern[] = {0, 2, 4, 7, 4, 2, 7, 9};
        int steps = sixteenths ? 16 : 8;
        double step = sixteenths ? beat / 4 : beat / 2;
        for (int k = 0; k < steps; ++k) {
            int n = degree_note(s, degree + pattern[k % 8], s.root + 12);
            while (n > s.root + 31) n -= 12;
            // Every fourth step is accented, and each step gets a random 0.85 to 1 velocity from
            // the shared generator.
            float v = (k % 4 == 0 ? 1.0f : 0.7f) * r.range(0.85f, 1.0f);
            mix_into(dry, note_of(2, n, 0.25, [&] { return bell_note(hz(n), 0.25); }),
                     at(t + k * step), 0.07f * level * v, -0.45f, true);
        }
    }

    void drums(double t, int style, float level, bool fill) {
        // 16 steps a bar: kick, snare and hat patterns for each style.
        static const char* kicks[] = {"", "x.......x.......", "x......xx.x.....",
                                      "x.........x....."};
        static const char* snares[] = {"", "............x...", "....x.......x...",
                                       "........x......."};
        static const char* hats[] = {"", "x...x...x...x...", "x.x.x.x.x.x.x.x.",
                                     "x.x.x.x.x.x.x.xx"};
        // The tables below are indexed by drum_style, and render only calls this with a style
        // above 0.
        double step = beat / 4;
        for (int k = 0; k < 16; ++k) {
            double when = t + k * step;
            if (kicks[style][k] == 'x')
                mix_into(dry, kick_sound, at(when), 0.7f * level, 0.0f, true);
            // A fill adds snares on the last four sixteenths (steps 12 to 15) at a softer 0.25.
            bool sn = snares[style][k] == 'x' || (fill && k >= 12);
            if (sn)
                mix_into(dry, snare_sounds[r.below(4)], at(when),
                         (fill && k >= 12 ? 0.25f : 0.32f) * level, 0.15f, true);
            // Steps 2, 6, 10 and 14 use an open hat. Steps on the beat are louder.
            if (hats[style][k] == 'x')
                mix_into(dry, k % 4 == 2 ? open_hat_sounds[r.below(2)] : hat_sounds[r.below(4)],
                         at(when), (k % 4 == 0 ? 0.14f : 0.09f) * level * r.range(0.8f, 1.0f),
                         0.35f, true);
        }
    }

    void melody(const bar_melody& b, int degree, double t, float level) {
        double pos = t;
        for (const note& n : b) {
            // Taking the absolute value lets rests advance time too.
            double len = std::abs(n.eighths) * beat / 2;
            if (n.eighths > 0) {
                // Folded into root+9..root+29.
                int m = degree_note(s, degree + n.offset, s.root + 12);
                while (m > s.root + 29) m -= 12;
                while (m < s.root + 9) m += 12;
                const mono& v = note_of(
                    3, m, len * 0.92, [&] { return lead_note(hz(m), len * 0.92, s.lead_bright); });
                mix_into(lead_bus, v, at(pos), 0.3f * level * r.range(0.85f, 1.0f), 0.1f, true);
            }
            pos += len;
        }
    }
};

double section_length(const song& s, const section& sec) {
    double beat = 60.0 / s.bpm;
    // For example, the third section of level5 at 70 bpm (a beat of about 0.857 s) lasts 6 x 4 + 2
    // = 26 beats, about 22.29 s.
    return sec.bars * 4 * beat + sec.tail_beats * beat;
}

} // namespace

const std::vector<std::string>& roles() {
    // The same names that find_song knows, in the same order.
    static const std::vector<std::string> r = {"menu",   "completion", "level1", "level2",
                                               "level3", "level4",     "level5", "level6",
                                               "level7", "level8",     "level9"};
    return r;
}

std::vector<double> section_starts(const std::string& role) {
    const song& s = find_song(role);
    // The result has one more entry than there are sections, and its last entry is the song's
    // total length.
    std::vector<double> starts{0.0};
    for (auto& sec : s.sections) starts.push_back(starts.back() + section_length(s, sec));
    return starts;
}

stereo render(const std::string& role) {
    const song& s = find_song(role);
    std::vector<double> starts = section_starts(role);
    renderer out(s, samples(starts.back()));
    const double beat = 60.0 / s.bpm, bar = 4 * beat;

    for (size_t si = 0; si < s.sections.size(); ++si) {
        const section& sec = s.sections[si];
        // Each section gets its own motif generator, seeded from seed * 31 + si and kept apart
        // from out.r, so draws for drums and arpeggios never change the melodies.
        rng motif_rng(s.seed * 31 + si);
        motif_set m = make_motifs(motif_rng);
        if (sec.swell_in) {
            // The swell lasts one bar and starts one bar before its section, rising into the
            // section's start. No first section in the table sets swell_in.
            mono w = swell(out.r, bar);
            mix_into(out.dry, w, out.at(starts[si] - bar), 0.08f, 0.0f, true);
        }
        for (int b = 0; b < sec.bars; ++b) {
            double t = starts[si] + b * bar;
            int degree = sec.chords[size_t(b) % sec.chords.size()];
            bool last = b == sec.bars - 1;
            // Only a section's last bar carries the tail, which the pad and bass hold.
            double tail = last ? sec.tail_beats * beat : 0.0;
            if (sec.pad > 0) out.chord_pad(degree, t, bar + tail, sec.pad);
            if (sec.bass > 0) out.bass_line(degree, t, bar, sec.bass_style, sec.bass, tail);
            if (sec.arp > 0) out.arp(degree, t, sec.arp, sec.drum_style == 2);
            if (sec.drums > 0 && sec.drum_style > 0)
                out.drums(t, sec.drum_style, sec.drums,
                          last && tail == 0.0 && si + 1 < s.sections.size());
            if (sec.lead > 0) {
                // Phrases of four bars: motif, motif, varied motif, cadence.
                static const int plan[] = {0, 1, 2, 3};
                int slot = plan[b % 4];
                // For example, with 8 bars, bar 3 takes the open cadence (b / 4 is 0 and 7 < 8)
                // and bar 7 the closed one. With 6 bars, bar 3 closes because 3 + 4 >= 6.
                bool closing = (b / 4) % 2 == 1 || b + 4 >= sec.bars;
                const bar_melody& mb = slot == 0   ? m.m1
                                       : slot == 1 ? m.m2
                                       : slot == 2 ? m.m1b
                                                   : (closing ? m.closed : m.open);
                out.melody(mb, degree, t, sec.lead);
            }
        }
    }

    // Only the lead is echoed, three quarters of a beat behind.
    stereo echo = loop_echo(out.lead_bus, beat * 0.75, 0.35f);
    stereo mix = out.dry;
    for (size_t i = 0; i < mix.size(); ++i) {
        mix.l[i] += out.lead_bus.l[i] + 0.35f * echo.l[i];
        mix.r[i] += out.lead_bus.r[i] + 0.35f * echo.r[i];
    }
    // The reverb takes the whole mix, echo included.
    stereo room = loop_reverb(mix, 0.84f, 0.3f);
    for (size_t i = 0; i < mix.size(); ++i) {
        // Gentle saturation keeps the rare peaks from setting the level of the whole track.
        mix.l[i] = std::tanh(1.2f * (mix.l[i] + 0.3f * room.l[i]));
        mix.r[i] = std::tanh(1.2f * (mix.r[i] + 0.3f * room.r[i]));
    }
    // The level is scaled to peak_level after saturation.
    normalize(mix, peak_level);
    return mix;
}

} // namespace music_recipes
