// The player's drawing: the frame chosen for each state of motion, the silhouette's height, the
// ability icons' course over a cooldown, and what draw leaves on screen and in the GL state.
// Depends on: game player; lumo window, archives, draw, shader; the built game content.
#include "world/player.h"

#include "../../framework/gl_fixture.h"
#include "archive.h"
#include "draw.h"
#include "log.h"
#include "maths.h"
#include "shader.h"
#include "../game_window.h"
#include "test_paths.h"
#include "window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

using namespace gl_fixture;

namespace {

class player_drawing : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        lumo::set_logging(false);
        ASSERT_TRUE(lumo::open_window(256, 256, false));
        game_window::use_game_archives();
    }
    static void TearDownTestSuite() {
        lumo::quit();
        lumo::set_logging(true);
    }
    void SetUp() override {
        // Particles, shakes and noise take random turns: the same ones every run.
        lumo::seed_random(1);
        p = std::make_unique<player>(128, 128);
        p->landing_frames = 100; // past the landing squash
        glViewport(0, 0, 256, 256);
        lumo::set_projection(256, 256);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    std::unique_ptr<player> p;
};

// One pixel's grey level (the silhouette is black over white).
int grey(const frame& f, int x, int y) {
    return f.at_top(x, y)[0];
}

} // namespace

TEST_F(player_drawing, frame_and_bob_follow_the_state_of_motion) {
    auto runs = [](std::uint32_t counter) {
        return [counter](player& q) {
            q.right_key = true;
            q.anim_counter = counter;
        };
    };
    auto jump = [](std::uint32_t counter) {
        return [counter](player& q) {
            q.jumping = true;
            q.vy = 1;
            q.anim_counter = counter;
        };
    };
    struct expect {
        const char* what;
        std::function<void(player&)> set;
        int frame_set; // 0 run, 1 jump, 2 stand, 3 fall, 4 land
        int index;
        float bob;
        float height;
    };
    const expect cases[] = {
        {"fresh", [](player& q) { q.landing_frames = 0; }, 4, 0, 0, 10.45f},
        {"mid squash", [](player& q) { q.landing_frames = 12; }, 4, 4, 0, 5.225f},
        {"squash end", [](player& q) { q.landing_frames = 23; }, 4, 7, 0, 9.6154514f},
        {"squash over", [](player& q) { q.landing_frames = 24; }, 2, 0, 0, 10.45f},
        {"run top", runs(18), 0, 6, -1, 11.45f},
        {"run beside", runs(3), 0, 1, -0.5f, 10.95f},
        {"run low", runs(9), 0, 3, 0, 10.45f},
        {"run left", [](player& q) { q.left_key = true; }, 0, 0, -1, 11.45f},
        {"both keys",
         [](player& q) {
             q.left_key = q.right_key = true;
             q.anim_counter = 45;
         },
         2, 2, 0, 10.45f},
        {"stand", [](player& q) { q.anim_counter = 79; }, 2, 3, 0, 10.45f},
        {"jump start", jump(0), 1, 0, 0, 10.45f},
        {"jump end", jump(56), 1, 18, 0, 10.45f},
        {"jump falls", jump(57), 3, 0, 0, 10.45f},
        {"long jump again", jump(768), 1, 0, 0, 10.45f},
        {"walk-off fall",
         [](player& q) {
             q.vy = 1;
             q.anim_counter = 10;
         },
         3, static_cast<int>(((10u - 57u) / 3) % 33), 0, 10.45f},
        {"running but rising", // not jumping, vy at most 0.5: the run counts
         [](player& q) {
             q.right_key = true;
             q.vy = 0.5f;
         },
         0, 0, -1, 11.45f},
        {"running while jumping", // a jump shows its frames and keeps the height flat
         [](player& q) {
             q.right_key = true;
             q.jumping = true;
         },
         1, 0, 0, 10.45f},
    };
    for (const expect& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.set(*p);
        lumo::texture* const* sets[] = {p->run_frames, p->jump_frames, p->stand_frames,
                                        p->fall_frames, p->land_frames};
        p->draw();
        EXPECT_EQ(p->current_frame, sets[c.frame_set][c.index]);
        EXPECT_EQ(p->current_bob, c.bob);
        EXPECT_FLOAT_EQ(p->get_height(), c.height);
    }
}

TEST_F(player_drawing, a_dead_player_keeps_its_last_frame_and_fades) {
    p->right_key = true;
    p->anim_counter = 18;
    p->draw();
    lumo::texture* last = p->current_frame;
    ASSERT_EQ(last, p->run_frames[6]);
    for (player_state s : {player_state::petrified, player_state::fallen}) {
        p->state = s;
        p->anim_counter = 40; // would be another frame, were it alive
        p->y += 20;           // a fallen player is seen sinking
        glClear(GL_COLOR_BUFFER_BIT);
        p->draw();
        EXPECT_EQ(p->current_frame, last);
        EXPECT_EQ(p->current_bob, -1.0f);
        // Drawn where the fields say, at 0.6 alpha: the darkest pixel is 40 % white.
        frame f = read_frame();
        int darkest = 255;
        for (int y = 0; y < 256; ++y)
            for (int x = 100; x < 156; ++x) darkest = std::min(darkest, grey(f, x, y));
        EXPECT_NEAR(darkest, 102, 4);
        int lowest_dark = -1;
        for (int y = 0; y < 256; ++y)
            if (grey(f, 128, y) < 250 || grey(f, 127, y) < 250 || grey(f, 126, y) < 250)
                lowest_dark = y;
        EXPECT_GT(lowest_dark, int(p->y) + 4 - 3);
        EXPECT_LE(lowest_dark, int(p->y) + 4);
    }
    // Dead before it was ever drawn alive: the first landing frame, bob 0.
    SetUp();
    p->state = player_state::petrified;
    p->draw();
    EXPECT_EQ(p->current_frame, p->land_frames[0]);
    EXPECT_EQ(p->current_bob, 0.0f);
}

TEST_F(player_drawing, facing_left_mirrors_about_the_player) {
    p->anim_counter = 18;
    p->right_key = true;
    p->draw();
    frame right = read_frame();
    glClear(GL_COLOR_BUFFER_BIT);
    p->facing_right = false;
    p->draw();
    frame left = read_frame();
    // The player stands at x = 128, a pixel edge: pixel 128 + k mirrors pixel 127 - k.
    int dark = 0, mismatched = 0;
    for (int y = 100; y < 140; ++y)
        for (int k = 0; k < 8; ++k) {
            dark += grey(right, 128 + k, y) < 128;
            mismatched += std::abs(grey(right, 128 + k, y) - grey(left, 127 - k, y)) > 8;
            mismatched += std::abs(grey(right, 127 - k, y) - grey(left, 128 + k, y)) > 8;
        }
    EXPECT_GT(dark, 10);
    EXPECT_EQ(mismatched, 0);
    // The frame as drawn, its left edge at the texture's left, unless facing left.
    for (bool right : {true, false}) {
        p->facing_right = right;
        const std::vector<vertex> corners = strip_order(capture([&] { p->draw(); }));
        ASSERT_FALSE(corners.empty());
        const vertex leftmost =
            *std::min_element(corners.begin(), corners.end(),
                              [](const vertex& a, const vertex& b) { return a.x < b.x; });
        EXPECT_NEAR(leftmost.x, 128 - 5.5, 0.01);
        EXPECT_EQ(leftmost.s, right ? 0.0f : 1.0f) << right;
    }
    // The silhouette is 11 units wide: nothing dark beyond 5.5 units either side.
    for (int y = 0; y < 256; ++y)
        for (int x : {120, 135}) EXPECT_GT(grey(right, x, y), 250) << x << "," << y;
}

TEST_F(player_drawing, icons_fly_out_after_use_and_back_while_recharging) {
    struct row {
        std::uint16_t cooldown;
        int program;
        float time, alpha, x, y, z, angle;
    };
    const float a0 = 0.5f + 60.0f / 90 * 0.5f;
    const row light_rows[] = {
        {0, 1, 0, a0, -4.4f, 4.4f, -9, 0},
        {59, 1, 59, 0.5f + 1.0f / 90 * 0.5f, -4.4f, 4.4f, -9, 0},
        {60, 0, 0, 0.5f, -4.4f, 4.4f, -9, 0},
        {90, 0, 0, 0.5f - 30.0f / 90 * 0.5f, -3.4f, 3.4f, -7, 35},
        {120, 0, 0, 0.5f - 60.0f / 90 * 0.5f, -2.4f, 2.4f, -5, 70},
        {200, 0, 0, 0.05f, 0.2666667f, -0.266667f, 0.333333f, 163.333f},
        {439, 0, 0, 0.05f, 8.2333333f, -8.2333333f, 16.266667f, 442.16667f},
        {440, 2, -60, 0.05f, -4.4f, 4.4f, -9, 0},
        {500, 2, 0, 0.05f, -4.4f, 4.4f, -9, 0},
    };
    for (const row& r : light_rows) {
        SCOPED_TRACE(r.cooldown);
        icon_pose q = ability_icon_pose(r.cooldown, -4.4f, -2.4f);
        EXPECT_EQ(q.program, r.program);
        if (r.program) {
            EXPECT_FLOAT_EQ(q.time, r.time);
        }
        EXPECT_NEAR(q.alpha, r.alpha, 1e-5);
        EXPECT_NEAR(q.x, r.x, 1e-4);
        EXPECT_NEAR(q.y, r.y, 1e-4);
        EXPECT_NEAR(q.z, r.z, 1e-4);
        EXPECT_NEAR(q.angle, r.angle, 1e-3);
    }
    // The shadow icon rests right of the light icon and flies out to its own place.
    icon_pose s = ability_icon_pose(0, -2.6f, -1.1f);
    EXPECT_FLOAT_EQ(s.x, -2.6f);
    s = ability_icon_pose(120, -2.6f, -1.1f);
    EXPECT_FLOAT_EQ(s.x, -1.1f);
}

TEST_F(player_drawing, icons_show_in_the_top_left_only_when_in_view) {
    p->x = p->y = -1000; // the silhouette off the picture
    auto icons_drawn = [&](std::uint16_t light, std::uint16_t shadow) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        p->light_cooldown = light;
        p->shadow_cooldown = shadow;
        p->draw();
        return read_frame();
    };
    // Both ready: two icons side by side in the top-left corner; nothing further right or down.
    frame f = icons_drawn(0, 0);
    auto lit = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                rgba c = f.at_top(x, y);
                n += c[0] + c[1] + c[2] > 60;
            }
        return n;
    };
    EXPECT_GT(lit(15, 45, 15, 45), 100) << "light icon";
    EXPECT_GT(lit(70, 100, 15, 45), 100) << "shadow icon";
    EXPECT_EQ(lit(0, 256, 70, 256), 0);
    EXPECT_EQ(lit(120, 256, 0, 256), 0);
    // Just after a use it sits faint in its resting place, far dimmer than when ready.
    auto light_icon_brightness = [&](const frame& g) {
        long sum = 0;
        for (int y = 15; y < 45; ++y)
            for (int x = 15; x < 45; ++x) {
                rgba c = g.at_top(x, y);
                sum += c[0] + c[1] + c[2];
            }
        return sum;
    };
    const long ready = light_icon_brightness(f);
    for (std::uint16_t used : {500, 470, 441}) {
        SCOPED_TRACE(used);
        EXPECT_LT(light_icon_brightness(icons_drawn(used, 0)), ready / 3);
    }
    // Never enabled (cooldown 200): behind the viewer, so nothing shows.
    f = icons_drawn(200, 200);
    EXPECT_EQ(lit(0, 256, 0, 256), 0);
}

TEST_F(player_drawing, draw_restores_matrices_and_leaves_the_colour_program) {
    GLdouble proj_before[16], model_before[16], proj_after[16], model_after[16];
    glTranslatef(-30, -40, 0); // the world offset the play drawing applies
    glGetDoublev(GL_PROJECTION_MATRIX, proj_before);
    glGetDoublev(GL_MODELVIEW_MATRIX, model_before);
    for (std::uint16_t cooldown : {0, 100, 470}) {
        p->light_cooldown = p->shadow_cooldown = cooldown;
        p->draw();
        glGetDoublev(GL_PROJECTION_MATRIX, proj_after);
        glGetDoublev(GL_MODELVIEW_MATRIX, model_after);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(proj_after[i], proj_before[i]) << i;
            EXPECT_EQ(model_after[i], model_before[i]) << i;
        }
        GLint mode = 0, program = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(mode, GL_MODELVIEW);
        EXPECT_EQ(GLuint(program), lumo::color_shader->program);
    }
}

TEST_F(player_drawing, each_icon_is_placed_and_turned_as_its_cooldown_says) {
    p->x = p->y = -1000; // the silhouette off the picture
    // Where a corner of the icon's square lands in the 256-pixel window: the pose's turn about
    // (1, 2, 0), then its place, then the 65 degree view.
    auto project = [](const icon_pose& pose, float cx, float cy) {
        const double pi = 3.14159265358979, a = pose.angle * pi / 180;
        const double n = std::sqrt(5.0), ux = 1 / n, uy = 2 / n;
        const double c = std::cos(a), s = std::sin(a);
        // Rodrigues' rotation of (cx, cy, 0) about the unit axis (ux, uy, 0).
        const double dot = ux * cx + uy * cy;
        const double x = cx * c + ux * dot * (1 - c);
        const double y = cy * c + uy * dot * (1 - c);
        const double z = (ux * cy - uy * cx) * s;
        const double ex = x + pose.x, ey = y + pose.y, ez = z + pose.z;
        const double f = 1 / std::tan(32.5 * pi / 180);
        return std::pair<double, double>{(f * ex / -ez + 1) * 128, (f * ey / -ez + 1) * 128};
    };
    struct row {
        bool light;
        std::uint16_t cooldown;
    };
    for (row r : {row{true, 0}, row{true, 90}, row{true, 105}, row{false, 60}, row{false, 90}}) {
        SCOPED_TRACE(testing::Message() << (r.light ? "light " : "shadow ") << r.cooldown);
        // The other icon waits behind the viewer, out of the picture.
        p->light_cooldown = r.light ? r.cooldown : 200;
        p->shadow_cooldown = r.light ? 200 : r.cooldown;
        const std::vector<vertex> corners = strip_order(capture([&] { p->draw(); }));
        const icon_pose pose = r.light ? ability_icon_pose(r.cooldown, -4.4f, -2.4f)
                                       : ability_icon_pose(r.cooldown, -2.6f, -1.1f);
        // Corners beyond the window's edge are cut off there; the others are drawn as they are.
        int inside = 0;
        for (auto [cx, cy] :
             {std::pair{-0.8f, 0.8f}, {0.8f, 0.8f}, {-0.8f, -0.8f}, {0.8f, -0.8f}}) {
            const auto [wx, wy] = project(pose, cx, cy);
            if (wx < 0 || wx > 256 || wy < 0 || wy > 256) continue;
            ++inside;
            bool found = false;
            for (const vertex& v : corners)
                found = found || (std::abs(v.x - wx) < 0.5 && std::abs(v.y - wy) < 0.5);
            EXPECT_TRUE(found) << "corner (" << cx << ", " << cy << ") at " << wx << ", " << wy;
        }
        EXPECT_GE(inside, 3);
    }
}

TEST_F(player_drawing, icon_programs_follow_the_cooldown) {
    p->x = p->y = -1000; // the silhouette off the picture
    // The light icon's brightness over black, the shadow icon away behind the viewer: over
    // black it grows with the alpha its program gives.
    auto light_icon = [&](std::uint16_t cooldown) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        p->light_cooldown = cooldown;
        p->shadow_cooldown = 200;
        p->draw();
        const frame f = read_frame();
        double sum = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                const rgba c = f.at_top(x, y);
                sum += c[0] + c[1] + c[2];
            }
        return sum;
    };
    // Ready, the recharge effect shows it whole at 0.85; the plain program at 60 gives 0.5.
    const double ready = light_icon(0);
    ASSERT_GT(ready, 1000);
    EXPECT_NEAR(light_icon(60) / ready, 0.5 / 0.85, 0.08);
    // The recharge wipe follows its time: half the icon at full strength at 30, a sixth at 50.
    const double at_30 = light_icon(30), at_50 = light_icon(50);
    EXPECT_NEAR(at_30 / ready, (0.5 * 0.85 + 0.5 * 0.35) / 0.85, 0.08);
    EXPECT_NEAR(at_50 / ready, (0.85 / 6 + 0.35 * 5 / 6) / 0.85, 0.08);
    // Just used, the spent icon is a faint trace whose grains then burn out.
    const double used = light_icon(500);
    EXPECT_NEAR(used / ready, 0.15 / 0.85, 0.05);
    EXPECT_LT(light_icon(470), 0.85 * used);
}
