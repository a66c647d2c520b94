// Splash: the pass arithmetic, the maker's label inside the window, the picture at the start
// and the end of the turn, with and without the pink theme, a full run on a scripted clock, and the
// end as soon as the window is closed. Depends on: the game's splash, the built game folder,
// gl_fixture.h, x11_driver.
#include "scenes/splash.h"

#include "fps.h"
#include "../../framework/gl_fixture.h"
#include "scenes/maker.h"
#include "files/settings_files.h"
#include "../game_window.h"
#include "test_paths.h"
#include "texture.h"
#include "window.h"
#include "x11_driver.h"

#include "archive.h"
#include "log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace gl_fixture;

namespace {

// One connection for the whole run, so the X server never resets between two tests.
x11_driver& xserver() {
    static x11_driver driver;
    return driver;
}

// The frame clock reads this time, which moves only when the clock sleeps.
struct scripted_time {
    double now = 0;
    int sleeps = 0;
} clock_time;

class splash_screen : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(xserver().ok());
        old_dir_ = std::filesystem::current_path();
        std::string dir = test_paths::scratch_dir(
            std::string("splash_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir + "/content");
        std::filesystem::current_path(dir);
        lumo::set_logging(false);
        game_window::use_game_archives();
        ASSERT_TRUE(lumo::open_window(512, 512, false)) << lumo::get_error_string();
        saved_hooks_ = lumo::fps_clock_hooks();
        clock_time = {};
        lumo::fps_clock_hooks() =
            lumo::fps_hooks{[] { return clock_time.now; },
                            [](double s) {
                                ++clock_time.sleeps;
                                clock_time.now += s;
                            },
                            [](float, unsigned char, float, float, float, unsigned char) {},
                            [](float, float, float, float) {}};
    }
    void TearDown() override {
        lumo::fps_clock_hooks() = saved_hooks_;
        lumo::quit();
        lumo::set_logging(true);
        std::filesystem::current_path(old_dir_);
    }
    std::filesystem::path old_dir_;
    lumo::fps_hooks saved_hooks_{};
};

// Bounds of the pixels brighter than a faint glow.
bounds bright_bounds(const frame& f) {
    bounds b;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            rgba p = f.at(x, y);
            if (p[0] + p[1] + p[2] < 200) continue;
            if (b.x0 < 0 || x < b.x0) b.x0 = x;
            if (b.y0 < 0 || y < b.y0) b.y0 = y;
            if (x > b.x1) b.x1 = x;
            if (y > b.y1) b.y1 = y;
        }
    return b;
}

bool greenish(rgba p) {
    return p[1] > 60 && p[1] > p[0] + 30 && p[1] > p[2] + 20;
}

bool pinkish(rgba p) {
    return p[0] > 90 && p[0] > p[1] + 60 && p[2] > p[1] + 30;
}

} // namespace

TEST(splash_passes, turn_background_time_and_pink_amount_follow_the_pass) {
    struct row {
        int n;
        float turn, post, pink;
    };
    const row rows[] = {
        {1, 0, -179, -4.6333f}, {141, 0, -39, 0.0333f}, {150, 0, -30, 0.3333f},
        {151, 3, -29, 0.3667f}, {170, 60, -10, 1},      {180, 90, 0, 1.3333f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.n);
        EXPECT_NEAR(splash::turn_degrees(std::uint8_t(r.n)), r.turn, 1e-4);
        EXPECT_NEAR(splash::post_time(std::uint8_t(r.n)), r.post, 1e-4);
        EXPECT_NEAR(splash::pink_amount(std::uint8_t(r.n)), r.pink, 1e-4);
    }
}

TEST_F(splash_screen, the_makers_label_fits_inside_the_window) {
    EXPECT_EQ(splash_label(), std::string("Plumwerk by ") + maker_name);
    splash::draw_label();
    frame f = read_frame();
    ASSERT_EQ(f.width, 512);
    bounds b = lit_bounds(f);
    ASSERT_GE(b.x0, 0) << "nothing drawn";
    // Clear of both edges, centred, and inside the glyph cells: a tenth of the window high
    // from 35 % down.
    EXPECT_GT(b.x0, 4);
    EXPECT_LT(b.x1, 507);
    EXPECT_NEAR((b.x0 + b.x1) / 2.0, 255.5, 8);
    const int cell_top = int(0.35 * 512), cell_bottom = int(0.45 * 512) + 1;
    EXPECT_GE(f.height - 1 - b.y1, cell_top);
    EXPECT_LE(f.height - 1 - b.y0, cell_bottom);
    EXPECT_GT(b.y1 - b.y0, 512 / 20);
}

TEST_F(splash_screen, the_label_face_fills_the_window_then_the_green_face_turns_in) {
    splash::draw_label();
    bounds label = bright_bounds(read_frame());
    ASSERT_GE(label.x0, 0) << "no label";

    splash s;
    while (s.n < 140) s.step();
    s.draw();
    frame f = read_frame();
    // The label stands where the label pass drew it: the face maps the window onto itself.
    bounds b = bright_bounds(f);
    EXPECT_NEAR(b.x0, label.x0, 3);
    EXPECT_NEAR(b.x1, label.x1, 3);
    EXPECT_NEAR(b.y0, label.y0, 3);
    EXPECT_NEAR(b.y1, label.y1, 3);
    EXPECT_EQ(f.at(2, 2), (rgba{0, 0, 0, f.at(2, 2)[3]}));

    while (!s.done()) s.step();
    s.draw();
    f = read_frame();
    // Turned by 90 degrees, the background face covers the window to its corners.
    for (auto [x, y] : {std::pair{256, 256}, {3, 3}, {508, 3}, {3, 508}, {508, 508}})
        EXPECT_TRUE(greenish(f.at(x, y))) << x << "," << y;
}

TEST_F(splash_screen, with_the_pink_theme_the_background_turns_in_pink_to_its_corners) {
    set_pink_theme(true);
    splash s;
    // Drawn in turn, as the run draws them: each pink pass leaves the copy size automatic.
    while (!s.done()) {
        s.step();
        if (s.n >= 140) s.draw();
    }
    frame f = read_frame();
    for (auto [x, y] : {std::pair{256, 256}, {3, 3}, {508, 3}, {3, 508}, {508, 508}})
        EXPECT_TRUE(pinkish(f.at(x, y))) << x << "," << y;
}

TEST_F(splash_screen, a_full_run_takes_180_passes_and_restores_culling_and_copy_size) {
    // The frame-rate figures, when on, come once with every drawn frame.
    static int figures = 0;
    figures = 0;
    lumo::fps_clock_hooks().set_color = [](float, float, float, float) { ++figures; };
    lumo::set_fps_draw(true);
    EXPECT_TRUE(show_splash());
    lumo::set_fps_draw(false);
    EXPECT_GE(figures, 180) << "every pass drawn";
    // Every pass waits once for its frame.
    EXPECT_EQ(clock_time.sleeps, 180);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    ASSERT_NE(lumo::framebuffer_dimensions, nullptr);
    EXPECT_EQ(lumo::framebuffer_dimensions->first, 512);
    EXPECT_EQ(lumo::framebuffer_dimensions->second, 512);
}

TEST_F(splash_screen, a_closed_window_ends_it_in_the_first_pass) {
    x11_driver& x = xserver();
    x11_driver::window_id w = 0;
    for (int tries = 0; tries < 400 && !w; ++tries) {
        w = x.find_window_of_process(getpid());
        if (!w) {
            lumo::poll_events();
            usleep(5000);
        }
    }
    ASSERT_NE(w, 0u);
    x.request_close(w);
    x.sync();
    EXPECT_FALSE(show_splash());
    // The pass that saw the window gone neither waited nor went on.
    EXPECT_EQ(clock_time.sleeps, 0);
}

TEST_F(splash_screen, the_pink_pass_tints_the_picture_from_pass_141) {
    // The black around the label: untouched up to pass 140, then mapped toward the pink theme's
    // dark violet, a sixth of the way at pass 145 and a third at pass 150.
    set_pink_theme(true);
    splash s;
    const struct { int pass, red; } rows[] = {{140, 0}, {145, 7}, {150, 14}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pass);
        while (s.n < r.pass) s.step();
        s.draw();
        const rgba c = read_frame().at(2, 2);
        EXPECT_NEAR(c[0], r.red, 1);
        EXPECT_LE(c[1], r.red / 4 + 1);
    }
}

TEST_F(splash_screen, the_turned_in_face_shows_the_menus_background_as_the_post_pass_grades_it) {
    // The green clear colour through the post program at time 0: a little warmer, and shaded
    // toward the corners alike, the face mapping the backdrop square onto the window.
    for (bool pink : {false, true}) {
        SCOPED_TRACE(pink);
        set_pink_theme(pink);
        splash s;
        while (!s.done()) {
            s.step();
            if (s.n >= 140) s.draw();
        }
        const frame f = read_frame();
        const rgba centre = f.at(256, 256);
        if (!pink) {
            EXPECT_NEAR(centre[0], 3, 4);
            EXPECT_NEAR(centre[1], 149, 4);
            EXPECT_NEAR(centre[2], 69, 4);
        }
        const int corners[][2] = {{40, 40}, {471, 40}, {40, 471}, {471, 471}};
        for (auto [x, y] : corners) {
            const rgba c = f.at(x, y);
            EXPECT_LT(c[0] + c[1] + c[2], 0.9 * (centre[0] + centre[1] + centre[2]))
                << x << "," << y;
            const rgba first = f.at(corners[0][0], corners[0][1]);
            EXPECT_NEAR(c[0] + c[1] + c[2], first[0] + first[1] + first[2], 12) << x << "," << y;
        }
    }
}

TEST_F(splash_screen, every_pass_copies_the_label_as_the_label_pass_draws_it) {
    // The label copy that the front face shows, read back from its texture.
    auto label_copy = [](const splash& s) {
        std::vector<unsigned char> pixels(512 * 512 * 3);
        s.label_copy->use();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    splash::draw_label();
    const frame label = read_frame();
    std::vector<unsigned char> expected;
    for (std::size_t i = 0; i < label.bytes.size(); i += 4)
        expected.insert(expected.end(), label.bytes.begin() + i, label.bytes.begin() + i + 3);
    splash s;
    for (int pass : {1, 155}) {
        SCOPED_TRACE(pass);
        while (s.n < pass) s.step();
        s.draw();
        // Alike but for a few pixels along the glyphs' edges.
        const std::vector<unsigned char> copy = label_copy(s);
        double differ = 0;
        for (std::size_t i = 0; i < copy.size(); ++i) differ += std::abs(copy[i] - expected[i]);
        EXPECT_LT(differ / copy.size(), 0.2);
    }
}
