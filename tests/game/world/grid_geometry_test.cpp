// Grid geometry: the faces and rectangles of a ring of walls, runs that touch the border, and the
// limit that keeps the first faces and rectangles in visit order. Depends on: game grid geometry,
// level elements.
#include "world/grid_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Rows must be non-empty, since the width comes from the first row. Cells are joined row after row
// into one string, so every row needs that same length for a cell at column x and row y to sit at
// index y * width + x.
struct grid {
    std::string cells;
    std::uint16_t width, height;
    explicit grid(const std::vector<std::string>& rows)
        : width(static_cast<std::uint16_t>(rows[0].size())),
          height(static_cast<std::uint16_t>(rows.size())) {
        for (const std::string& r : rows) cells += r;
    }
};

struct edge {
    float x1, y1, x2, y2, nx, ny;
};
// The fields run left, right, top, bottom. That is not rect's order, and the far sides are
// compared against left + width and top + height.
struct box {
    float left, right, top, bottom;
};

// The size is asserted first so that a short result fails once and returns, instead of indexing
// past the end. Exact float equality is used because every expected coordinate here is a whole
// multiple of 10.
void expect_edges(const std::vector<segment*>& got, const std::vector<edge>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const segment& g = *got[i];
        const edge& e = want[i];
        EXPECT_EQ(g.x1, e.x1) << i;
        EXPECT_EQ(g.y1, e.y1) << i;
        EXPECT_EQ(g.x2, e.x2) << i;
        EXPECT_EQ(g.y2, e.y2) << i;
        EXPECT_EQ(g.normal_x, e.nx) << i;
        EXPECT_EQ(g.normal_y, e.ny) << i;
    }
}

void expect_boxes(const std::vector<rect*>& got, const std::vector<box>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const rect& r = *got[i];
        EXPECT_EQ(r.left, want[i].left) << i;
        EXPECT_EQ(r.left + r.width, want[i].right) << i;
        EXPECT_EQ(r.top, want[i].top) << i;
        EXPECT_EQ(r.top + r.height, want[i].bottom) << i;
    }
}

} // namespace

// A 3 by 3 ring of walls with one open centre cell spanning 10 to 20 on each axis. The four
// expected faces border that hole, each with its normal pointing into it. For example, the top
// face lies along y = 10 from x = 10 to 20 with normal (0, 1).
TEST(grid_geometry, ring_of_walls) {
    const grid g({"000", "0.0", "000"});
    std::vector<segment> edge_storage;
    std::vector<segment*> edges;
    EXPECT_EQ(make_edge_segments(g.cells.c_str(), g.width, g.height, SIZE_MAX, edge_storage, edges),
              4u);
    expect_edges(edges, {{10, 10, 20, 10, 0, 1},
                         {10, 10, 10, 20, 1, 0},
                         {20, 10, 20, 20, -1, 0},
                         {10, 20, 20, 20, 0, -1}});
    std::vector<rect> rect_storage;
    std::vector<rect*> rects;
    EXPECT_EQ(make_wall_rects(g.cells.c_str(), g.width, g.height, SIZE_MAX, rect_storage, rects),
              4u);
    // The four boxes cover every wall cell but leave the hole. They reach 240 units past each side
    // of the 30-unit grid: left and top to -240, right and bottom to 270.
    expect_boxes(
        rects, {{-240, 270, -240, 10}, {-240, 10, 10, 270}, {20, 270, 10, 270}, {10, 20, 20, 270}});
}

// In a 4 by 4 grid, the full row at y 20..30 has one top face stretched to -240 and 280. Its
// bottom face is cut in two by the wall under it at x 20..30, which leaves the runs -240..20 and
// 30..280.
TEST(grid_geometry, border_runs_reach_beyond_the_grid) {
    const grid g({"....", "....", "0000", "..0."});
    std::vector<segment> storage;
    std::vector<segment*> edges;
    make_edge_segments(g.cells.c_str(), g.width, g.height, SIZE_MAX, storage, edges);
    // The floor's top face runs across the whole width; the lone wall below has side faces that
    // run down past the last row.
    expect_edges(edges, {{-240, 20, 280, 20, 0, -1},
                         {-240, 30, 20, 30, 0, 1},
                         {30, 30, 280, 30, 0, 1},
                         {20, 30, 20, 280, -1, 0},
                         {30, 30, 30, 280, 1, 0}});
}

// Under a limit the first faces and rectangles in visit order are kept, and the count goes one
// past the limit at most: enough to tell that some were left out.
TEST(grid_geometry, a_limit_keeps_the_first_in_visit_order) {
    const grid g({"0.0.0", ".0.0.", "0.0.0", "00..0"});
    const char* cells = g.cells.c_str();
    std::vector<segment> all_edge_storage;
    std::vector<segment*> all_edges;
    // With no limit, the returned count must equal the size of the pointer list, which the two
    // asserts below check.
    const std::size_t edge_count =
        make_edge_segments(cells, g.width, g.height, SIZE_MAX, all_edge_storage, all_edges);
    std::vector<rect> all_rect_storage;
    std::vector<rect*> all_rects;
    const std::size_t rect_count =
        make_wall_rects(cells, g.width, g.height, SIZE_MAX, all_rect_storage, all_rects);
    ASSERT_EQ(edge_count, all_edges.size());
    ASSERT_EQ(rect_count, all_rects.size());
    // More than three rectangles are needed so that the limits 0, 1 and 3 all fall below the full
    // count.
    ASSERT_GT(rect_count, 3u);

    // The limits cover zero, small values, and one below and at each full count. When edge_count
    // is larger, the last two limits leave the rectangle list whole.
    for (std::size_t limit : {std::size_t(0), std::size_t(1), std::size_t(3), rect_count - 1,
                              rect_count, edge_count - 1, edge_count}) {
        SCOPED_TRACE(limit);
        // The storage starts with seven placeholder segments. This checks that the call replaces
        // the storage rather than appending to it, because its size must end up equal to the kept
        // count.
        std::vector<segment> edge_storage(7, segment(0, 0, 1, 1)); // replaced, not added to
        std::vector<segment*> edges;
        // With ten faces and limit 3, the call returns min(10, 4) = 4 and keeps 3. The extra one
        // tells the caller that some were dropped.
        EXPECT_EQ(make_edge_segments(cells, g.width, g.height, limit, edge_storage, edges),
                  std::min(edge_count, limit + 1));
        ASSERT_EQ(edges.size(), std::min(edge_count, limit));
        EXPECT_EQ(edge_storage.size(), edges.size());
        for (std::size_t i = 0; i < edges.size(); ++i) {
            // Pointer i must address storage element i, so the kept order matches the storage
            // order.
            EXPECT_EQ(edges[i], &edge_storage[i]);
            const segment &a = *edges[i], &b = *all_edges[i];
            EXPECT_TRUE(a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 &&
                        a.normal_x == b.normal_x && a.normal_y == b.normal_y)
                << i;
        }

        std::vector<rect> rect_storage;
        std::vector<rect*> rects;
        EXPECT_EQ(make_wall_rects(cells, g.width, g.height, limit, rect_storage, rects),
                  std::min(rect_count, limit + 1));
        ASSERT_EQ(rects.size(), std::min(rect_count, limit));
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const rect &a = *rects[i], &b = *all_rects[i];
            EXPECT_TRUE(a.top == b.top && a.height == b.height && a.left == b.left &&
                        a.width == b.width)
                << i;
        }
    }
}
