// Credits roll: the timeline's stepping and rewind, the characters' places and times, the
// sample depths, texts that name the game's own tracks and fit the view, and the three drawn
// samples of a character. Depends on: the game's credits roll, the built game folder
// (content/music), lumo_tools, gl_fixture.h.
#include "scenes/credits.h"

#include "draw.h"
#include "../../framework/gl_fixture.h"
#include "../game_window.h"
#include "bnd_writer.h"
#include "imf_writer.h"
#include "test_paths.h"
#include "window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

TEST(credits, step_wraps_forward_and_rewinds_faster_from_further_on) {
    struct row {
        std::int16_t from;
        bool forward;
        std::int16_t frame, step_size;
    };
    const row rows[] = {
        {3320, true, 0, 1},       {3319, true, 3320, 1},  {0, true, 1, 1},
        {3320, false, 3192, 128}, {1000, false, 960, 40}, {1, false, 0, 2},
        {0, false, 0, 2},         {10, true, 11, 1}, // forward again after a rewind: one frame
                                                     // apart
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
    for (int i = 0; i < 200 && roll.frame > 0; ++i) roll.step(false);
    EXPECT_EQ(roll.frame, 0);
    roll.reset();
    EXPECT_EQ(roll.frame, 0);
}

TEST(credits, characters_stand_evenly_centred_with_times_inside_their_line) {
    credit_line line("OpenGL", 2720, 3040, -2.0f);
    ASSERT_EQ(line.chars.size(), 6u);
    EXPECT_NEAR(line.chars.front().x, -1.0714f, 1e-4);
    EXPECT_NEAR(line.chars.back().x, 1.0714f, 1e-4);
    for (size_t i = 1; i < line.chars.size(); ++i)
        EXPECT_NEAR(line.chars[i].x - line.chars[i - 1].x, 3.0f / 7, 1e-5);
    EXPECT_EQ(std::string(1, line.chars[3].ch), "n");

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
    auto shown = [&](int frame) {
        int n = 0;
        for (const credit_line& l : roll.lines) n += l.shown_at(frame);
        return n;
    };
    EXPECT_EQ(shown(59), 0);
    EXPECT_TRUE(roll.lines[0].shown_at(60));
    EXPECT_TRUE(roll.lines[0].shown_at(380));
    EXPECT_FALSE(roll.lines[0].shown_at(381));
    EXPECT_TRUE(roll.lines.back().shown_at(credits::last_frame));

    // Every line's times and place: headings at -2, the names under them at -0.5; the music
    // names 150 frames apart, each shown for 210.
    const struct {
        int start, end;
        float y;
    } timeline[] = {
        {60, 380, -2},       {90, 410, -0.5f},    {340, 660, -2},      {370, 690, -0.5f},
        {620, 2330, -2},     {650, 860, -0.5f},   {800, 1010, -0.5f},  {950, 1160, -0.5f},
        {1100, 1310, -0.5f}, {1250, 1460, -0.5f}, {1400, 1610, -0.5f}, {1550, 1760, -0.5f},
        {1700, 1910, -0.5f}, {1850, 2060, -0.5f}, {2000, 2210, -0.5f}, {2150, 2360, -0.5f},
        {2290, 2500, -2},    {2440, 2760, -2},    {2470, 2790, -0.5f}, {2720, 3040, -2},
        {2750, 3070, -0.5f}, {3000, 3320, -2}};
    ASSERT_EQ(roll.lines.size(), 22u);
    for (std::size_t i = 0; i < roll.lines.size(); ++i) {
        EXPECT_EQ(roll.lines[i].start, timeline[i].start) << i;
        EXPECT_EQ(roll.lines[i].end, timeline[i].end) << i;
        EXPECT_EQ(roll.lines[i].y, timeline[i].y) << i;
    }
}

TEST(credits, samples_fly_in_from_behind_rest_and_sink_away_while_fading) {
    credit_char c{'A', 100, 400, 160, 340, 0};
    EXPECT_NEAR(c.depth(100), 15, 1e-4);  // starts 6 units behind the viewer
    EXPECT_NEAR(c.depth(130), 7.5, 1e-3); // halfway along the cosine ease
    for (float s : {160.0f, 250.0f, 340.0f}) EXPECT_EQ(c.depth(s), 0) << s;
    EXPECT_NEAR(c.depth(370), -4, 1e-3);
    EXPECT_NEAR(c.depth(400), -8, 1e-4);
    // Unclamped: a sample before in_start swings back toward the rest depth.
    EXPECT_LT(c.depth(80), c.depth(100));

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
    std::sort(titles.begin(), titles.end());
    ASSERT_EQ(titles.size(), 11u);

    const auto& timeline = credit_timeline();
    ASSERT_EQ(timeline.size(), 22u);
    EXPECT_STREQ(timeline[4].text, "Music by:");
    for (size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(timeline[5 + i].text, titles[i]);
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
        EXPECT_LE(l.chars.back().x + half_glyph, half_view) << text;
    }
}

namespace {

// A real window with a font whose cells are solid, so every glyph reaches OpenGL as one quad.
class credits_drawing : public ::testing::Test {
  protected:
    static constexpr int side = 256;
    static void SetUpTestSuite() {
        ASSERT_TRUE(game_window::use_white_font("credits_font"));
        ASSERT_TRUE(lumo::open_window(side, side, false));
    }
    static void TearDownTestSuite() { lumo::quit(); }

    // Window widths of the glyph quads one draw of the line sends, in order.
    static std::vector<float> quad_widths(const credit_line& line, int frame, int step) {
        lumo::set_fov(65, 1, 0.1, 20);
        const auto triangles =
            gl_fixture::capture([&] { line.draw(std::int16_t(frame), std::int16_t(step)); });
        std::vector<float> widths;
        for (size_t i = 0; i + 6 <= triangles.size(); i += 6) {
            float lo = triangles[i].x, hi = lo;
            for (size_t k = i; k < i + 6; ++k) {
                lo = std::min(lo, triangles[k].x);
                hi = std::max(hi, triangles[k].x);
            }
            widths.push_back(hi - lo);
        }
        return widths;
    }
};

} // namespace

TEST_F(credits_drawing, a_character_is_drawn_three_times_with_samples_spaced_by_the_step) {
    credit_line line("A", 100, 400, -0.5f);
    line.chars[0] = credit_char{'A', 100, 400, 160, 340, 0};
    // Width of a glyph resting 9 units away: 1.4 high, 0.3848684211 as wide as high.
    const float half_view = 9 * std::tan(32.5f * 3.14159265f / 180);
    const float rest_width = 1.4f * 0.3848684211f / half_view * (side / 2.0f);
    auto width_at_depth = [&](float z) { return rest_width * 9 / (9 - z); };

    EXPECT_TRUE(quad_widths(line, 99, 1).empty());
    EXPECT_TRUE(quad_widths(line, 401, 1).empty());
    // Shown from its start, but the character is still behind the viewer.
    EXPECT_TRUE(quad_widths(line, 100, 1).empty());
    EXPECT_EQ(quad_widths(line, 400, 1).size(), 3u);

    // At rest the three samples coincide.
    const std::vector<float> rest = quad_widths(line, 250, 1);
    ASSERT_EQ(rest.size(), 3u);
    for (float w : rest) EXPECT_NEAR(w, rest_width, 0.05f);

    // Rewinding 100 frames a step: the samples at 150 and 350 lie on the fly-in and fly-out,
    // a sixth of the way from rest along the cosine ease.
    const float ease = 0.5f - 0.5f * std::cos(3.14159265f / 6);
    const std::vector<float> smear = quad_widths(line, 250, 100);
    ASSERT_EQ(smear.size(), 3u);
    EXPECT_NEAR(smear[0], width_at_depth(15 * ease), 0.05f);
    EXPECT_NEAR(smear[1], rest_width, 0.05f);
    EXPECT_NEAR(smear[2], width_at_depth(-8 * ease), 0.05f);
}

TEST_F(credits_drawing, samples_take_the_deep_blue_of_their_fade) {
    credit_line line("A", 100, 400, -0.5f);
    line.chars[0] = credit_char{'A', 100, 400, 160, 340, 0};
    lumo::set_fov(65, 1, 0.1, 20);
    for (int frame : {250, 385}) {
        SCOPED_TRACE(frame);
        const auto vs = gl_fixture::capture([&] { line.draw(std::int16_t(frame), 1); });
        ASSERT_FALSE(vs.empty());
        for (const gl_fixture::vertex& v : vs) {
            EXPECT_EQ(v.r, 0);
            EXPECT_NEAR(v.g, 0.05, 1e-3);
            EXPECT_NEAR(v.b, 0.3, 1e-3);
            EXPECT_NEAR(v.a, line.chars[0].alpha(float(frame)), 1e-3);
        }
    }
}

TEST_F(credits_drawing, the_roll_draws_its_lines_out_to_17_units_and_keeps_the_matrix) {
    credits roll;
    // The first line's characters all sinking away, nearly 8 units deep, at frame 379.
    for (credit_char& c : roll.lines[0].chars) {
        c.in_start = 60;
        c.in_end = 120;
        c.out_start = 320;
        c.out_end = 380;
    }
    for (std::size_t i = 1; i < roll.lines.size(); ++i) roll.lines[i].start = 4000;
    roll.frame = 379;
    roll.step_size = 1;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    const auto vs = gl_fixture::capture([&] { roll.draw(); });
    // "Game created by", the only line shown: each of its 15 characters three times, 17 units
    // away.
    EXPECT_EQ(vs.size(), 15u * 3 * 6);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
