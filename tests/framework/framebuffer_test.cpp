// Frame copies under a real GL context: copies land back where they were, forced sizes,
// on-demand textures and the switched-off list.
// Depends on: lumo window, frame copies, textures, drawing; an X display (Xvfb).
#include "draw.h"
#include "gl_fixture.h"
#include "framebuffer.h"
#include "shader.h"
#include "texture.h"
#include "window.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using gl_fixture::paint_pattern;
using gl_fixture::pattern;

using picture = std::vector<unsigned char>; // RGB, bottom row first

// Reads the bottom-left w by h region as tightly packed RGB, bottom row first. A pack alignment of
// 1 keeps rows unpadded, so the data fits the w*h*3 buffer. With the default alignment of 4, a
// width of 5 would give 16-byte rows instead of 15.
picture read_back(int w, int h) {
    picture p(static_cast<size_t>(w) * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, p.data());
    return p;
}

// Clears the whole colour buffer to one colour, then puts the clear colour back to black so later
// clears in the same test still give black.
void fill(float r, float g, float b) {
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
}

// The framework's own textured program, as a pass would run.
void prepare_drawing() {
    // White keeps the copied texels unchanged. Tests that want proof that a copy was really drawn
    // set another colour after this call.
    lumo::basic_shader->use(0);
    glColor4f(1, 1, 1, 1);
}

// The window is opened in each test, after init, which runs once per suite. Nearest filtering is
// needed because the tests compare pixels exactly. With it, a copy stretched two to one repeats
// each texel instead of blending neighbours.
class framebuffer_test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(lumo::init());
        lumo::set_texture_filter(GL_NEAREST);
    }
    static void TearDownTestSuite() { lumo::quit(); }
    // Blending is off so a drawn copy replaces the window's pixels rather than mixing with them.
    void open(unsigned short w, unsigned short h) {
        ASSERT_TRUE(lumo::open_window(w, h, false)) << lumo::get_error_string();
        glDisable(GL_BLEND);
    }
    // Flag 0x02 is added back after every test because one test removes it, and later tests need
    // the frame copy list.
    void TearDown() override {
        lumo::close_window();
        lumo::init_add(0x02);
    }
};

TEST_F(framebuffer_test, redraw_of_a_square_window_puts_every_pixel_back) {
    open(512, 512);
    ASSERT_EQ(lumo::framebuffer_dimensions->first, 512);
    ASSERT_EQ(lumo::framebuffer_dimensions->second, 512);
    picture before = paint_pattern(512, 512);
    prepare_drawing();
    glColor4f(1, 0, 0, 1); // only the red channel comes back: proof that the copy was drawn
    lumo::redraw_framebuffer(true);
    picture after = read_back(512, 512);
    for (size_t i = 0; i < before.size(); i += 3) {
        ASSERT_EQ(after[i], before[i]) << "pixel " << i / 3;
        ASSERT_EQ(after[i + 1], 0);
        ASSERT_EQ(after[i + 2], 0);
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 512);
    EXPECT_EQ(viewport[3], 512);
    EXPECT_EQ(lumo::right_edge, 1.0);
    EXPECT_EQ(lumo::bottom_edge, 1.0);
}

// Each side is rounded up to a power of two, so 640 by 480 gives a 1024 by 512 copy. Drawing it
// must still put the 640 by 480 picture back unscaled and return the viewport to the window size.
TEST_F(framebuffer_test, larger_copy_of_a_wide_window_lands_where_it_was) {
    open(640, 480);
    ASSERT_EQ(lumo::framebuffer_dimensions->first, 1024);
    ASSERT_EQ(lumo::framebuffer_dimensions->second, 512);
    picture before = paint_pattern(640, 480);
    lumo::save_buffer(1);
    fill(0, 0, 1);
    prepare_drawing();
    lumo::draw_buffer(1, false);
    EXPECT_TRUE(read_back(640, 480) == before);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
}

// With a forced 256 by 256 copy, drawing without stretching fills only the lower-left quarter. The
// rest keeps the black from the fill.
TEST_F(framebuffer_test, forced_small_copy_is_drawn_one_to_one_then_stretched) {
    open(512, 512);
    lumo::force_framebuffer_dimensions(256, 256);
    picture full = paint_pattern(512, 512);
    lumo::save_buffer(0);
    fill(0, 0, 0);
    prepare_drawing();
    lumo::draw_buffer(0, false);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 512, 512}))
        << "the whole window again after the smaller copy";
    picture drawn = read_back(512, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            for (int c = 0; c < 3; ++c) {
                // Row y counts from the bottom, because read_back returns the bottom row first.
                size_t i = (static_cast<size_t>(y) * 512 + x) * 3 + c;
                unsigned char want = (x < 256 && y < 256) ? full[i] : 0;
                ASSERT_EQ(drawn[i], want) << x << "," << y;
            }

    lumo::force_framebuffer_dimensions(0, 0);
    ASSERT_EQ(lumo::framebuffer_dimensions->first, 512);
    ASSERT_EQ(lumo::framebuffer_dimensions->second, 512);
    // Stretched over 512 by 512, window pixel (x, y) shows copy texel (x/2, y/2). For example,
    // pixel (511, 300) shows pattern(255, 150).
    lumo::draw_buffer(0, true);
    picture stretched = read_back(512, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            for (int c = 0; c < 3; ++c) {
                size_t i = (static_cast<size_t>(y) * 512 + x) * 3 + c;
                ASSERT_EQ(stretched[i], pattern(x / 2, y / 2, c)) << x << "," << y;
            }
}

// A zero side is taken from the window's size rounded up to a power of two. Forcing (100, 0) on a
// 300 by 5 window gives 100 by 8, and (0, 3) gives 512 by 3.
TEST_F(framebuffer_test, forcing_zero_picks_the_power_of_two_of_each_side) {
    open(300, 5);
    lumo::force_framebuffer_dimensions(100, 0);
    EXPECT_EQ(lumo::framebuffer_dimensions->first, 100);
    EXPECT_EQ(lumo::framebuffer_dimensions->second, 8);
    lumo::force_framebuffer_dimensions(0, 3);
    EXPECT_EQ(lumo::framebuffer_dimensions->first, 512);
    EXPECT_EQ(lumo::framebuffer_dimensions->second, 3);

    // Sizes no window here can have: beyond 32768 the largest 16-bit power of two, as opening
    // a window gives, never a size that is no power of two.
    const lumo::dimensions opened = *lumo::resolution;
    *lumo::resolution = lumo::dimensions(40000, 32768);
    // The real size is put back before the check, so a failing expectation still leaves the
    // resolution as the window opened it.
    lumo::force_framebuffer_dimensions(0, 0);
    const lumo::dimensions forced = *lumo::framebuffer_dimensions;
    *lumo::resolution = opened;
    EXPECT_EQ(forced, lumo::dimensions(32768, 32768));
}

// Saving index 3 creates textures 0 to 3. Only index 3 receives an image; the textures below it
// have a level-0 width of 0.
TEST_F(framebuffer_test, saving_a_high_index_creates_the_textures_below_it) {
    open(512, 512);
    EXPECT_EQ(lumo::frame_copy(0), nullptr);
    paint_pattern(512, 512);
    lumo::save_buffer(3);
    for (unsigned char i = 0; i < 4; ++i) {
        const lumo::texture* tex = lumo::frame_copy(i);
        ASSERT_NE(tex, nullptr) << int(i);
        tex->use();
        GLint width = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, i == 3 ? 512 : 0) << "only the saved texture holds an image";
    }
    EXPECT_EQ(lumo::frame_copy(4), nullptr);
}

// The red fill must survive two draws of indices that were never saved. The first and last pixels
// are both checked.
TEST_F(framebuffer_test, drawing_an_unsaved_index_does_nothing_not_even_the_clear) {
    open(64, 64);
    lumo::save_buffer(0);
    fill(1, 0, 0);
    lumo::draw_buffer(1, true);
    lumo::draw_buffer(255, true);
    picture p = read_back(64, 64);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[p.size() - 3], 255);
}

// With flag 0x02 removed, saving, drawing and redrawing leave no copy and no change. The forced
// size still applies: 32 by 64, since 64 is already a power of two.
TEST_F(framebuffer_test, without_the_list_only_the_size_can_be_set) {
    lumo::init_remove(0x02);
    open(64, 64);
    fill(1, 0, 0);
    lumo::save_buffer(0);
    lumo::draw_buffer(0, true);
    lumo::redraw_framebuffer(true);
    EXPECT_EQ(lumo::frame_copy(0), nullptr);
    picture p = read_back(64, 64);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[p.size() - 3], 255);
    lumo::force_framebuffer_dimensions(32, 0);
    EXPECT_EQ(lumo::framebuffer_dimensions->first, 32);
    EXPECT_EQ(lumo::framebuffer_dimensions->second, 64);
}

// After reopening, the forced 16 by 16 is gone and 100 by 60 rounds up to 128 by 64.
TEST_F(framebuffer_test, a_reopened_window_starts_with_an_empty_list) {
    open(64, 64);
    lumo::save_buffer(2);
    ASSERT_NE(lumo::frame_copy(2), nullptr);
    lumo::force_framebuffer_dimensions(16, 16);
    lumo::close_window();
    open(100, 60);
    EXPECT_EQ(lumo::frame_copy(0), nullptr);
    EXPECT_EQ(lumo::framebuffer_dimensions->first, 128);
    EXPECT_EQ(lumo::framebuffer_dimensions->second, 64);
}

// After quit there are no dimensions to force, so the pointer stays null. init runs again so the
// suite's TearDown and quit still have a framework to close.
TEST_F(framebuffer_test, forcing_before_start_up_is_ignored) {
    lumo::quit();
    lumo::force_framebuffer_dimensions(16, 0);
    EXPECT_EQ(lumo::framebuffer_dimensions, nullptr);
    ASSERT_TRUE(lumo::init());
}

} // namespace
