// Title header: the logo group's arrival with its burst and fall sound, the pink title's
// embers, heading turns, the closing counter, the mouse hint, the burn loop, ember lifetimes
// and what drawing leaves selected. Depends on: the game's title header, the built game
// folder, a window.
#include "scenes/title_header.h"

#include "../../framework/gl_fixture.h"
#include "audio/scene_sound.h"
#include "../game_window.h"
#include "maths.h"
#include "test_paths.h"

#include "archive.h"
#include "draw.h"
#include "log.h"
#include "shader.h"
#include "audio/sound.h"
#include "window.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

bool mouse_held = false;
// Plays and stops per sound object.
std::map<const sound*, int> plays, stops;

class header : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        old_dir_ = std::filesystem::current_path();
        std::string dir = test_paths::scratch_dir("title_header");
        std::filesystem::create_directories(dir + "/content");
        std::filesystem::current_path(dir);
        lumo::set_logging(false);
        game_window::use_game_archives();
        ASSERT_TRUE(lumo::open_window(512, 512, false)) << lumo::get_error_string();
    }
    static void TearDownTestSuite() {
        lumo::quit();
        lumo::set_logging(true);
        std::filesystem::current_path(old_dir_);
    }
    void SetUp() override {
        // Particles, shakes and noise take random turns: the same ones every run.
        lumo::seed_random(1);
        mouse_held = false;
        plays.clear();
        stops.clear();
        title_mouse_reader = [](int button) { return int(button == 0 && mouse_held); };
        scene_sound_play = [](sound& s) { ++plays[&s]; };
        scene_sound_stop = [](sound& s) { ++stops[&s]; };
    }
    static void run(title_header& h, int updates) {
        for (int i = 0; i < updates; ++i) h.update();
    }
    static int new_embers(const title_header& h) {
        int n = 0;
        for (const title_particle& p : h.front_particles) n += p.kind && p.age == 0;
        return n;
    }
    static std::filesystem::path old_dir_;
};
std::filesystem::path header::old_dir_;

} // namespace

TEST_F(header, words_meet_after_a_hundred_updates_with_one_burst_and_one_fall_sound) {
    title_header h(false, false);
    h.set_heading(nullptr);
    run(h, 99);
    EXPECT_EQ(h.hide_level, 1);
    EXPECT_TRUE(h.back_particles.empty());
    EXPECT_EQ(plays[h.fall_sound.get()], 0);

    h.update();
    EXPECT_EQ(h.hide_level, 0);
    ASSERT_EQ(h.back_particles.size(), 100u);
    // Born at (128, 56..72) and stepped once in the same update, by at most their speed.
    for (const title_particle& p : h.back_particles) {
        EXPECT_FALSE(p.kind);
        EXPECT_LE(std::abs(p.x - 128), 1.5f);
        EXPECT_GE(p.y, 56 - 0.75f);
        EXPECT_LE(p.y, 72 + 0.75f);
    }
    EXPECT_EQ(plays[h.fall_sound.get()], 1);

    // The logo burns in from 60 to 0 over 150 updates; no ember ever rises without the theme.
    for (int i = 100; i < 300; ++i) {
        h.update();
        EXPECT_TRUE(h.front_particles.empty());
    }
    EXPECT_EQ(h.logo_time, 0);

    EXPECT_EQ(h.back_particles.size(), 100u);
    EXPECT_EQ(plays[h.fall_sound.get()], 1);

    // A heading burns the logo out again: back at 60 after exactly 60 updates, the logo group
    // leaving with it and then gone at once.
    h.set_heading("SETTINGS");
    run(h, 1);
    EXPECT_EQ(h.back_particles.size(), 100u) << "kept until the group has passed 1";
    run(h, 58);
    EXPECT_EQ(h.logo_time, 59);
    EXPECT_EQ(h.hide_level, 59);
    EXPECT_TRUE(h.back_particles.empty()) << "dropped as the group passed 1";
    run(h, 1);
    EXPECT_EQ(h.logo_time, 60);
    EXPECT_EQ(h.hide_level, 60);
    run(h, 1);
    EXPECT_EQ(h.hide_level, 100);
}

TEST_F(header, the_pink_title_burns_in_with_ten_embers_a_frame_while_its_time_sweeps) {
    title_header h(true, false);
    EXPECT_EQ(h.pink_blend, 100);
    int ember_frames = 0;
    std::size_t most_embers = 0;
    for (int i = 0; i < 150; ++i) {
        h.update();
        EXPECT_GE(h.word_shift(), 100) << "the words stay off the picture";
        int n = int(h.pink_time());
        int born = new_embers(h);
        EXPECT_EQ(born, n >= 21 && n <= 79 ? 10 : 0) << "pink time " << n;
        ember_frames += born > 0;
        most_embers = std::max(most_embers, h.front_particles.size());
        for (const title_particle& p : h.front_particles)
            if (p.age == 0) {
                EXPECT_GE(p.x, 48);
                EXPECT_LE(p.x, 208);
                EXPECT_FLOAT_EQ(p.y, 40 + 0.4f * n);
            }
    }
    EXPECT_EQ(ember_frames, 79 - 21 + 1);
    EXPECT_EQ(most_embers, 500u) << "each lives fifty updates";
    EXPECT_TRUE(h.back_particles.empty());
    EXPECT_EQ(plays[h.fall_sound.get()], 0);

    // Under a heading the pink title burns out completely and the group stays away.
    h.set_heading("SETTINGS");
    run(h, 200);
    EXPECT_EQ(h.hide_level, 100);
}

TEST_F(header, headings_turn_away_and_in_and_a_late_change_replaces_only_the_incoming_one) {
    title_header h(false, false);
    h.set_heading("CREDITS");
    run(h, 40);
    ASSERT_EQ(h.heading_turn, 30);

    h.set_heading("SETTINGS");
    EXPECT_STREQ(h.old_heading, "CREDITS");
    EXPECT_STREQ(h.heading, "SETTINGS");
    EXPECT_EQ(h.heading_turn, -30);
    run(h, 10);
    EXPECT_EQ(h.heading_turn, -20);
    // Still turning away: the old text keeps turning, the new text replaces the incoming one.
    h.set_heading("LEVELS");
    EXPECT_STREQ(h.old_heading, "CREDITS");
    EXPECT_STREQ(h.heading, "LEVELS");
    EXPECT_EQ(h.heading_turn, -20);
    run(h, 50);
    EXPECT_EQ(h.heading_turn, 30);
    run(h, 5);
    EXPECT_EQ(h.heading_turn, 30);

    // Turning in at 10, a change turns the heading away from the angle it had reached.
    h.set_heading("EPISODES");
    run(h, 40);
    ASSERT_EQ(h.heading_turn, 10);
    h.set_heading(nullptr);
    EXPECT_EQ(h.heading_turn, -10);
    EXPECT_STREQ(h.old_heading, "EPISODES");
    EXPECT_FALSE(h.has_heading);
    EXPECT_STREQ(h.heading, "");

    // Longer texts are cut to the buffer.
    h.set_heading("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_STREQ(h.heading, "ABCDEFGHIJKLMN");
}

TEST_F(header, leaving_swings_the_version_text_back_from_at_most_120) {
    title_header h(false, false);
    h.open_counter = 5000;
    h.set_heading("");
    EXPECT_TRUE(h.closing);
    EXPECT_TRUE(h.has_heading);
    EXPECT_EQ(h.open_counter, 120u);
    run(h, 1);
    EXPECT_EQ(h.open_counter, 119u);
    run(h, 200);
    EXPECT_EQ(h.open_counter, 0u);

    h.set_heading("SETTINGS");
    EXPECT_FALSE(h.closing);
    run(h, 3);
    EXPECT_EQ(h.open_counter, 3u);
}

TEST_F(header, holding_the_left_button_raises_tint_and_hints_which_linger_after_release) {
    title_header h(false, false);
    mouse_held = true;
    // Count the updates that still raise the tint.
    int tint_updates = 0;
    for (float before = -1; before != h.flash && tint_updates < 100; ++tint_updates) {
        before = h.flash;
        h.update();
    }
    EXPECT_EQ(tint_updates - 1, 30);
    EXPECT_NEAR(h.flash, 0.6f, 1e-4);
    EXPECT_GE(h.hint_alpha, 3 - 1e-4f);
    EXPECT_LT(h.hint_alpha, 3.3f + 1e-4f);
    run(h, 20);
    EXPECT_LT(h.flash, 0.6f + 0.02f);

    mouse_held = false;
    h.update();
    EXPECT_NEAR(h.flash, 0.58f, 1e-4);
    // The hints stay fully opaque for about a second, then fade.
    int opaque = 1;
    while (h.hint_alpha >= 1) {
        h.update();
        ++opaque;
    }
    EXPECT_GE(opaque, 50);
    run(h, 40);
    EXPECT_NEAR(h.hint_alpha, 0, 1e-3);
    EXPECT_NEAR(h.flash, 0, 1e-3);
}

TEST_F(header, the_burn_loop_starts_once_and_stops_once) {
    title_header h(false, false);
    h.set_heading(nullptr);
    int burning = 0;
    for (int i = 0; i < 200; ++i) {
        h.update();
        burning += h.burn_playing;
        EXPECT_EQ(h.burn_playing, h.logo_time > 15 && h.logo_time < 45) << i;
    }
    EXPECT_GT(burning, 60);
    EXPECT_EQ(plays[h.burn_sound.get()], 1);
    EXPECT_EQ(stops[h.burn_sound.get()], 1);

    // A theme change burns the pink title in: the loop runs again, once.
    h.set_pink_theme(true);
    run(h, 120);
    EXPECT_EQ(plays[h.burn_sound.get()], 2);
    EXPECT_EQ(stops[h.burn_sound.get()], 2);
}

TEST(title_particle, an_ember_lives_fifty_updates_and_dies_unmoved) {
    title_particle p(true, 100, 50);
    EXPECT_GE(p.vx, -0.5f);
    EXPECT_LE(p.vx, 0.5f);
    int alive = 0;
    while (p.update()) ++alive;
    EXPECT_EQ(alive, 49);
    EXPECT_EQ(p.age, 50);
    const float x = p.x, y = p.y;
    EXPECT_LT(y, 50) << "embers rise";
    title_particle q = p;
    q.update();
    EXPECT_EQ(q.x, x);

    // Burst particles slow down and never die.
    title_particle b(false, 128, 64);
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(b.update());
    EXPECT_LT(std::abs(b.vx), 1e-5f);
}

TEST_F(header, drawing_leaves_the_colour_program_and_the_picture_projection) {
    title_header h(true, true);
    mouse_held = true;
    h.set_heading("SETTINGS");
    run(h, 40);
    glViewport(0, 0, 256, 256);
    h.draw_flash();
    h.draw();
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    ASSERT_NE(lumo::color_shader, nullptr);
    EXPECT_EQ(GLuint(program), lumo::color_shader->program);
    EXPECT_EQ(lumo::right_edge, 256);
    EXPECT_EQ(lumo::bottom_edge, 256);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace {

using corner = std::pair<double, double>;

// The vertices the header sends while drawing into the 256-pixel picture, in window pixels from
// its bottom-left corner.
std::vector<gl_fixture::vertex> sent(const title_header& h) {
    glViewport(0, 0, 256, 256);
    return gl_fixture::capture([&] { h.draw(); });
}
// Whether a point of the picture (y down) is among them; points off the picture are cut away
// and count as found.
bool sent_at(const std::vector<gl_fixture::vertex>& vs, corner c) {
    const double x = c.first, y = 256 - c.second;
    if (x < 0 || x > 256 || y < 0 || y > 256) return true;
    for (const gl_fixture::vertex& v : vs)
        if (std::abs(v.x - x) < 0.5 && std::abs(v.y - y) < 0.5) return true;
    return false;
}
std::vector<corner> box(double x, double y, double w, double h) {
    return {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
}
// draw_rotated_image's corners: centred on (x, y), h along x and w along y before turning.
std::vector<corner> turned(double x, double y, double w, double h, double angle) {
    const double c = std::cos(angle), s = std::sin(angle), hw = w / 2, hh = h / 2;
    return {{x + c * hh + s * hw, y + s * hh - c * hw},
            {x - c * hh + s * hw, y - s * hh - c * hw},
            {x + c * hh - s * hw, y + s * hh + c * hw},
            {x - c * hh - s * hw, y - s * hh + c * hw}};
}

} // namespace

TEST_F(header, the_logo_group_words_and_change_image_stand_where_the_levels_put_them) {
    title_header h(false, true);
    h.logo_time = 0;
    h.pink_blend = 0;
    h.open_counter = 0; // the version text turned away, off the picture
    struct row {
        float hide;
        std::vector<std::vector<corner>> quads;
    };
    // The words 0.07 rad turned at rest, flying apart as the group hides; the change image
    // slides down once the group is 26 levels away.
    const auto words = [](float s) {
        const double angle = 0.07 + s / 30 * (4 - 0.07);
        return std::vector<std::vector<corner>>{turned(103 - s / 30 * 303, 64, 32, 64, angle),
                                                turned(152 + s / 30 * 304, 64, 32, 64, angle)};
    };
    std::vector<row> rows;
    for (float hide : {0.0f, 6.0f, 36.0f}) {
        row r{hide, {box(0, 0, 256, 64), box(48, 42, 160, 40)}};
        for (const auto& q : words(hide)) r.quads.push_back(q);
        const double f = std::max(hide - 26.0, 0.0);
        r.quads.push_back(turned(218, 120 + f / 30 * 330, 50, 50, 0.15 + f / 30 * 1.35));
        rows.push_back(r);
    }
    for (const row& r : rows) {
        SCOPED_TRACE(r.hide);
        h.hide_level = r.hide;
        const auto vs = sent(h);
        for (const auto& q : r.quads)
            for (const corner& c : q) EXPECT_TRUE(sent_at(vs, c)) << c.first << ", " << c.second;
        // The change image dark red in place, full red from 30 levels away.
        const corner c = r.quads.back().front();
        for (const gl_fixture::vertex& v : vs)
            if (std::abs(v.x - c.first) < 0.5 && std::abs(v.y - (256 - c.second)) < 0.5) {
                EXPECT_NEAR(v.r, std::min(1.0, 0.5 + r.hide / 60), 0.01);
                EXPECT_EQ(v.g, 0);
            }
    }
    // Almost away, the group is not drawn at all.
    h.hide_level = 99;
    EXPECT_TRUE(sent(h).empty());
}

TEST_F(header, the_heading_rests_tilted_back_and_turns_over_like_a_card) {
    title_header h(false, false);
    h.open_counter = 0; // the version text turned away, off the picture
    h.set_heading("CREDITS");
    h.set_heading("SETTINGS");
    // The lower corners of a heading's line, in the 65 degree view: the line hangs 2 units
    // tall from 4 units above the view's centre, 6 units away, turned about the x axis.
    auto lower_corners = [](const char* text, double degrees) {
        const double a = degrees * 3.14159265358979 / 180,
                     f = 1 / std::tan(32.5 * 3.14159265 / 180);
        const double half = std::strlen(text) * 0.3848684211 * 2 / 2;
        const double y = 4 - 2 * std::cos(a), z = 2 * std::sin(a) - 6;
        const double wy = 128 - f * y / -z * 128, dx = f * half / -z * 128;
        return std::vector<corner>{{128 - dx, wy}, {128 + dx, wy}};
    };
    struct row {
        std::int8_t turn;
        const char* text;
        double degrees;
    };
    // At rest -30 degrees, its top leaning away; a change turns the old heading from -30 to
    // -150 and then the new one from -150 back to -30.
    for (row r : {row{30, "SETTINGS", -30}, row{20, "SETTINGS", -70}, row{-10, "CREDITS", -110},
                  row{-30, "CREDITS", -30}}) {
        SCOPED_TRACE(int(r.turn));
        h.heading_turn = r.turn;
        const auto vs = sent(h);
        for (const corner& c : lower_corners(r.text, r.degrees))
            EXPECT_TRUE(sent_at(vs, c)) << c.first << ", " << c.second;
    }
}

TEST_F(header, the_version_text_swings_up_and_the_hints_show_while_the_button_is_held) {
    title_header h(false, false);
    // "Version 1.0", 15 high, its left end 8 in from the picture's edge, swung about (0, 242):
    // 150 degrees at first, upright from 120 frames on.
    auto version = [](double degrees) {
        const double a = degrees * 3.14159265358979 / 180, w = 11 * 0.3848684211 * 15;
        std::vector<corner> out;
        for (const corner& c : box(8, -7.5, w, 15))
            out.push_back({c.first * std::cos(a) - c.second * std::sin(a),
                           242 + c.first * std::sin(a) + c.second * std::cos(a)});
        return out;
    };
    for (auto [counter, degrees] : {std::pair{120u, 0.0}, {240u, 0.0}, {60u, 75.0}}) {
        SCOPED_TRACE(counter);
        h.open_counter = counter;
        const auto vs = sent(h);
        for (const corner& c : version(degrees))
            EXPECT_TRUE(sent_at(vs, c)) << c.first << ", " << c.second;
    }
    h.open_counter = 0;
    EXPECT_TRUE(sent(h).empty()) << "turned away below the picture";

    // The three key hints: up and down at the left, enter at the right.
    h.hint_alpha = 0.5f;
    const auto vs = sent(h);
    for (const auto& q : {box(16, 106, 20, 20), box(16, 130, 20, 20), box(208, 118, 40, 20)})
        for (const corner& c : q) EXPECT_TRUE(sent_at(vs, c)) << c.first << ", " << c.second;
}

TEST_F(header, the_red_tint_covers_the_unit_square_and_leaves_the_texture_program) {
    title_header h(false, false);
    lumo::set_projection(1, 1);
    glViewport(0, 0, 256, 256);
    EXPECT_TRUE(gl_fixture::capture([&] { h.draw_flash(); }).empty()) << "no tint yet";
    h.flash = 0.5f;
    const auto vs = gl_fixture::capture([&] { h.draw_flash(); });
    ASSERT_EQ(vs.size(), 6u);
    EXPECT_TRUE(sent_at(vs, {0, 256}) && sent_at(vs, {256, 0}));
    EXPECT_EQ(vs[0].r, 1);
    EXPECT_EQ(vs[0].g, 0);
    EXPECT_NEAR(vs[0].a, 0.5, 1e-3);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(GLuint(program), lumo::basic_shader->program);
}

TEST_F(header, burst_particles_and_embers_show_as_points) {
    auto points = [](const title_header& h, auto pick) {
        glViewport(0, 0, 256, 256);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        h.draw();
        const gl_fixture::frame f = gl_fixture::read_frame();
        int n = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) n += pick(f.at_top(x, y));
        return n;
    };
    // The burst, white, with the logo group away so that nothing covers it.
    title_header burst(false, false);
    burst.set_heading(nullptr);
    run(burst, 110);
    ASSERT_EQ(burst.back_particles.size(), 100u);
    burst.hide_level = 100;
    EXPECT_GT(
        points(burst,
               [](const gl_fixture::rgba& c) { return c[0] > 230 && c[1] > 230 && c[2] > 230; }),
        30);
    // The embers, blue, rising over the pink title as it burns in.
    title_header pink(true, false);
    run(pink, 40);
    ASSERT_GT(pink.front_particles.size(), 100u);
    EXPECT_GT(points(pink, [](const gl_fixture::rgba& c) { return c[2] > 180 && c[0] < 60; }), 30);
}
