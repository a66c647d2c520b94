// Sound and music recipes: clean one-shot edges, one shared peak level, seamless loops, and
// completion-theme sections that begin where the menu jumps into that theme.
// Depends on: lumo_tools (sound_recipes, music_recipes, synth).
#include "music_recipes.h"
#include "sound_recipes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
// The largest step between neighbouring samples inside the sound.
float largest_step(const synth::mono& s) {
    float m = 0.0f;
    for (size_t i = 1; i < s.size(); ++i) m = std::max(m, std::fabs(s[i] - s[i - 1]));
    return m;
}
} // namespace

TEST(sound_recipes, one_shots_start_and_end_silent_at_the_shared_peak) {
    for (const std::string& name : sound_recipes::names()) {
        if (sound_recipes::is_loop(name)) continue;
        SCOPED_TRACE(name);
        synth::mono s = sound_recipes::render(name);
        ASSERT_GT(s.size(), synth::samples(0.03));
        EXPECT_LT(s.size(), synth::samples(2.0));
        EXPECT_NEAR(synth::peak(s), sound_recipes::peak_level, 1e-4);
        EXPECT_EQ(s.front(), 0.0f);
        EXPECT_EQ(s.back(), 0.0f);
        // No click: the level may rise from (and fall to) silence no faster than full scale
        // in a millisecond.
        const size_t ms = synth::samples(0.001);
        for (size_t i = 0; i < ms; ++i) {
            float limit = sound_recipes::peak_level * float(i + 1) / float(ms);
            EXPECT_LE(std::fabs(s[i]), limit) << "at sample " << i;
            EXPECT_LE(std::fabs(s[s.size() - 1 - i]), limit) << "before the end by " << i;
        }
    }
}

TEST(sound_recipes, burn_loops_without_a_seam) {
    synth::mono s = sound_recipes::render("burn");
    ASSERT_GT(s.size(), synth::samples(1.0));
    EXPECT_NEAR(synth::peak(s), sound_recipes::peak_level, 1e-4);
    // Wrapping from the last sample to the first is a step like any other in the loop.
    EXPECT_LE(std::fabs(s.front() - s.back()), 0.5f * largest_step(s));
}

TEST(sound_recipes, the_same_name_renders_the_same_samples_and_unknown_names_throw) {
    EXPECT_EQ(sound_recipes::render("jump"), sound_recipes::render("jump"));
    EXPECT_THROW(sound_recipes::render("jump2"), std::invalid_argument);
    EXPECT_THROW(music_recipes::render("level10"), std::invalid_argument);
}

TEST(music_recipes, completion_sections_begin_at_the_menu_jump_points) {
    std::vector<double> starts = music_recipes::section_starts("completion");
    EXPECT_GE(starts.back(), 100.0);
    for (double point : {16.0, 40.0, 56.0, 87.67}) {
        SCOPED_TRACE(point);
        auto near = std::find_if(starts.begin(), starts.end(),
                                 [&](double s) { return std::fabs(s - point) < 0.01; });
        EXPECT_NE(near, starts.end());
    }
}

TEST(music_recipes, a_short_track_is_a_seamless_stereo_loop_at_the_shared_peak) {
    // The shortest track keeps this quick; every track is built by the same code.
    std::string shortest;
    double len = 1e9;
    for (const std::string& role : music_recipes::roles()) {
        double l = music_recipes::section_starts(role).back();
        if (l < len) len = l, shortest = role;
    }
    synth::stereo s = music_recipes::render(shortest);
    EXPECT_EQ(s.size(), synth::samples(len));
    EXPECT_NEAR(synth::peak(s), music_recipes::peak_level, 1e-4);
    EXPECT_NE(s.l, s.r);
    for (const synth::mono* ch : {&s.l, &s.r})
        EXPECT_LE(std::fabs(ch->front() - ch->back()), 0.5f * largest_step(*ch));
}
