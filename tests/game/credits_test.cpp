// Credits roll: the timeline's stepping and rewind, the characters' places and times, the
// sample depths, and texts that name the game's own tracks and fit the view.
// Depends on: the game's credits roll, the built game folder (content/music).
#include "credits.h"

#include "test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

// Each row sets frame to from, steps once, and checks the frame and step_size left behind. Forward
// moves by 1 and wraps from 3320 to 0. Backward steps grow with the frame, 128 from 3320 and 40
// from 1000, and stop at 0, as from 1 with a step of 2.
TEST(credits, step_wraps_forward_and_rewinds_faster_from_further_on) {
    struct row {
        std::int16_t from;
        bool forward;
        std::int16_t frame, step_size;
    };
    const row rows[] = {
        {3320, true, 0, 1},     {3319, true, 3320, 1}, {0, true, 1, 1},  {3320, false, 3192, 128},
        {1000, false, 960, 40}, {1, false, 0, 2},      {0, false, 0, 2},
    };
    credits roll;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.from << (r.forward ? " forward" : " back"));
        roll.frame = r.from;
        roll.step(r.forward);
        EXPECT_EQ(roll.frame, r.frame);
        EXPECT_EQ(roll.step_size, r.step_size);
    }
    // A full rewind from the end reaches the start and stays there.
    roll.frame = credits::last_frame;
    // The cap of 200 steps ends the loop even if rewinding stalls above 0, so a fault shows as a
    // failed check rather than a hang.
    for (int i = 0; i < 200 && roll.frame > 0; ++i) roll.step(false);
    EXPECT_EQ(roll.frame, 0);
    roll.reset();
    EXPECT_EQ(roll.frame, 0);
}

TEST(credits, characters_stand_evenly_centred_with_times_inside_their_line) {
    // Six characters spaced 3/7 apart and centred on 0 put the first at -(5/2)(3/7) = -15/14,
    // about -1.0714, and the last at +1.0714.
    credit_line line("OpenGL", 2720, 3040, -2.0f);
    ASSERT_EQ(line.chars.size(), 6u);
    EXPECT_NEAR(line.chars.front().x, -1.0714f, 1e-4);
    EXPECT_NEAR(line.chars.back().x, 1.0714f, 1e-4);
    for (size_t i = 1; i < line.chars.size(); ++i)
        EXPECT_NEAR(line.chars[i].x - line.chars[i - 1].x, 3.0f / 7, 1e-5);
    // Index 3 of OpenGL is n, so the characters keep the text's order.
    EXPECT_EQ(std::string(1, line.chars[3].ch), "n");

    // For every line of a fresh roll, each character starts flying in within 20 frames of the
    // line's start and finishes flying out within 20 frames of its end. Each flight lasts 45 to 75
    // frames.
    for (const credit_line& l : credits().lines)
        for (const credit_char& c : l.chars) {
            EXPECT_GE(c.in_start, l.start);
            EXPECT_LE(c.in_start, l.start + 20);
            EXPECT_LE(c.out_end, l.end);
            EXPECT_GE(c.out_end, l.end - 20);
            EXPECT_GE(c.in_end - c.in_start, 45);
            EXPECT_LE(c.in_end - c.in_start, 75);
            EXPECT_GE(c.out_end - c.out_start, 45);
            EXPECT_LE(c.out_end - c.out_start, 75);
        }
    EXPECT_TRUE(credit_line("", 10, 20, 0).chars.empty());
}

TEST(credits, lines_show_from_their_start_to_their_end_inclusive) {
    credits roll;
    // Each shown_at result adds 1 or 0 to the count.
    auto shown = [&](int frame) {
        int n = 0;
        for (const credit_line& l : roll.lines) n += l.shown_at(frame);
        return n;
    };
    // Nothing shows at frame 59, and the first line shows from 60 to 380 inclusive.
    EXPECT_EQ(shown(59), 0);
    EXPECT_TRUE(roll.lines[0].shown_at(60));
    EXPECT_TRUE(roll.lines[0].shown_at(380));
    EXPECT_FALSE(roll.lines[0].shown_at(381));
    EXPECT_TRUE(roll.lines.back().shown_at(credits::last_frame));
}

TEST(credits, samples_fly_in_from_behind_rest_and_sink_away_while_fading) {
    // As the depths below show, the character flies in over frames 100 to 160, rests until 340 and
    // flies out until 400.
    credit_char c{'A', 100, 400, 160, 340, 0};
    EXPECT_NEAR(c.depth(100), 15, 1e-4);  // starts 6 units behind the viewer
    EXPECT_NEAR(c.depth(130), 7.5, 1e-3); // halfway along the cosine ease
    for (float s : {160.0f, 250.0f, 340.0f}) EXPECT_EQ(c.depth(s), 0) << s;
    EXPECT_NEAR(c.depth(370), -4, 1e-3);
    EXPECT_NEAR(c.depth(400), -8, 1e-4);
    // Unclamped: a sample before in_start swings back toward the rest depth.
    EXPECT_LT(c.depth(80), c.depth(100));

    // Alpha holds 0.6 through the rest and the first half of the fly-out, then falls to 0 over
    // frames 370 to 400, so at 385 it is 0.3.
    EXPECT_FLOAT_EQ(c.alpha(200), 0.6f);
    EXPECT_FLOAT_EQ(c.alpha(370), 0.6f); // halfway through the fly-out
    EXPECT_NEAR(c.alpha(385), 0.3f, 1e-5);
    EXPECT_NEAR(c.alpha(400), 0, 1e-6);
}

TEST(credits, music_lines_name_every_built_track_in_alphabetical_order) {
    std::vector<std::string> titles;
    for (auto& e : std::filesystem::directory_iterator(test_paths::game("content/music"))) {
        if (e.path().extension() != ".ogg") continue;
        std::string t = e.path().stem().string();
        t[0] = char(std::toupper((unsigned char)t[0]));
        titles.push_back(t);
    }
    // std::sort compares bytes, so capitals sort before small letters.
    std::sort(titles.begin(), titles.end());
    ASSERT_EQ(titles.size(), 11u);

    const auto& timeline = credit_timeline();
    ASSERT_EQ(timeline.size(), 22u);
    EXPECT_STREQ(timeline[4].text, "Music by:");
    for (size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(timeline[5 + i].text, titles[i]);
        // Titles start 150 frames apart and show for 210, so neighbours overlap by 60 frames. The
        // eleventh, i = 10, runs from 2150 to 2360.
        EXPECT_EQ(timeline[5 + i].start, 650 + 150 * i);
        EXPECT_EQ(timeline[5 + i].end, timeline[5 + i].start + 210);
    }
    EXPECT_STREQ(timeline[16].text, "Libraries used:");
}

TEST(credits, every_line_fits_across_the_view_at_rest) {
    // At rest a character stands 9 units away in a 65 degree square view.
    const float half_view = 9 * std::tan(32.5f * 3.14159265f / 180);
    const float half_glyph = 1.4f * 0.3848684211f / 2;
    for (const credit_line& l : credits().lines) {
        ASSERT_FALSE(l.chars.empty());
        std::string text;
        for (const credit_char& c : l.chars) text += c.ch;
        // The characters are centred on 0, so checking the right edge is enough. For OpenGL,
        // 1.0714 + 0.2694 = 1.34 stays inside 5.73.
        EXPECT_LE(l.chars.back().x + half_glyph, half_view) << text;
    }
}
