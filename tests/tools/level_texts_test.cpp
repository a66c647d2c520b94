// Map texts in view: the box the check reads matches the glyphs the game draws, and a replay
// that leaves a text outside the view, or never lets it fade in, is named with a place where
// the text would fit. Depends on: level texts, level run, game level elements; lumo window and
// text; gl_fixture.h; test paths.
#include "level_texts.h"

#include "../framework/gl_fixture.h"
#include "files/replay.h"
#include "world/level_elements.h"

#include "archive.h"
#include "draw.h"
#include "log.h"
#include "shader.h"
#include "test_paths.h"
#include "window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

TEST(level_texts, the_ink_box_is_where_the_game_draws_the_glyphs) {
    const fs::path old = fs::current_path();
    fs::current_path(test_paths::game(""));
    lumo::set_logging(false);
    lumo::set_image_bnd("content/images.bnd");
    lumo::set_shader_bnd("content/shaders.bnd");
    ASSERT_TRUE(lumo::open_window(256, 256, false));
    lumo::set_projection(256, 256);
    lumo::basic_shader->use(0);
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
    lumo::quit();
    lumo::set_logging(true);
    fs::current_path(old);
}

TEST(level_texts, texts_out_of_view_or_never_shown_are_named_with_a_place_that_fits) {
    const std::string dir = test_paths::scratch_dir("level_texts");
    fs::create_directories(dir + "/content/maps/t");
    const auto write_map = [&](const std::string& far_x) {
        std::ofstream(dir + "/content/maps/t/1.txt") << "Texts\n"
                                                        "0000000000000000000000000000000000000000\n"
                                                        "0......................................0\n"
                                                        "0......a...............................0\n"
                                                        "0......................................0\n"
                                                        "0.S..................................E.0\n"
                                                        "0000000000000000000000000000000000000000\n"
                                                        "--\n"
                                                        "tx 60 10 0 Near\n"
                                                        "tx " +
                                                            far_x +
                                                            " 10 1 Far off\n"
                                                            "tx 60 20 30 Too late\n"
                                                            "ms dusk.ogg\n";
    };
    replay r;
    r.episode = "t";
    r.level = 1;
    r.append(0, 25);
    r.append(replay_keys::right, 100);
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    lumo::set_logging(false);

    write_map("300");
    std::vector<std::string> faults = text_view_faults(r);
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].rfind("\"Far off\" leaves the view in frame 1: text x ", 0), 0u)
        << faults[0];
    EXPECT_EQ(faults[1], "\"Too late\" is never half faded in before frame 125, where the "
                         "replay ends");
    // The place it suggests keeps the text in view; anything short of it does not.
    float low = 0, high = 0;
    ASSERT_EQ(std::sscanf(faults[0].c_str() + faults[0].find("it fits at x "),
                          "it fits at x %f to %f", &low, &high),
              2)
        << faults[0];
    ASSERT_LT(low, high);
    for (float x : {low + 1, (low + high) / 2, high - 1}) {
        write_map(std::to_string(x));
        faults = text_view_faults(r);
        EXPECT_EQ(faults.size(), 1u) << x << ": " << faults[0];
    }
    write_map(std::to_string(high + 2));
    EXPECT_EQ(text_view_faults(r).size(), 2u);

    lumo::set_logging(true);
    fs::current_path(old);
}
