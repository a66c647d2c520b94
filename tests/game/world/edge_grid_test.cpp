// The edge grid answers like a walk over every edge's box: on random edges and rectangles, on
// edges too odd to place, on rectangles that are not numbers, and after the list changes.
// Depends on: game edge grid, level elements.
#include "world/edge_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

struct edges {
    std::vector<std::unique_ptr<segment>> owned;
    std::vector<segment*> list;
    void add(float x1, float y1, float x2, float y2) {
        owned.push_back(std::make_unique<segment>(x1, y1, x2, y2, 0.0f, 1.0f));
        list.push_back(owned.back().get());
    }
};

std::vector<std::uint32_t> walked(const std::vector<segment*>& list, float left, float top,
                                  float right, float bottom) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < list.size(); ++i) {
        const segment& s = *list[i];
        if (std::fmin(s.x1, s.x2) <= right && std::fmax(s.x1, s.x2) >= left &&
            std::fmin(s.y1, s.y2) <= bottom && std::fmax(s.y1, s.y2) >= top)
            out.push_back(i);
    }
    return out;
}

} // namespace

TEST(edge_grid, finds_what_a_walk_over_every_edge_finds) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> place(-300, 3000), length(0, 200);
    edges e;
    for (int i = 0; i < 2000; ++i) {
        const float x = place(random), y = place(random);
        switch (i % 3) {
        case 0:
            e.add(x, y, x + length(random), y);
            break;
        case 1:
            e.add(x, y, x, y - length(random));
            break;
        default:
            e.add(x, y, x + length(random) - 100, y + length(random) - 100);
            break;
        }
    }
    // Long edges that cross much of the map, and one that is a point.
    e.add(-300, 50, 3000, 50);
    e.add(1000, -300, 1000, 3000);
    e.add(700, 700, 700, 700);
    edge_grid grid;
    for (int q = 0; q < 300; ++q) {
        const float x = place(random) - 500, y = place(random) - 500;
        const float w = q % 10 == 0 ? 5000 : length(random) * 2, h = length(random) * 2;
        ASSERT_EQ(grid.meeting(e.list, x, y, x + w, y + h), walked(e.list, x, y, x + w, y + h))
            << "rectangle " << x << ", " << y << " size " << w << " x " << h;
    }
    // Touching a box on its border counts.
    EXPECT_EQ(grid.meeting(e.list, 700, 700, 700, 700), walked(e.list, 700, 700, 700, 700));
    // Far beyond every edge: nothing.
    EXPECT_TRUE(grid.meeting(e.list, 1e6f, 1e6f, 1e6f + 10, 1e6f + 10).empty());
}

TEST(edge_grid, odd_edges_and_odd_rectangles) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    edges e;
    e.add(0, 0, 10, 0);
    e.add(nan, 0, 10, 0); // 1: not a number
    e.add(-inf, 5, 0, 5); // 2: endless
    e.add(0, 0, 0, 3e8f); // 3: beyond the grid
    e.add(500, 500, 510, 500);
    edge_grid grid;
    struct row {
        const char* what;
        float left, top, right, bottom;
        std::vector<std::uint32_t> found;
    };
    const row rows[] = {
        {"near the first", -5, -5, 5, 5, {0, 1, 2, 3}},
        {"near the last", 505, 490, 520, 510, {1, 2, 3, 4}},
        {"nowhere", -1e5f, -1e5f, -9e4f, -9e4f, {1, 2, 3}},
        {"everywhere", -inf, -inf, inf, inf, {0, 1, 2, 3, 4}},
        {"not a number", nan, 0, 10, 10, {0, 1, 2, 3, 4}},
    };
    for (const row& r : rows)
        EXPECT_EQ(grid.meeting(e.list, r.left, r.top, r.right, r.bottom), r.found) << r.what;
}

TEST(edge_grid, follows_a_list_that_changes) {
    edges a;
    a.add(0, 0, 10, 0);
    edge_grid grid;
    EXPECT_EQ(grid.meeting(a.list, -1, -1, 1, 1).size(), 1u);
    a.add(0, 0, 0, 10);
    EXPECT_EQ(grid.meeting(a.list, -1, -1, 1, 1).size(), 2u);
    edges b;
    b.add(100, 100, 110, 100);
    EXPECT_TRUE(grid.meeting(b.list, -1, -1, 1, 1).empty());
    const std::vector<segment*> none;
    EXPECT_TRUE(grid.meeting(none, -1, -1, 1, 1).empty());
}
