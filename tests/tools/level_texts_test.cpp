// Map texts in view: the box the check reads matches the glyphs the game draws, the title's box
// matches where the play scene draws the title, the player's box where the figure is drawn, and
// each fault names the text, what went wrong and whose run it was (the replay, a player standing
// still at the start or after a checkpoint), with a place where the text would fit; a title too
// wide for the view at rest is named. Depends on: level texts, level run, game level elements,
// menu items and player; lumo window and text; gl_fixture.h; test paths.
#include "level_texts.h"

#include "../framework/gl_fixture.h"
#include "files/replay.h"
#include "scenes/menu.h"
#include "world/level_elements.h"
#include "world/player.h"

#include "archive.h"
#include "draw.h"
#include "log.h"
#include "shader.h"
#include "test_paths.h"
#include "window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each glyph quad as drawn: left, top, right, bottom in the y-down projection of a 256 x 256
// window.
std::vector<text_box> drawn_glyphs(const map_text& t) {
    const std::vector<gl_fixture::vertex> v = gl_fixture::capture([&] { t.draw(10); });
    std::vector<text_box> out;
    for (std::size_t i = 0; i + 6 <= v.size(); i += 6) { // two triangles a glyph
        text_box b{1e9f, 1e9f, -1e9f, -1e9f};
        for (std::size_t k = i; k < i + 6; ++k) {
            b.left = std::min(b.left, v[k].x);
            b.right = std::max(b.right, v[k].x);
            b.top = std::min(b.top, 256 - v[k].y);
            b.bottom = std::max(b.bottom, 256 - v[k].y);
        }
        out.push_back(b);
    }
    return out;
}

} // namespace

// A 256 x 256 window with the game's font, the texture program in use.
class drawn_text : public ::testing::Test {
  protected:
    void SetUp() override {
        old = fs::current_path();
        fs::current_path(test_paths::game(""));
        lumo::set_logging(false);
        lumo::set_image_bnd("content/images.bnd");
        lumo::set_shader_bnd("content/shaders.bnd");
        ASSERT_TRUE(lumo::open_window(256, 256, false));
        lumo::basic_shader->use(0);
    }
    void TearDown() override {
        lumo::quit();
        lumo::set_logging(true);
        fs::current_path(old);
    }
    fs::path old;
};

TEST_F(drawn_text, the_ink_box_is_where_the_game_draws_the_glyphs) {
    lumo::set_projection(256, 256);
    // Blanks at either end take their place in the line but show no ink.
    for (const char* text : {" Jump", "Up  ", "  a b  ", "x"}) {
        SCOPED_TRACE(text);
        const map_text t(text, 101.5f, 40, 0);
        const std::vector<text_box> glyphs = drawn_glyphs(t);
        ASSERT_EQ(glyphs.size(), std::string(text).size());
        const std::string s = text;
        const std::size_t first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
        const text_box ink = ink_box(t);
        EXPECT_NEAR(ink.left, glyphs[first].left, 0.01f);
        EXPECT_NEAR(ink.right, glyphs[last].right, 0.01f);
        EXPECT_NEAR(ink.top, glyphs[first].top, 0.01f);
        EXPECT_NEAR(ink.bottom, glyphs[first].bottom, 0.01f);
    }
}

TEST_F(drawn_text, the_title_box_is_where_the_play_scene_draws_the_title) {
    // Flying in, the line turns about its axis; about the view's own axis the turn stays in the
    // line's plane, so turned back about the view's centre the glyphs must fill the box.
    for (float phase : {0.0f, 1.5f, 4.5f}) {
        SCOPED_TRACE(phase);
        menu_item title("Jump", 0, -2.0f, phase, false, 1.0f);
        title.axis_x = title.axis_y = 0;
        title.axis_z = 1;
        const std::vector<gl_fixture::vertex> v =
            gl_fixture::capture([&] { title.draw(true, true); });
        ASSERT_EQ(v.size(), 4u * 6);
        const double turn = phase * 10 * 3.14159265358979 / 180;
        text_box drawn{1e9f, 1e9f, -1e9f, -1e9f};
        for (const gl_fixture::vertex& p : v) {
            // View coordinates, y down from the top, turned back.
            const double dx = p.x - 128, dy = (256 - p.y) - 128;
            const auto x = static_cast<float>(128 + std::cos(turn) * dx + std::sin(turn) * dy);
            const auto y = static_cast<float>(128 - std::sin(turn) * dx + std::cos(turn) * dy);
            drawn = {std::min(drawn.left, x), std::min(drawn.top, y), std::max(drawn.right, x),
                     std::max(drawn.bottom, y)};
        }
        text_box box{};
        ASSERT_TRUE(title_box(title, box));
        EXPECT_NEAR(box.left, drawn.left, 0.05f);
        EXPECT_NEAR(box.right, drawn.right, 0.05f);
        EXPECT_NEAR(box.top, drawn.top, 0.05f);
        EXPECT_NEAR(box.bottom, drawn.bottom, 0.05f);
    }
    // Hidden, or at the viewer: no box.
    text_box box{};
    EXPECT_FALSE(title_box(menu_item("Jump", 0, -2.0f, 11.6f, false, 1.0f), box));
    EXPECT_FALSE(title_box(menu_item("Jump", 0, -2.0f, 8.95f, false, 1.0f), box));
    EXPECT_FALSE(title_box(menu_item("", 0, -2.0f, 0, false, 1.0f), box));
}

TEST_F(drawn_text, the_player_box_is_where_the_standing_player_is_drawn) {
    lumo::set_projection(256, 256);
    // Squashed by the first landing at the start, and standing later: the same picture.
    for (std::uint32_t landing : {0u, 100u}) {
        SCOPED_TRACE(landing);
        player p(101.5f, 60);
        p.landing_frames = landing;
        const std::vector<gl_fixture::vertex> v = gl_fixture::capture([&] { p.draw(); });
        ASSERT_GE(v.size(), 6u); // the figure first, then the ability icons
        text_box drawn{1e9f, 1e9f, -1e9f, -1e9f};
        for (std::size_t k = 0; k < 6; ++k)
            drawn = {std::min(drawn.left, v[k].x), std::min(drawn.top, 256 - v[k].y),
                     std::max(drawn.right, v[k].x), std::max(drawn.bottom, 256 - v[k].y)};
        const text_box box = player_box(101.5f, 60);
        EXPECT_NEAR(box.left, drawn.left, 0.01f);
        EXPECT_NEAR(box.right, drawn.right, 0.01f);
        EXPECT_NEAR(box.top, drawn.top, 0.01f);
        EXPECT_NEAR(box.bottom, drawn.bottom, 0.01f);
    }
}

namespace {

// A room 60 cells wide; the player starts on its floor at (25, 85) under a light that reaches
// everywhere. The replay waits, jumps (a checkpoint on landing), runs, jumps again and runs on.
void write_room(const std::string& dir, const std::vector<std::string>& texts,
                const std::string& title = "Texts") {
    fs::create_directories(dir + "/content/maps/t");
    std::ofstream map(dir + "/content/maps/t/1.txt");
    map << title << '\n' << std::string(60, '0') << '\n';
    for (int r = 1; r <= 7; ++r)
        map << '0' << std::string(5, '.') << (r == 2 ? 'a' : '.') << std::string(52, '.') << "0\n";
    map << "0.S" << std::string(54, '.') << "E.0\n" << std::string(60, '0') << "\n--\n";
    for (const std::string& t : texts) map << t << '\n';
    map << "ms dusk.ogg\n";
}

replay room_replay() {
    replay r;
    r.episode = "t";
    r.level = 1;
    r.append(0, 25);
    r.append(replay_keys::right | replay_keys::jump, 10);
    r.append(replay_keys::right, 190);
    r.append(replay_keys::right | replay_keys::jump, 10);
    r.append(replay_keys::right, 250);
    return r;
}

} // namespace

TEST(level_texts, faults_name_the_text_the_run_and_what_went_wrong) {
    const std::string dir = test_paths::scratch_dir("level_texts_faults");
    write_room(dir, {"tx 75 58 0 Beside",          // below the title, beside the player
                     "tx 60 30 0 Under the title", // where the title comes to rest
                     "tx 300 60 1 Far off",        // beyond the view at once
                     "tx 60 20 30 Too late",       // after the replay's end
                     "tx 380 50 8 Later",          // ahead of where the checkpoints stand
                     "tx 25 72 0 Feet"});          // where the player stands at the start
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    lumo::set_logging(false);
    const std::vector<std::string> faults = text_view_faults(room_replay());
    lumo::set_logging(true);
    fs::current_path(old);

    // Each fault as: text, what went wrong, whose run.
    std::set<std::string> found;
    for (const std::string& f : faults) {
        const std::string name = f.substr(1, f.find('"', 1) - 1);
        const char* kinds[] = {"leaves the view", "meets the title", "is never half faded in",
                               "lies under the player"};
        std::string kind = "?";
        for (const char* k : kinds)
            if (f.find(k) != std::string::npos) kind = k;
        std::string run = "replay";
        if (f.find("standing still from the start") != std::string::npos) run = "start";
        const std::size_t at = f.find("from the checkpoint of frame ");
        if (at != std::string::npos)
            run = "checkpoint " + f.substr(at + 29, f.find(':', at) - at - 29);
        found.insert(name + " | " + kind + " | " + run);
    }
    const std::set<std::string> expected = {
        "Under the title | meets the title | replay",
        "Under the title | meets the title | start",
        "Under the title | meets the title | checkpoint 62",
        "Far off | leaves the view | replay",
        "Far off | leaves the view | start",
        "Far off | leaves the view | checkpoint 62",
        "Too late | is never half faded in | replay",
        "Later | leaves the view | checkpoint 62",
        "Later | leaves the view | checkpoint 262",
        "Feet | lies under the player | start",
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(faults.size(), expected.size());
}

TEST(level_texts, a_text_out_of_view_is_named_with_a_place_that_fits) {
    const std::string dir = test_paths::scratch_dir("level_texts_place");
    const fs::path old = fs::current_path();
    lumo::set_logging(false);
    const auto replay_faults = [&](const std::string& x) {
        write_room(dir, {"tx " + x + " 60 1 Far off"});
        fs::current_path(dir);
        std::vector<std::string> out;
        for (const std::string& f : text_view_faults(room_replay()))
            if (f.find("of a player standing") == std::string::npos) out.push_back(f);
        fs::current_path(old);
        return out;
    };
    std::vector<std::string> faults = replay_faults("300");
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].rfind("\"Far off\" leaves the view in frame 1: text x ", 0), 0u)
        << faults[0];
    // The place it suggests keeps the text in view with room to spare; beyond it, it does not.
    float low = 0, high = 0;
    ASSERT_EQ(std::sscanf(faults[0].c_str() + faults[0].find("it fits at x "),
                          "it fits at x %f to %f", &low, &high),
              2)
        << faults[0];
    ASSERT_LT(low, high);
    for (float x : {low + 0.5f, (low + high) / 2, high - 0.5f})
        EXPECT_TRUE(replay_faults(std::to_string(x)).empty()) << x;
    EXPECT_EQ(replay_faults(std::to_string(high + 1)).size(), 1u);
    lumo::set_logging(true);
}

TEST(level_texts, the_title_must_fit_the_view_at_rest) {
    // At rest a title is about 9.6 units a character when it arrives: 26 fit with room to
    // spare, 27 do not.
    const std::string dir = test_paths::scratch_dir("level_texts_title");
    const fs::path old = fs::current_path();
    lumo::set_logging(false);
    for (const auto& [title, fits] :
         {std::pair{std::string(26, 'M'), true}, std::pair{std::string(27, 'M'), false},
          std::pair{" " + std::string(26, 'M') + " ", true}}) {
        SCOPED_TRACE(title);
        write_room(dir, {}, title);
        fs::current_path(dir);
        const std::vector<std::string> faults = text_view_faults(room_replay());
        fs::current_path(old);
        if (fits) {
            EXPECT_TRUE(faults.empty()) << faults.front();
        } else {
            ASSERT_EQ(faults.size(), 1u);
            EXPECT_EQ(faults[0].rfind("the title \"" + title +
                                          "\" leaves the view at rest in "
                                          "frame 99: x ",
                                      0),
                      0u)
                << faults[0];
        }
    }
    lumo::set_logging(true);
}
