// Frame clock: pacing, skip states, resynchronisation, reset and the figures, on a fake clock.
// Depends on: lumo::fps and its internal hooks (no real sleeping); one test opens a window.
#include "fps.h"
#include "window.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

struct drawn_float {
    float value;
    unsigned char decimals;
    float x, y, size;
    unsigned char align;
    std::array<float, 4> color;
};

// Time stands still unless the test moves it or the clock sleeps.
struct fake_world {
    double now = 0.0;
    std::vector<double> sleeps;
    std::vector<drawn_float> floats;
    std::vector<std::array<float, 4>> colors;
    std::array<float, 4> color{1, 1, 1, 1};
};
fake_world* world = nullptr;

class fps_test : public ::testing::Test {
  protected:
    void SetUp() override {
        world = &w;
        saved = lumo::fps_clock_hooks();
        lumo::fps_clock_hooks() = lumo::fps_hooks{
            [] { return world->now; },
            [](double s) {
                world->sleeps.push_back(s);
                world->now += s;
            },
            [](float v, unsigned char d, float x, float y, float size, unsigned char align) {
                world->floats.push_back({v, d, x, y, size, align, world->color});
            },
            [](float r, float g, float b, float a) {
                world->color = {r, g, b, a};
                world->colors.push_back(world->color);
            }};
    }
    void TearDown() override {
        lumo::fps_clock_hooks() = saved;
        lumo::set_fps_draw(false);
        lumo::set_fps_draw_size(40.0f);
        world = nullptr;
    }
    // One frame whose work took `work` seconds, then the wait.
    void frame(lumo::fps& clock, double work) {
        w.now += work;
        w.sleeps.clear();
        clock.wait();
    }
    fake_world w;
    lumo::fps_hooks saved{};
};

const std::array<float, 4> green{0.0f, 0.8f, 0.0f, 1.0f};
const std::array<float, 4> yellow{0.8f, 0.8f, 0.0f, 1.0f};
const std::array<float, 4> red{0.8f, 0.0f, 0.0f, 1.0f};
const std::array<float, 4> white{1.0f, 1.0f, 1.0f, 1.0f};

TEST_F(fps_test, early_frames_sleep_to_each_deadline_and_draw_green) {
    w.now = 10.0;
    lumo::fps clock(60);
    const double period = 1.0 / 60;
    for (int i = 1; i <= 120; ++i) {
        frame(clock, 0.004);
        ASSERT_EQ(w.sleeps.size(), 1u);
        EXPECT_NEAR(w.sleeps[0], period - 0.004, 1e-9);
        EXPECT_NEAR(w.now, 10.0 + i * period, 1e-9);
        EXPECT_TRUE(clock.draw_frame());
    }
    lumo::set_fps_draw(true);
    clock.draw();
    ASSERT_EQ(w.floats.size(), 3u);
    EXPECT_NEAR(w.floats[0].value, 60.0f, 0.01f);
    EXPECT_NEAR(w.floats[1].value, 250.0f, 0.1f); // the work alone: 4 ms a frame
    EXPECT_NEAR(w.floats[2].value, period - 0.004, 1e-6);
    for (const drawn_float& f : w.floats) EXPECT_EQ(f.color, green);
    EXPECT_EQ(w.color, white);
}

// Each row: how late the waits end (seconds past the deadline, no sleep), and the expected
// drawing decision and figure colour (the state before that wait) after each.
struct lag_case {
    const char* name;
    std::vector<double> lateness;
    std::vector<bool> draws;
    std::vector<std::array<float, 4>> colors;
};

TEST_F(fps_test, skip_states_follow_the_lag) {
    const std::vector<lag_case> cases = {
        {"moderate lag skips one frame, then back", {0.2, 0.2}, {false, true}, {green, yellow}},
        {"moderate then calm", {0.2, 0.0}, {false, true}, {green, yellow}},
        {"heavy lag draws one frame in three",
         {0.4, 0.4, 0.4, 0.4},
         {false, false, true, false},
         {green, yellow, red, green}},
        {"moderate lag at state 2 keeps skipping until a calm wait",
         {0.4, 0.4, 0.2, 0.2, 0.05},
         {false, false, false, false, true},
         {green, yellow, red, yellow, red}},
        {"heavy lag after the wrapped state",
         {0.4, 0.4, 0.2, 0.4, 0.4},
         {false, false, false, false, false},
         {green, yellow, red, yellow, yellow}},
        {"a calm wait clears state 2",
         {0.4, 0.4, 0.09},
         {false, false, true},
         {green, yellow, red}},
    };
    lumo::set_fps_draw(true);
    for (const lag_case& c : cases) {
        SCOPED_TRACE(c.name);
        w.now = 0.0;
        lumo::fps clock(60);
        double deadline = 0.0;
        for (size_t i = 0; i < c.lateness.size(); ++i) {
            deadline += 1.0 / 60;
            w.now = deadline + c.lateness[i];
            w.sleeps.clear();
            clock.wait();
            EXPECT_TRUE(w.sleeps.empty());
            EXPECT_EQ(clock.draw_frame(), c.draws[i]) << "wait " << i;
            w.floats.clear();
            clock.draw();
            ASSERT_EQ(w.floats.size(), 3u);
            EXPECT_EQ(w.floats[0].color, c.colors[i]) << "wait " << i;
        }
    }
}

TEST_F(fps_test, more_than_a_second_behind_resynchronises) {
    lumo::fps clock(60);
    frame(clock, 1.0 / 60 + 1.5);
    EXPECT_TRUE(w.sleeps.empty());
    EXPECT_FALSE(clock.draw_frame());
    frame(clock, 0.0);
    ASSERT_EQ(w.sleeps.size(), 1u);
    EXPECT_NEAR(w.sleeps[0], 1.0 / 60, 1e-9);
    EXPECT_TRUE(clock.draw_frame());
}

TEST_F(fps_test, a_second_behind_does_not_resynchronise) {
    lumo::fps clock(60);
    frame(clock, 1.0 / 60 + 0.9);
    frame(clock, 0.0); // still 0.88 s behind: no sleep, heavy lag goes on
    EXPECT_TRUE(w.sleeps.empty());
    EXPECT_FALSE(clock.draw_frame());
}

TEST_F(fps_test, reset_after_a_pause_waits_one_period) {
    lumo::fps clock(60);
    frame(clock, 0.001);
    w.now += 5.0;
    clock.reset();
    frame(clock, 0.0);
    ASSERT_EQ(w.sleeps.size(), 1u);
    EXPECT_NEAR(w.sleeps[0], 1.0 / 60, 1e-9);
    EXPECT_TRUE(clock.draw_frame());
}

TEST_F(fps_test, figures_off_draw_touches_nothing) {
    lumo::fps clock(60);
    frame(clock, 0.4); // a non-green state, to make a colour change visible
    clock.draw();
    EXPECT_TRUE(w.floats.empty());
    EXPECT_TRUE(w.colors.empty());
}

TEST_F(fps_test, initial_windows_and_figure_layout) {
    lumo::fps clock(60);
    lumo::set_fps_draw(true);
    lumo::set_fps_draw_size(10.0f);
    clock.draw();
    ASSERT_EQ(w.floats.size(), 3u);
    // Filled with the period, 0.66 of it and 0.34 of it.
    EXPECT_NEAR(w.floats[0].value, 60.0f, 1e-3f);
    EXPECT_NEAR(w.floats[1].value, 60.0f / 0.66f, 1e-3f);
    EXPECT_NEAR(w.floats[2].value, 0.34f / 60.0f, 1e-7f);
    const float expect[3][3] = {{1, 22.5f, 1.25f}, {1, 22.5f, 12.5f}, {3, 22.5f, 23.75f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.floats[i].decimals, expect[i][0]);
        EXPECT_FLOAT_EQ(w.floats[i].x, expect[i][1]);
        EXPECT_FLOAT_EQ(w.floats[i].y, expect[i][2]);
        EXPECT_EQ(w.floats[i].size, 10.0f);
        EXPECT_EQ(w.floats[i].align, 2);
    }
    ASSERT_EQ(w.colors.size(), 2u);
    EXPECT_EQ(w.colors[0], green);
    EXPECT_EQ(w.colors[1], white);
}

TEST_F(fps_test, windows_slide_by_one_sample_a_wait) {
    // Rate 5: five interval and work samples, one slack sample.
    lumo::fps clock(5);
    lumo::set_fps_draw(true);
    frame(clock, 0.05); // sleeps 0.15: interval 0.2, work 0.05, slack 0.15
    frame(clock, 0.45); // 0.25 late: interval 0.45, work 0.45, slack -0.25
    clock.draw();
    ASSERT_EQ(w.floats.size(), 3u);
    EXPECT_NEAR(w.floats[0].value, 5.0 / (3 * 0.2 + 0.2 + 0.45), 1e-5);
    EXPECT_NEAR(w.floats[1].value, 5.0 / (3 * 0.132 + 0.05 + 0.45), 1e-5);
    EXPECT_NEAR(w.floats[2].value, -0.25, 1e-6);
    EXPECT_EQ(w.floats[0].color, green);
}

TEST_F(fps_test, zero_sums_read_as_ten_thousand) {
    // Rate 1 keeps one sample a window; a wait at the very start of the frame gives a zero
    // interval and zero work.
    lumo::fps clock(1);
    lumo::set_fps_draw(true);
    clock.wait();
    clock.draw();
    ASSERT_EQ(w.floats.size(), 3u);
    EXPECT_EQ(w.floats[0].value, 10000.0f);
    EXPECT_EQ(w.floats[1].value, 10000.0f);
    EXPECT_EQ(w.floats[2].value, 1.0f);
}

// The real hooks: the figures leave OpenGL's colour white, and switched off leave it alone.
TEST(fps_gl, figures_restore_white_and_off_keeps_the_colour) {
    lumo::init_only(0x01);
    ASSERT_TRUE(lumo::open_window(64, 64, false)) << lumo::get_error_string();
    lumo::fps clock(60);
    GLfloat c[4];
    glColor4f(0.2f, 0.3f, 0.4f, 0.5f);
    clock.draw();
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_FLOAT_EQ(c[0], 0.2f);
    EXPECT_FLOAT_EQ(c[3], 0.5f);
    lumo::set_fps_draw(true);
    clock.draw();
    lumo::set_fps_draw(false);
    glGetFloatv(GL_CURRENT_COLOR, c);
    for (float v : c) EXPECT_EQ(v, 1.0f);
    lumo::quit();
    lumo::init_only(0x1F);
}

} // namespace
