// Drawing and projections in a real window: vertex orders, texture corners, rotated extents,
// projection edges and the default projection's margins. Depends on: lumo, gl_fixture.h.
#include "draw.h"
#include "gl_fixture.h"
#include "image.h"
#include "texture.h"
#include "window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace gl_fixture;

namespace {

class draw : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(lumo::open_window(256, 256, false)); }
    static void TearDownTestSuite() { lumo::quit(); }
    void SetUp() override {
        glUseProgram(0);
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glColor4f(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glLoadIdentity();
    }
};

// Four texels, each its own colour: bitmap row 0 red, green; row 1 blue, white.
lumo::texture* corner_texture() {
    const unsigned char px[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    lumo::bitmap bm(px, 2, 2, true);
    return new lumo::texture(bm, false, false, false);
}

void expect_vertex(const vertex& v, float x, float y, float s, float t) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.s, s);
    EXPECT_FLOAT_EQ(v.t, t);
}

} // namespace

TEST(edges, start_as_the_unit_square) {
    EXPECT_EQ(lumo::top_edge, 1);
    EXPECT_EQ(lumo::bottom_edge, -1);
    EXPECT_EQ(lumo::left_edge, -1);
    EXPECT_EQ(lumo::right_edge, 1);
}

TEST_F(draw, quads_send_their_vertices_in_strip_order) {
    // y up in window pixels, so captured positions read as world positions.
    lumo::set_projection(0, 256, 256, 0);
    std::unique_ptr<lumo::texture> tex(corner_texture());
    auto image = strip_order(capture([&] { lumo::draw_image(*tex, 10, 20, 30, 40); }));
    ASSERT_EQ(image.size(), 4u);
    expect_vertex(image[0], 40, 20, 1, 1);
    expect_vertex(image[1], 10, 20, 0, 1);
    expect_vertex(image[2], 40, 60, 1, 0);
    expect_vertex(image[3], 10, 60, 0, 0);

    auto part = strip_order(
        capture([&] { lumo::draw_part_box(10, 20, 30, 40, 0.25f, 0.75f, 0.125f, 0.5f); }));
    ASSERT_EQ(part.size(), 4u);
    expect_vertex(part[0], 40, 20, 0.75f, 0.5f);
    expect_vertex(part[1], 10, 20, 0.25f, 0.5f);
    expect_vertex(part[2], 40, 60, 0.75f, 0.125f);
    expect_vertex(part[3], 10, 60, 0.25f, 0.125f);
}

TEST_F(draw, image_puts_texture_top_row_at_edge_y) {
    lumo::set_projection(256, 256); // y down: edge y is the quad's top on screen
    std::unique_ptr<lumo::texture> tex(corner_texture());
    glEnable(GL_TEXTURE_2D);
    lumo::draw_image(*tex, 64, 64, 128, 128);
    frame f = read_frame();
    // t = 1 (bitmap row 1: blue, white) at the top, s = 0 on the left.
    EXPECT_EQ(f.at_top(70, 70), (rgba{0, 0, 255, 255}));
    EXPECT_EQ(f.at_top(185, 70), (rgba{255, 255, 255, 255}));
    EXPECT_EQ(f.at_top(70, 185), (rgba{255, 0, 0, 255}));
    EXPECT_EQ(f.at_top(185, 185), (rgba{0, 255, 0, 255}));
    EXPECT_EQ(f.at_top(63, 63), (rgba{0, 0, 0, 255}));
    EXPECT_EQ(f.at_top(192, 192), (rgba{0, 0, 0, 255}));

    // The full range of a part image is the same picture; so is the box over a bound texture.
    glClear(GL_COLOR_BUFFER_BIT);
    lumo::draw_part_image(*tex, 64, 64, 128, 128, 0, 1, 0, 1);
    EXPECT_EQ(read_frame().bytes, f.bytes);
    glClear(GL_COLOR_BUFFER_BIT);
    tex->use();
    lumo::draw_box(64, 64, 128, 128);
    EXPECT_EQ(read_frame().bytes, f.bytes);
}

TEST_F(draw, rotated_box_swaps_extents_and_turns) {
    // 32 pixels a unit, y up, origin at the window centre.
    lumo::set_projection(-4, 4, 4, -4);
    struct {
        float angle;
        int half_x, half_y; // in pixels
    } cases[] = {{0, 64, 32}, {(float)(M_PI / 2), 32, 64}, {(float)M_PI, 64, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        glClear(GL_COLOR_BUFFER_BIT);
        lumo::draw_rotated_box(0, 0, 2, 4, c.angle);
        bounds b = lit_bounds(read_frame());
        EXPECT_EQ(b.x0, 128 - c.half_x);
        EXPECT_EQ(b.x1, 127 + c.half_x);
        EXPECT_EQ(b.y0, 128 - c.half_y);
        EXPECT_EQ(b.y1, 127 + c.half_y);
    }
    lumo::set_projection(0, 256, 256, 0);
    auto v = strip_order(capture([] { lumo::draw_rotated_box(100, 100, 20, 40, M_PI / 2); }));
    ASSERT_EQ(v.size(), 4u);
    // Vertex 1 is the local corner (h/2, -w/2) turned a quarter: (x + 10, y + 20).
    EXPECT_NEAR(v[0].x, 110, 1e-3);
    EXPECT_NEAR(v[0].y, 120, 1e-3);
    EXPECT_EQ(v[0].s, 1);
    EXPECT_EQ(v[0].t, 1);
    EXPECT_NEAR(v[3].x, 90, 1e-3);
    EXPECT_NEAR(v[3].y, 80, 1e-3);
    EXPECT_EQ(v[3].s, 0);
    EXPECT_EQ(v[3].t, 0);
}

TEST_F(draw, projection_sets_edges_and_matrix) {
    lumo::set_projection(512, 512);
    EXPECT_EQ(lumo::top_edge, 0);
    EXPECT_EQ(lumo::bottom_edge, 512);
    EXPECT_EQ(lumo::left_edge, 0);
    EXPECT_EQ(lumo::right_edge, 512);

    lumo::set_projection(-2, 3, 6, -1);
    EXPECT_EQ(lumo::left_edge, -2);
    EXPECT_EQ(lumo::top_edge, 3);
    EXPECT_EQ(lumo::right_edge, 6);
    EXPECT_EQ(lumo::bottom_edge, -1);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // The window's corners show the edges: a box at the top-left world corner is lit there.
    glClear(GL_COLOR_BUFFER_BIT);
    lumo::draw_box(-2, 3, 1, -1);
    bounds b = lit_bounds(read_frame());
    EXPECT_EQ(b.x0, 0);
    EXPECT_EQ(b.x1, 31);
    EXPECT_EQ(b.y0, 192);
    EXPECT_EQ(b.y1, 255);
}

TEST(default_projection, margins_keep_the_rectangle_whole) {
    struct {
        unsigned short w, h;
        bool rect_given;
        double l, t, r, b;
    } cases[] = {
        {512, 512, false, 0, -1.0 / 6, 4.0 / 3, 7.0 / 6},
        {800, 600, true, 0, 0, 4, 3},
        {1000, 600, true, -0.5, 0, 4.5, 3},
        {1000, 600, false, -0.5, 0, 4.5, 3}, // a size of 0 reuses the stored rectangle
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        ASSERT_TRUE(lumo::open_window(c.w, c.h, false));
        if (c.rect_given)
            lumo::set_default_projection(0, 0, 4, 3);
        else
            lumo::set_default_projection(0, 0);
        EXPECT_NEAR(lumo::left_edge, c.l, 1e-12);
        EXPECT_NEAR(lumo::top_edge, c.t, 1e-12);
        EXPECT_NEAR(lumo::right_edge, c.r, 1e-12);
        EXPECT_NEAR(lumo::bottom_edge, c.b, 1e-12);
    }
    // Without a window size the rectangle is applied as it is.
    lumo::quit();
    ASSERT_EQ(lumo::resolution, nullptr);
    lumo::set_default_projection(0, 0, 4, 3);
    EXPECT_EQ(lumo::left_edge, 0);
    EXPECT_EQ(lumo::right_edge, 4);
    EXPECT_EQ(lumo::top_edge, 0);
    EXPECT_EQ(lumo::bottom_edge, 3);
}
