// Text from a fixture atlas whose cells each carry a colour naming their code, read back.
// Depends on: lumo, the imf writer of lumo_tools, gl_fixture.h.
#include "draw.h"
#include "gl_fixture.h"
#include "imf_writer.h"
#include "bnd_writer.h"
#include "shader.h"
#include "test_paths.h"
#include "text.h"
#include "texture.h"
#include "window.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace gl_fixture;

namespace {

const float W = 0.3848684211f; // glyph width per unit of size

// Cell of code c (column c % 52, glyph row c / 52, glyph row 0 at the top of the picture,
// which is the last bitmap rows) is filled with (40 + c, 200 - c, 255); the rest is grey.
void write_font(const std::string& path) {
    const int w = 2048, h = 512;
    std::vector<unsigned char> px((size_t)w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[((size_t)y * w + x) * 4];
            int glyph_row = (511 - y) / 76, column = x / 39;
            int code = glyph_row * 52 + column;
            bool in_cell = column < 52 && glyph_row < 3 && code < 128;
            p[0] = in_cell ? (unsigned char)(40 + code) : 90;
            p[1] = in_cell ? (unsigned char)(200 - code) : 90;
            p[2] = in_cell ? 255 : 90;
            p[3] = 255;
        }
    lumo_tools::write_file(path, lumo_tools::encode_imf(w, h, px.data()));
}

// Reads the codes of the glyphs drawn along a row, one sample a glyph, until the background.
std::string read_glyphs(const frame& f, float x0, float y_mid, float w, int max = 40) {
    std::string text;
    for (int i = 0; i < max; ++i) {
        int x = (int)(x0 + (i + 0.5f) * w);
        if (x >= f.width) break;
        rgba p = f.at_top(x, (int)y_mid);
        if (!p[0] && !p[1] && !p[2]) break;
        if (p[2] != 255 || p[0] + p[1] != 240) return text + "?";
        text += (char)(p[0] - 40);
    }
    return text;
}

class text : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string dir = test_paths::scratch_dir("text_font");
        write_font(dir + "/font.imf");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // One texel a sample, so each glyph centre shows its cell's colour exactly.
        lumo::set_texture_filter(GL_NEAREST);
        lumo::set_texture_mipmap(2);
        ASSERT_TRUE(lumo::open_window(512, 256, false));
    }
    static void TearDownTestSuite() {
        lumo::quit();
        lumo::set_texture_filter(GL_LINEAR);
        lumo::set_texture_mipmap(1);
    }
    void SetUp() override {
        glColor4f(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        lumo::set_projection(512, 256);
        lumo::basic_shader->use(0);
    }
    void TearDown() override { glUseProgram(0); }
};

} // namespace

TEST_F(text, glyph_quad_vertices_and_cell_coordinates) {
    glUseProgram(0);
    lumo::set_projection(0, 256, 512, 0); // y up: captured positions are world positions
    auto v = strip_order(capture([] { lumo::draw_char('A', 100, 50, 76, 0); }));
    ASSERT_EQ(v.size(), 4u);
    float xr = 100 + 76 * W;
    EXPECT_FLOAT_EQ(v[0].x, 100);
    EXPECT_FLOAT_EQ(v[0].y, 126);
    EXPECT_FLOAT_EQ(v[0].s, 0.24755859375f);
    EXPECT_FLOAT_EQ(v[0].t, 0.703125f);
    EXPECT_FLOAT_EQ(v[1].x, xr);
    EXPECT_FLOAT_EQ(v[1].y, 126);
    EXPECT_FLOAT_EQ(v[1].s, 0.2666015625f);
    EXPECT_FLOAT_EQ(v[1].t, 0.703125f);
    EXPECT_FLOAT_EQ(v[2].x, 100);
    EXPECT_FLOAT_EQ(v[2].y, 50);
    EXPECT_FLOAT_EQ(v[2].s, 0.24755859375f);
    EXPECT_FLOAT_EQ(v[2].t, 0.8515625f);
    EXPECT_FLOAT_EQ(v[3].x, xr);
    EXPECT_FLOAT_EQ(v[3].s, 0.2666015625f);
    EXPECT_FLOAT_EQ(v[3].t, 0.8515625f);
}

TEST_F(text, every_code_shows_its_own_cell) {
    // Codes 1..127 in rows of 25; 0 ends a text, so it is drawn alone.
    const float size = 40, w = size * W;
    for (int first = 1; first < 128; first += 25) {
        SCOPED_TRACE(first);
        glClear(GL_COLOR_BUFFER_BIT);
        std::string s;
        for (int c = first; c < first + 25 && c < 128; ++c) s += (char)c;
        lumo::draw_text(s.c_str(), 10, 100, size, 0);
        EXPECT_EQ(read_glyphs(read_frame(), 10, 120, w), s);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    lumo::draw_char(0, 10, 100, size, 0);
    EXPECT_EQ(read_glyphs(read_frame(), 10, 120, w, 1), std::string(1, '\0'));
}

TEST_F(text, alignment_spans) {
    glUseProgram(0);
    lumo::set_projection(-256, 128, 256, -128); // y up, origin at the centre
    struct {
        unsigned char align;
        float from, to; // in glyph widths
    } cases[] = {{0, 0, 2}, {1, -1, 1}, {2, -2, 0}, {200, -2, 0}};
    const float size = 50, w = size * W;
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.align);
        auto v = capture([&] { lumo::draw_text("AB", 0, 0, size, c.align); });
        ASSERT_EQ(v.size(), 12u);
        float lo = v[0].x, hi = v[0].x;
        for (const vertex& p : v) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
        EXPECT_NEAR(lo - 256, c.from * w, 1e-3);
        EXPECT_NEAR(hi - 256, c.to * w, 1e-3);
        // Measured without drawing, the same span.
        const lumo::text_span span = lumo::measure_text("AB", 0, size, c.align);
        EXPECT_FLOAT_EQ(span.left, c.from * w);
        EXPECT_FLOAT_EQ(span.right, c.to * w);
    }
    for (const char* nothing : {"", static_cast<const char*>(nullptr)}) {
        const lumo::text_span span = lumo::measure_text(nothing, 7, size, 1);
        EXPECT_EQ(span.left, 7);
        EXPECT_EQ(span.right, 7);
    }
    auto one = capture([&] { lumo::draw_char('A', 0, 0, size, 1); });
    ASSERT_EQ(one.size(), 6u);
    float lo = one[0].x, hi = one[0].x;
    for (const vertex& p : one) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
    EXPECT_NEAR(lo - 256, -w / 2, 1e-3);
    EXPECT_NEAR(hi - 256, w / 2, 1e-3);
}

TEST_F(text, vertical_text_runs_towards_smaller_y) {
    glUseProgram(0);
    lumo::set_projection(0, 256, 512, 0); // y up in the window: world y = window y
    const float size = 20, w = size * W;
    struct {
        unsigned char align;
        float top, bottom; // y span in glyph widths around y = 100
    } cases[] = {{0, 0, -2}, {1, 1, -1}, {2, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.align);
        auto raw = capture([&] { lumo::draw_vertical_text("AB", 30, 100, size, c.align); });
        ASSERT_EQ(raw.size(), 12u);
        auto a = strip_order({raw.begin(), raw.begin() + 6});
        auto b = strip_order({raw.begin() + 6, raw.end()});
        ASSERT_EQ(a.size(), 4u);
        ASSERT_EQ(b.size(), 4u);
        // Glyph 0 first: from (x + size, m) with (s0, t0) to (x, m - W) with (s1, t1).
        EXPECT_NEAR(a[0].x, 30 + size, 1e-3);
        EXPECT_NEAR(a[0].y, 100 + c.top * w, 1e-3);
        EXPECT_FLOAT_EQ(a[0].s, 0.24755859375f);
        EXPECT_FLOAT_EQ(a[0].t, 0.703125f);
        EXPECT_NEAR(a[3].x, 30, 1e-3);
        EXPECT_NEAR(a[3].y, 100 + (c.top - 1) * w, 1e-3);
        EXPECT_FLOAT_EQ(a[3].s, 0.2666015625f);
        EXPECT_FLOAT_EQ(a[3].t, 0.8515625f);
        EXPECT_NEAR(b[3].y, 100 + c.bottom * w, 1e-3);
        EXPECT_FLOAT_EQ(b[3].s, (14 * 39 + 39) / 2048.0f); // 'B' is column 14
    }
}

TEST_F(text, numbers_are_formatted_and_drawn) {
    const float size = 30, w = size * W;
    struct {
        void (*draw)(float x, float y);
        const char* shown;
    } cases[] = {
        {[](float x, float y) { lumo::draw_float(3.14159f, 2, x, y, 30, 0); }, "3.14"},
        {[](float x, float y) { lumo::draw_float(3.14159f, 0, x, y, 30, 0); }, "3"},
        {[](float x, float y) { lumo::draw_float(-0.5f, 9, x, y, 30, 0); }, "-0.500000000"},
        {[](float x, float y) { lumo::draw_int(INT_MIN, x, y, 30, 0); }, "-2147483648"},
        {[](float x, float y) { lumo::draw_int(0, x, y, 30, 0); }, "0"},
        // Texts that would not fit their buffers draw nothing.
        {[](float x, float y) { lumo::draw_float(1.0f, 10, x, y, 30, 0); }, ""},
        {[](float x, float y) { lumo::draw_float(1e30f, 2, x, y, 30, 0); }, ""},
        // 19 characters fit; 20 are refused whole rather than cut to another number.
        {[](float x, float y) { lumo::draw_float(1e8f, 9, x, y, 30, 0); }, "100000000.000000000"},
        {[](float x, float y) { lumo::draw_float(1e9f, 9, x, y, 30, 0); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        glClear(GL_COLOR_BUFFER_BIT);
        c.draw(10, 100);
        EXPECT_EQ(read_glyphs(read_frame(), 10, 100 + size / 2, w), c.shown);
    }
}

TEST_F(text, high_codes_draw_nothing_and_keep_their_place) {
    const float size = 40, w = size * W;
    lumo::draw_text("A\x80"
                    "B\xC8"
                    "C\xFF",
                    10, 100, size, 0);
    frame f = read_frame();
    EXPECT_EQ(read_glyphs(f, 10, 120, w), "A");
    EXPECT_EQ(read_glyphs(f, 10 + 2 * w, 120, w), "B");
    EXPECT_EQ(read_glyphs(f, 10 + 4 * w, 120, w), "C");
    for (int i : {1, 3, 5}) // 128, the first code past the atlas, 200 and 255
        EXPECT_EQ(f.at_top((int)(10 + (i + 0.5f) * w), 120), (rgba{0, 0, 0, 255})) << i;
}

TEST_F(text, empty_text_binds_the_font_and_draws_nothing) {
    glBindTexture(GL_TEXTURE_2D, 0);
    lumo::draw_text("", 10, 100, 40, 0);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_NE(bound, 0);
    // No text at all draws nothing either.
    lumo::draw_text(nullptr, 10, 100, 40, 0);
    lumo::draw_vertical_text(nullptr, 10, 100, 40, 0);
    EXPECT_TRUE(read_frame().all_black());
}

TEST(text_without_font, nothing_is_drawn_with_flag_0x08_removed) {
    lumo::init_remove(0x08);
    ASSERT_TRUE(lumo::open_window(256, 256, false));
    lumo::load_font(); // the flag is asked by the call itself too
    lumo::set_projection(256, 256);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    glUseProgram(0);
    lumo::draw_text("AB", 10, 10, 40, 0);
    lumo::draw_char('A', 10, 60, 40, 0);
    lumo::draw_vertical_text("AB", 10, 200, 40, 0);
    lumo::draw_float(3.5f, 1, 100, 10, 40, 0);
    lumo::draw_int(-12, 100, 60, 40, 0);
    EXPECT_TRUE(read_frame().all_black());
    lumo::quit();
    lumo::init_add(0x08);
    // After the window is gone too, text calls do nothing (and touch no GL object).
    lumo::draw_text("AB", 10, 10, 40, 0);
    lumo::draw_int(5, 10, 10, 40, 0);
}

TEST(text_without_font, a_damaged_font_throws_and_close_window_frees_what_was_made) {
    std::string dir = test_paths::scratch_dir("text_bad_font");
    // 1 x 1, one palette entry, then a run of 1 with index 5.
    lumo_tools::write_file(dir + "/font.imf",
                           {'i', 'm', 'f', '1', 0, 1, 0, 1, 0, 1, 9, 9, 9, 5, 1});
    char* old_dir = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_THROW(lumo::open_window(64, 64, false), std::out_of_range);
    EXPECT_NE(lumo::color_shader, nullptr); // made before the font
    lumo::close_window();
    EXPECT_EQ(lumo::color_shader, nullptr);
    EXPECT_EQ(lumo::basic_shader, nullptr);
    lumo::quit();
    EXPECT_EQ(chdir(old_dir), 0);
    free(old_dir);
}
