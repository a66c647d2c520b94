// The solidity rule: cells, reach, the shadow disc, edges, and the edge index against the plain
// walk over every edge. Depends on: game collision map, level elements, grid geometry (edges).
#include "world/collision_map.h"
#include "maths.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using world = world_fixture;

// The rule written out plainly, every edge tried in list order.
bool reference_is_solid(const world& w, float x, float y) {
    // Cells are 10 units wide and the division is done in double. A negative or NaN value goes to
    // cell 0 and anything past the grid goes to the last cell: with n = 3, v = 25 gives 2.5 and
    // cell 2, and v = 1000 gives 100, clamped to 2.
    auto cell = [](float v, int n) {
        double q = static_cast<double>(v) / 10.0;
        if (!(q >= 0)) return 0;
        if (q >= n) return n - 1;
        return static_cast<int>(q);
    };
    // Only cells marked '0' can be solid; any other cell answers false at once.
    if (w.grid[cell(y, w.height) * w.width + cell(x, w.width)] != '0') return false;
    // A point is solid when any light reaches it unblocked. Exit lights and sizes that are not
    // positive, including NaN through the negated test, are skipped.
    for (const light& l : w.lights) {
        if (l.is_exit() || !(l.get_size() > 0)) continue;
        const float d2 = calc_distance_fast(x, y, l.get_x(), l.get_y());
        // The squared distance is compared with the squared size, so a point exactly on the rim is
        // in reach.
        if (d2 > l.get_size() * l.get_size()) continue;
        // A light is also skipped when the disc touches the line from point to light and lies
        // between them, or holds either end. For point (5,5), light (45,5) and disc (25,5) with r
        // = 2: d2 = 1600 and a = b = 400, so 1604 >= 400 and the light is skipped. A disc at
        // (60,6) with r = 5 gives a = 3026 and b = 226, passing neither test, so the light still
        // counts.
        if (w.disc) {
            const float r = w.disc->get_size(), cx = w.disc->get_x(), cy = w.disc->get_y();
            if (r >= point_distance_from_line(cx, cy, x, y, l.get_x(), l.get_y())) {
                const float a = calc_distance_fast(cx, cy, x, y);
                const float b = calc_distance_fast(cx, cy, l.get_x(), l.get_y());
                if (d2 + r * r >= std::max(a, b) || r * r >= std::min(a, b)) continue;
            }
        }
        // Edges are tried in list order, stopping at the first that blocks.
        bool blocked = false;
        for (const segment* s : w.segments) {
            if (s->blocks(x, y, l.get_x(), l.get_y())) {
                blocked = true;
                break;
            }
        }
        if (!blocked) return true;
    }
    return false;
}

} // namespace

TEST(collision_map, open_cells_and_lights) {
    world w({"0."}, false);
    EXPECT_FALSE(w.map.is_solid(5, 5)) << "no lights";
    w.lights.emplace_back(15, 5, true);
    w.lights.back().size = 1e6f;
    EXPECT_FALSE(w.map.is_solid(5, 5)) << "the exit light, however large";
    light& l = w.add_light(15, 5, 0);
    EXPECT_FALSE(w.map.is_solid(5, 5)) << "size 0";
    l.size = -1;
    EXPECT_FALSE(w.map.is_solid(5, 5)) << "negative size";
    l.size = 10;
    EXPECT_TRUE(w.map.is_solid(5, 5)) << "exactly on the rim";
    EXPECT_FALSE(w.map.is_solid(15, 5)) << "open cell";
    EXPECT_FALSE(w.map.is_solid(4.99f, 5));
    l.size = 9.99f;
    EXPECT_FALSE(w.map.is_solid(5, 5));
    l.x = 14.98f;
    EXPECT_TRUE(w.map.is_solid(5, 5)) << "moved into reach";
}

// The only '0' cells are the top-left and bottom-right corners, and one huge light reaches
// everywhere, so each answer follows the clamped cell. (5,-5) takes cell (0,0) and is solid,
// (1000,5) takes (2,0) and is open, and (19.999,20) still falls in column 1.
TEST(collision_map, cells_outside_take_the_nearest_edge_cell) {
    world w({"0..", "...", "..0"}, false);
    w.add_light(-1000, -1000, 1e6f);
    struct probe {
        float x, y;
        bool solid;
    };
    const probe probes[] = {
        {5, -5, true},      {5, -15, true},   {-5, 5, true},        {-0.5f, -9.9f, true},
        {15, -5, false},    {25, 1000, true}, {1000, 25, true},     {1000, 5, false},
        {5, 19.99f, false}, {20, 20, true},   {19.999f, 20, false},
    };
    for (const probe& p : probes)
        EXPECT_EQ(w.map.is_solid(p.x, p.y), p.solid) << p.x << ", " << p.y;
}

// A row of solid cells with one light at (45,5) that reaches (5,5). Each disc either covers the
// line between them or does not.
TEST(collision_map, shadow_disc) {
    world w({"00000"}, false);
    w.add_light(45, 5, 100);
    ASSERT_TRUE(w.map.is_solid(5, 5));
    struct disc_case {
        const char* name;
        float x, y, r;
        bool solid;
    };
    const disc_case cases[] = {
        {"between point and light", 25, 5, 2, false},
        {"touching the line", 25, 7, 2, false},
        {"beside the line, not reaching it", 25, 8, 2, true},
        {"beyond both ends", 60, 6, 5, true},
        {"point inside", 4, 5, 2, false},
        {"point on the rim", 3, 5, 2, false},
        {"light inside", 45, 4, 3, false},
    };
    for (const disc_case& c : cases) {
        w.set_disc(c.x, c.y, c.r);
        EXPECT_EQ(w.map.is_solid(5, 5), c.solid) << c.name;
    }
    // A second light that the disc does not cover still reaches.
    w.set_disc(25, 5, 2);
    w.add_light(5, 5, 100);
    EXPECT_TRUE(w.map.is_solid(5, 5));
}

TEST(collision_map, edges_block_light) {
    world w({"0.0."}, true);
    light& l = w.add_light(35, 5, 1000);
    EXPECT_FALSE(w.map.is_solid(5, 5)) << "the far wall's left face is between";
    EXPECT_TRUE(w.map.is_solid(25, 5)) << "lit through the face that looks at the light";
    l.x = 15;
    EXPECT_TRUE(w.map.is_solid(5, 5)) << "nothing between";
    w.segments.push_back(new segment(10, -5, 10, 15));
    EXPECT_TRUE(w.map.is_solid(5, 5)) << "a two-sided edge never blocks";
}

// A fixed seed makes random worlds repeatable. Each query checks the indexed answer against the
// plain rule, and the indexed edge test against the listed one for every light.
TEST(collision_map, index_matches_plain_walk) {
    std::mt19937 rng(20261214);
    auto uniform = [&](double lo, double hi) {
        return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(rng));
    };
    auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
    long queries = 0, solid = 0, disagreements = 0;
    for (int round = 0; round < 40; ++round) {
        const int width = std::uniform_int_distribution<int>(3, 40)(rng);
        const int height = std::uniform_int_distribution<int>(3, 40)(rng);
        const double density = uniform(0.15, 0.6);
        std::vector<std::string> rows(height, std::string(width, '.'));
        for (std::string& r : rows)
            for (char& c : r)
                if (chance(density)) c = '0';
        world w(rows, true);
        // Every fourth round adds two free edges, a slanted one and a horizontal one at y = 10,
        // besides those built from the grid.
        if (round % 4 == 3) {
            w.segments.push_back(new segment(uniform(0, 100), uniform(0, 100), uniform(0, 100),
                                             uniform(0, 100), 0.6f, -0.8f));
            w.segments.push_back(new segment(10, 10, 90, 10));
        }
        const float span_x = 10.0f * width, span_y = 10.0f * height;
        const int light_count = std::uniform_int_distribution<int>(1, 6)(rng);
        for (int i = 0; i < light_count; ++i) {
            const bool on_cell = chance(0.5);
            // Half the lights sit on cell centres (10 * i + 5); the rest fall anywhere, including
            // up to 30 units outside the grid.
            const float x = on_cell
                                ? 10.0f * std::uniform_int_distribution<int>(0, width - 1)(rng) + 5
                                : uniform(-30, span_x + 30);
            const float y = on_cell
                                ? 10.0f * std::uniform_int_distribution<int>(0, height - 1)(rng) + 5
                                : uniform(-30, span_y + 30);
            // Kind 0 makes an exit light, 1 a light reaching everything, 2 a zero-size light, and
            // 3 or 4 a random size from 5 to 300.
            const int kind = std::uniform_int_distribution<int>(0, 4)(rng);
            if (kind == 0) {
                w.lights.emplace_back(x, y, true);
                continue;
            }
            light& l = w.add_light(x, y, kind == 1 ? 10000.0f : kind == 2 ? 0.0f : uniform(5, 300));
            // About half the lights get waypoints and move when updated, so the answers are
            // checked against lights that have moved.
            if (chance(0.5)) {
                l.set_first_speed(uniform(0.2f, 3));
                for (int k = 0; k < 3; ++k)
                    l.add_waypoint(uniform(-60, 60), uniform(-60, 60), uniform(0.2f, 3));
            }
        }
        if (chance(0.5)) w.set_disc(uniform(0, span_x), uniform(0, span_y), uniform(1, 25));

        for (int q = 0; q < 1500; ++q) {
            // Every 50 queries the lights step and the disc jumps, so later answers are compared
            // after changes, not only in the starting state.
            if (q % 50 == 0) {
                for (light& l : w.lights) l.update();
                if (w.disc) w.set_disc(uniform(0, span_x), uniform(0, span_y), uniform(1, 25));
            }
            const light& target = w.lights[q % w.lights.size()];
            float x = uniform(-40, span_x + 40), y = uniform(-40, span_y + 40);
            // Most queries are bent towards edge cases: on the target light's vertical or
            // horizontal line, one float step or 1e-3 off it, exactly on or just off a cell
            // boundary, and every sixteenth query far outside with huge coordinates.
            switch (q % 8) {
            case 1:
                x = target.get_x();
                break;
            case 2:
                y = target.get_y();
                break;
            case 3:
                x = std::nextafter(target.get_x(), 1e9f);
                break;
            case 4:
                x = target.get_x() + uniform(-1e-3f, 1e-3f);
                break;
            case 5:
                x = 10.0f * std::round(x / 10);
                break;
            case 6:
                y = 10.0f * std::round(y / 10) + uniform(-1e-4f, 1e-4f);
                break;
            case 7:
                if (q % 16 == 7) x = uniform(-3e9f, 3e9f), y = uniform(-1e7f, 1e7f);
                break;
            }
            ++queries;
            const bool indexed = w.map.is_solid(x, y);
            solid += indexed;
            if (indexed != reference_is_solid(w, x, y)) ++disagreements;
            for (const light& l : w.lights) {
                const bool a = w.map.edges_block(x, y, l.get_x(), l.get_y());
                const bool b = w.map.edges_block_listed(x, y, l.get_x(), l.get_y());
                if (a != b) {
                    ++disagreements;
                    ADD_FAILURE() << "round " << round << " point " << x << ", " << y << " light "
                                  << l.get_x() << ", " << l.get_y();
                }
            }
        }
    }
    EXPECT_EQ(disagreements, 0);
    // The comparison means something only when both answers occur often.
    EXPECT_GT(solid, queries / 20);
    EXPECT_LT(solid, queries - queries / 20);
}

// Long edges make the index's cells grow rather than list each edge in thousands of them; the
// answers stay those of the plain walk.
TEST(collision_map, index_of_long_edges_matches_plain_walk) {
    // The grid has no solid cells, so only the 500 edges matter. They are 2e5 long and 10 apart,
    // and their last argument alternates between 1 and -1.
    world w({"...", "...", "..."}, false);
    for (int k = 0; k < 500; ++k) {
        const float y = 10.0f * k;
        w.segments.push_back(new segment(-1e5f, y, 1e5f, y, 0, k % 2 ? 1.0f : -1.0f));
    }
    std::mt19937 rng(7);
    auto uniform = [&](double lo, double hi) {
        return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(rng));
    };
    int blocked = 0, disagreements = 0;
    const int queries = 4000;
    for (int q = 0; q < queries; ++q) {
        const float x = uniform(-1e5, 1e5), y = uniform(-100, 5100);
        // The light stays within 300 across and 20 up or down of the point, so the line between
        // them crosses only a few edges; the bounds below then expect both answers to be common.
        const float lx = x + uniform(-300, 300), ly = y + uniform(-20, 20);
        const bool indexed = w.map.edges_block(x, y, lx, ly);
        blocked += indexed;
        disagreements += indexed != w.map.edges_block_listed(x, y, lx, ly);
    }
    EXPECT_EQ(disagreements, 0);
    EXPECT_GT(blocked, queries / 10);
    EXPECT_LT(blocked, queries - queries / 10);
}
