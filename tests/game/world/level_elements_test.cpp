// Level elements: light paths, pulses and snapshots; edge blocking and shadow volumes.
// Depends on: game level elements, maths, a real window for the colours the drawing leaves.
#include "world/level_elements.h"
#include "window.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "maths.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Every leg is sqrt(200) ≈ 14.142 long at speed 1, so each update moves the phase forward by about
// 0.0707.
light square_light() {
    light l(0, 0, false);
    l.set_first_speed(1);
    l.add_waypoint(10, 0, 1);
    l.add_waypoint(0, 10, 1);
    l.add_waypoint(-10, 0, 1);
    return l;
}

// The single leg is 100 long, so speed 2 moves the phase by 0.02 per update.
light two_point_light(float speed) {
    light l(0, 0, false);
    l.set_first_speed(speed);
    l.add_waypoint(100, 0, speed);
    return l;
}

} // namespace

// A map light starts at size 10000 and an exit light at size 20. The start point is waypoint 0,
// with speed 0.
TEST(light, construction) {
    light map_light(15, 25, false), exit_light(5, 5, true);
    EXPECT_EQ(map_light.get_size(), 10000.0f);
    EXPECT_EQ(exit_light.get_size(), 20.0f);
    EXPECT_TRUE(exit_light.is_exit());
    ASSERT_EQ(map_light.waypoints.size(), 1u);
    EXPECT_EQ(map_light.waypoints[0].x, 15.0f);
    EXPECT_EQ(map_light.waypoints[0].speed, 0.0f);
    EXPECT_TRUE(map_light.states.empty());
}

// The size changes by the step on each update: 50 + 10 × -1.5 = 35.
TEST(light, single_waypoint_only_changes_size) {
    light l(10, 20, false);
    l.set_size(50);
    l.set_size_change(-1.5f);
    for (int i = 0; i < 10; ++i) l.update();
    EXPECT_EQ(l.get_x(), 10.0f);
    EXPECT_EQ(l.get_y(), 20.0f);
    EXPECT_FLOAT_EQ(l.get_size(), 35.0f);
}

TEST(light, square_path_advances_by_corner_diagonal) {
    light l = square_light();
    l.update();
    EXPECT_NEAR(l.phase, 1 / std::sqrt(200.0), 1e-7);
    EXPECT_EQ(l.waypoint_index, 0);
    // Fifteen steps of 1/14.142 pass the end of the first leg.
    for (int i = 0; i < 14; ++i) l.update();
    EXPECT_EQ(l.waypoint_index, 1);
    // Fifteen steps give 1.0607, so the index moves to 1 and the phase keeps the remainder 0.0607.
    EXPECT_NEAR(l.phase, 15 / std::sqrt(200.0) - 1, 1e-5);
}

TEST(light, corner_blending_on_a_square) {
    light l = square_light();
    // At a waypoint the light stands at 0.75 B + 0.125 (A + C), from either leg.
    l.waypoint_index = 0;
    // The phase is set one step short of 1, so the next update lands exactly on the corner at
    // (8.75, 1.25).
    l.phase = 1 - 1 / std::sqrt(200.0f);
    l.update();
    EXPECT_NEAR(l.get_x(), 0.75 * 10 + 0.125 * (0 + 10), 1e-4);
    EXPECT_NEAR(l.get_y(), 0.75 * 0 + 0.125 * (0 + 10), 1e-4);
    // Half-way along a leg it is on the leg itself.
    light m = square_light();
    // Set one step below 0.5, so that a single update lands on the middle of the leg.
    m.phase = 0.5f - 1 / std::sqrt(200.0f);
    m.waypoint_index = 1;
    m.update();
    EXPECT_NEAR(m.phase, 0.5, 1e-6);
    EXPECT_NEAR(m.get_x(), 10.0, 1e-4);
}

TEST(light, two_point_path_swings_between_quarters) {
    light l = two_point_light(2);
    l.update();
    // The first update sees speed 2 over a length of 100, which gives 0.02.
    EXPECT_FLOAT_EQ(l.phase, 0.02f);
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 400; ++i) {
        l.update();
        lo = std::min(lo, l.get_x());
        hi = std::max(hi, l.get_x());
        EXPECT_EQ(l.get_y(), 0.0f);
    }
    // The tolerance allows for the discrete steps missing the exact turning points. The two checks
    // below ensure the swing never passes 25 or 75.
    EXPECT_NEAR(lo, 25.0f, 0.6f);
    EXPECT_NEAR(hi, 75.0f, 0.6f);
    EXPECT_GE(lo, 25.0f - 1e-3f);
    EXPECT_LE(hi, 75.0f + 1e-3f);
}

TEST(light, speed_blends_between_the_waypoints_of_a_leg) {
    light l(0, 0, false);
    l.set_first_speed(1);
    l.add_waypoint(100, 0, 3);
    l.update();
    EXPECT_FLOAT_EQ(l.phase, 0.01f);
    l.update(); // at phase 0.01 the speed is 0.99 * 1 + 0.01 * 3
    // The blended speed is 1.02 and the leg is 100 long, so the step is 0.0102, added to 0.01.
    EXPECT_FLOAT_EQ(l.phase, 0.0202f);
}

TEST(light, negative_speed_drifts_without_wrapping) {
    light l = two_point_light(-2);
    for (int i = 0; i < 100; ++i) l.update();
    // A hundred steps of -0.02 take the phase to -2. It is not wrapped, and the index stays at 0.
    EXPECT_NEAR(l.phase, -2.0f, 1e-4);
    EXPECT_EQ(l.waypoint_index, 0);
    EXPECT_GT(l.get_x(), 100.0f);
}

TEST(light, exit_light_pulses_in_place) {
    light l(5, 5, true);
    l.add_waypoint(50, 0, 3);
    for (int i = 0; i < 100; ++i) l.update();
    // A hundred updates reach 1.5, so an exit light's phase grows by 0.015 per update whatever
    // waypoint was added. Its position stays at the start.
    EXPECT_NEAR(l.phase, 1.5, 1e-5);
    EXPECT_NEAR(l.get_size(), 7 * std::sin(l.phase) + 20, 1e-5);
    EXPECT_EQ(l.get_x(), 5.0f);
    EXPECT_EQ(l.get_y(), 5.0f);
}

TEST(light, degenerate_legs_end_and_stay_put) {
    struct leg_case {
        const char* name;
        float dx, dy, first_speed, speed;
    };
    // The legs are: zero length and moving, zero length and still, and a step so large that the
    // phase would jump past the whole leg.
    const leg_case cases[] = {
        {"same place, moving", 0, 0, 1, 1},
        {"same place, still", 0, 0, 0, 0},
        {"step too large to walk", 10, 0, 1e30f, 1e30f},
    };
    for (const leg_case& c : cases) {
        SCOPED_TRACE(c.name);
        light l(40, 40, false);
        l.set_first_speed(c.first_speed);
        l.add_waypoint(c.dx, c.dy, c.speed);
        for (int i = 0; i < 3; ++i) l.update();
        EXPECT_EQ(l.get_x(), 40.0f);
        EXPECT_EQ(l.get_y(), 40.0f);
        EXPECT_EQ(l.phase, 0.0f);
        // After three updates, each case holds exactly one snapshot.
        EXPECT_EQ(l.states.size(), 1u);
    }
}

TEST(light, index_of_a_full_path_wraps_in_eight_bits) {
    light l(0, 0, false);
    l.set_first_speed(1000);
    for (int i = 0; i < 300; ++i) l.add_waypoint(10, 0, 1000);
    // The 300 additions are capped at max_waypoints, so index 255 is a real waypoint. From the
    // last waypoint the next leg is index 0.
    ASSERT_EQ(l.waypoints.size(), light::max_waypoints);
    l.waypoint_index = 255;
    l.phase = 0.99f;
    l.update();
    EXPECT_EQ(l.waypoint_index, 0);
}

TEST(light, snapshots) {
    light l(0, 0, false);
    for (int i = 1; i <= 4; ++i) {
        l.x = static_cast<float>(i);
        l.save_state();
    }
    // Four saves leave three snapshots. The restore below lands on the second saved x and leaves
    // one snapshot, and a further restore returns to that same value.
    ASSERT_EQ(l.states.size(), 3u);
    l.x = 99;
    l.restore_state();
    EXPECT_EQ(l.get_x(), 2.0f);
    ASSERT_EQ(l.states.size(), 1u);
    l.x = 99;
    l.restore_state();
    EXPECT_EQ(l.get_x(), 2.0f);

    light sized(0, 0, false);
    sized.save_state();
    sized.save_state();
    sized.set_size(30);
    // After two saves, set_size rewrites the one kept snapshot instead of adding one, and clears
    // first_state_saved. The next update then adds exactly one snapshot, and later updates add
    // none.
    ASSERT_EQ(sized.states.size(), 1u);
    EXPECT_EQ(sized.states[0].size, 30.0f);
    EXPECT_FALSE(sized.first_state_saved);
    sized.update();
    EXPECT_EQ(sized.states.size(), 2u);
    sized.update();
    EXPECT_EQ(sized.states.size(), 2u);

    light bare(7, 8, false);
    // Restoring with nothing saved keeps the constructed position and size.
    bare.restore_state();
    EXPECT_EQ(bare.get_x(), 7.0f);
    EXPECT_EQ(bare.get_size(), 10000.0f);
}

TEST(segment, construction) {
    segment face(0, 10, 20, 10, 0, -1);
    // mid_x is the midpoint, and dir is the second end minus the first.
    EXPECT_EQ(face.mid_x, 10.0f);
    EXPECT_EQ(face.dir_x, 20.0f);
    EXPECT_EQ(face.dir_y, 0.0f);
    EXPECT_FALSE(face.two_sided);
    // The four-argument form is two-sided with a zero normal.
    segment shadow(0, 0, 4, 4);
    EXPECT_TRUE(shadow.two_sided);
    EXPECT_EQ(shadow.normal_x, 0.0f);
    EXPECT_EQ(shadow.normal_y, 0.0f);
}

TEST(segment, blocks) {
    // A top face (normal up) along y = 0 from x = 0 to 10, and a left face along x = 0.
    const segment top(0, 0, 10, 0, 0, -1);
    const segment left(0, 0, 0, 10, -1, 0);
    const segment two_sided(0, 0, 10, 0);
    struct block_case {
        const char* name;
        const segment& s;
        float ax, ay, bx, by;
        bool blocked;
    };
    // A path is blocked only when it runs against the normal, from the side the normal points to,
    // and crosses the face between its end points inclusive. A two-sided face has a zero normal
    // and so never blocks.
    const block_case cases[] = {
        {"light below the face, point above", top, 3, -10, 6, 10, true},
        {"light above the face, point below", top, 6, 10, 3, -10, false},
        {"same vertical line", top, 5, -10, 5, 10, false},
        {"crossing at the second end point", top, 5, -5, 15, 5, true},
        {"crossing at the first end point", top, -5, -5, 5, 5, true},
        {"crossing beyond the end", top, 6, -5, 16, 5, false},
        {"light short of the face", top, 3, -10, 4, -1, false},
        {"light exactly on the face", top, 3, -10, 4, 0, true},
        {"path along the face", top, 1, 0, 9, 0, false},
        {"point at the light", top, 4, 0, 4, 0, false},
        {"two-sided never blocks", two_sided, 3, -10, 6, 10, false},
        {"left face, light inside", left, -10, 5, 10, 6, true},
        {"left face, light outside", left, 10, 6, -10, 5, false},
    };
    for (const block_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.s.blocks(c.ax, c.ay, c.bx, c.by), c.blocked);
    }
}

namespace {
// The steps of the blocking test written out plainly, to hold the quicker form to them.
bool plain_blocks(const segment& s, float ax, float ay, float bx, float by) {
    const float ex = bx - ax, ey = by - ay;
    // d < 0 means the path runs against the normal. When d is zero, the path lies along the face
    // or there is no normal at all.
    const float d = s.normal_x * ex + s.normal_y * ey;
    if (d == 0) return false;
    // An angle under a right angle means d > 0, so the path runs with the normal and is not
    // blocked.
    if (std::acos(d / calc_distance(ax, ay, bx, by)) < 1.570796325) return false;
    const float k = ey / ex;
    // t is measured along the face from its second end (t = 0) toward the first end (t = 1), found
    // where the path's line meets it.
    const float t = ((s.y2 - ay) - (s.x2 - ax) * k) / (s.dir_y - k * s.dir_x);
    if (t < 0 || t > 1) return false;
    // v is the same crossing measured along the path, from the light (v = 0) to the point (v = 1).
    const float v = ((s.x2 - ax) - t * s.dir_x) / ex;
    return v >= 0 && v <= 1;
}
} // namespace

TEST(segment, blocks_follows_the_plain_steps) {
    std::mt19937 rng(5);
    auto pick = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    // The normals include a diagonal, one that is not unit length, and a zero normal that never
    // blocks.
    const float normals[][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {0.6f, 0.8f}, {0, -3}, {0, 0}};
    long blocked = 0;
    for (int i = 0; i < 200000; ++i) {
        const float* n = normals[i % 7];
        // Face end points sit on a 10-unit lattice, so the generated faces are horizontal or
        // vertical, apart from the diagonal case below.
        const float x1 = std::round(pick(-5, 5)) * 10, y1 = std::round(pick(-5, 5)) * 10;
        const bool across = i % 2;
        const float len = std::round(pick(1, 6)) * 10;
        // For i % 7 == 4 on a vertical face, the end moves by len on both axes, which gives a
        // diagonal face to match the diagonal normal.
        const segment s(x1, y1, across ? x1 + len : x1 + (i % 7 == 4 ? len : 0),
                        across ? y1 : y1 + len, n[0], n[1]);
        float ax = pick(-80, 80), ay = pick(-80, 80), bx = pick(-80, 80), by = pick(-80, 80);
        // These cases cover an exactly upright path, a path within 1e-6 of flat, a path one float
        // step from upright, and a light placed on the face's vertical line within its span.
        switch (i % 5) {
        case 1:
            bx = ax;
            break; // straight up or down
        case 2:
            by = ay + (i % 3 - 1) * 1e-6f;
            break; // along a face
        case 3:
            bx = std::nextafter(ax, 1e9f);
            break; // nearly upright
        case 4:
            ax = x1, ay = pick(y1, y1 + len);
            break; // on the edge's line
        }
        const bool quick = s.blocks(ax, ay, bx, by);
        blocked += quick;
        ASSERT_EQ(quick, plain_blocks(s, ax, ay, bx, by))
            << i << ": " << ax << ", " << ay << " to " << bx << ", " << by;
    }
    // The blocked count keeps the comparison from passing on rejections alone.
    EXPECT_GT(blocked, 1000);
}

TEST(segment, shadow_strip) {
    shadow_strip s{};
    // A bottom face (normal down) lit from above, from inside its wall.
    const segment bottom(0, 0, 10, 0, 0, 1);
    // The light is exactly 5 from the face, and a strip is made only when that distance is
    // strictly under the radius.
    EXPECT_FALSE(bottom.make_shadow_strip(5, -5, 5, s)) << "distance equal to the radius";
    EXPECT_FALSE(bottom.make_shadow_strip(5, 5, 100, s)) << "light in front of the face";
    ASSERT_TRUE(bottom.make_shadow_strip(5, -5, 5.001f, s));
    EXPECT_FALSE(s.two_sided);
    EXPECT_EQ(s.x[0], 0.0f);
    EXPECT_EQ(s.x[1], 10.0f);
    const float d = std::sqrt(50.0f);
    // A one-sided strip pushes each far corner 10000 along the unit direction from the light to
    // that end point, here (-5, 5) / sqrt(50).
    EXPECT_NEAR(s.x[2], 0 + (0 - 5) / d * 10000, 1e-2);
    EXPECT_NEAR(s.y[2], 0 + (0 + 5) / d * 10000, 1e-2);
    EXPECT_NEAR(s.x[3], 10 + (10 - 5) / d * 10000, 1e-2);

    const segment shadow(0, 0, 10, 0);
    ASSERT_TRUE(shadow.make_shadow_strip(5, -10, 20, s));
    EXPECT_TRUE(s.two_sided);
    // A two-sided strip uses the light's distance to the midpoint, 10 here, both for near_alpha
    // and for how far the corners are pushed. At distance 0, near_alpha is 0.3 - 0.25 = 0.05.
    EXPECT_FLOAT_EQ(s.near_alpha, static_cast<float>(0.3 - 0.25 * std::pow(1.008, -10.0)));
    const float d1 = std::sqrt(125.0f);
    EXPECT_NEAR(s.x[2], -5 / d1 * 10, 1e-5);
    EXPECT_NEAR(s.y[2], 10 / d1 * 10, 1e-5);
    ASSERT_TRUE(shadow.make_shadow_strip(5, 0, 20, s)) << "light at the midpoint";
    EXPECT_FLOAT_EQ(s.near_alpha, 0.05f);
    EXPECT_FALSE(shadow.make_shadow_strip(5, -10, 10, s));
}

// Off-centre lights, so that the two far corners are pushed by different amounts and an end
// point mixed up with the other shows.
TEST(segment, shadow_strip_corners_from_an_off_centre_light) {
    struct strip_case {
        const char* name;
        segment s;
        float lx, ly;
        float x[4], y[4];
    };
    const float e = std::sqrt(45.0f); // two-sided: pushed by the light's distance to the middle
    // With the light at (2, -6), it is sqrt(45) from the midpoint (5, 0), sqrt(40) from end (0, 0)
    // and 10 from end (10, 0).
    const float d1 = std::sqrt(40.0f), d2 = 10.0f;
    const strip_case cases[] = {
        {"two-sided",
         segment(0, 0, 10, 0),
         2,
         -6,
         {0, 10, -2 / d1 * e, 10 + 8 / d2 * e},
         {0, 0, 6 / d1 * e, 6 / d2 * e}},
        {"bottom face",
         segment(0, 0, 10, 0, 0, 1),
         2,
         -6,
         {0, 10, -2 / d1 * 10000, 10 + 8 / d2 * 10000},
         {0, 0, 6 / d1 * 10000, 6 / d2 * 10000}},
    };
    for (const strip_case& c : cases) {
        SCOPED_TRACE(c.name);
        shadow_strip out{};
        ASSERT_TRUE(c.s.make_shadow_strip(c.lx, c.ly, 20, out));
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(out.x[i], c.x[i], 1e-2) << "corner " << i;
            EXPECT_NEAR(out.y[i], c.y[i], 1e-2) << "corner " << i;
        }
    }
}

TEST(rect, stores_extent) {
    // The arguments are top, bottom, left, right, giving height 2 - 1 and width 4 - 3.
    rect r(1, 2, 3, 4);
    EXPECT_EQ(r.top, 1.0f);
    EXPECT_EQ(r.height, 1.0f);
    EXPECT_EQ(r.left, 3.0f);
    EXPECT_EQ(r.width, 1.0f);
}

TEST(map_text, alpha_is_not_clamped) {
    map_text t("Hello", 20, 30, 4);
    EXPECT_EQ(t.text, "Hello");
    // Alpha rises by 0.5 per unit of time. It is zero at 2 and whole at 4, and values outside 0..1
    // are returned as they are.
    EXPECT_FLOAT_EQ(t.alpha(2), 0.0f);
    EXPECT_FLOAT_EQ(t.alpha(3), 0.5f);
    EXPECT_FLOAT_EQ(t.alpha(4), 1.0f);
    EXPECT_FLOAT_EQ(t.alpha(10), 4.0f);
    EXPECT_FLOAT_EQ(t.alpha(0), -1.0f);
}

namespace {
struct current_colour {
    float c[4];
    // This reads the GL current colour at construction, so each instance is a snapshot taken at
    // that point.
    current_colour() { glGetFloatv(GL_CURRENT_COLOR, c); }
};
} // namespace

TEST(level_drawing, colours_left_behind) {
    // A GL context must exist before any drawing. If this assert fails, the test returns before
    // quit.
    ASSERT_TRUE(lumo::open_window(64, 64, false));
    glColor4f(0.2f, 0.4f, 0.6f, 0.8f);
    segment bottom(0, 0, 10, 0, 0, 1);
    bottom.draw_shadow(5, 5, 100); // lit from the front: nothing drawn
    EXPECT_FLOAT_EQ(current_colour().c[0], 0.2f);
    bottom.draw_shadow(5, -5, 100);
    current_colour after;
    EXPECT_FLOAT_EQ(after.c[0], 1.0f);
    // A drawn shadow leaves white at alpha 0.3. The two-sided shadow below leaves the same 0.3
    // alpha even though its near_alpha is lower.
    EXPECT_FLOAT_EQ(after.c[3], 0.3f);
    segment(0, 0, 10, 0).draw_shadow(5, -10, 20);
    EXPECT_FLOAT_EQ(current_colour().c[3], 0.3f);

    map_text t("Hi", 0, 0, 4);
    t.draw(3);
    current_colour text;
    EXPECT_FLOAT_EQ(text.c[0], 0.0f);
    // Text drawn at time 3 leaves black at alpha 0.5, which matches alpha(3) above.
    EXPECT_FLOAT_EQ(text.c[3], 0.5f);
    lumo::quit();
}
