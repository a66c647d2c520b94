// Every image the game loads is in the built image archive, decodes through the framework at
// the size it is drawn at, and stands upright; the font atlas draws text the right way up.
// Depends on: the built content/images.bnd, lumo (archive, image, window, text), FreeType
// through lumo_tools for the reference glyphs.
#include "../framework/gl_fixture.h"
#include "archive.h"
#include "canvas.h"
#include "content_support.h"
#include "draw.h"
#include "image.h"
#include "image_recipes.h"
#include "shader.h"
#include "text.h"
#include "texture.h"
#include "window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct sized {
    std::string name;
    int width, height;
};

std::vector<sized> player_frames() {
    std::vector<sized> v;
    for (auto set : {std::pair<const char*, int>{"run", 12},
                     {"jump", 19},
                     {"stand", 4},
                     {"fall", 33},
                     {"land", 8}})
        for (int i = 0; i < set.second; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%02i.imf", set.first, i);
            v.push_back({name, 11, 11});
        }
    return v;
}

std::unique_ptr<lumo::bitmap> load(const std::string& name) {
    return std::unique_ptr<lumo::bitmap>(lumo::load_texture(name.c_str()));
}

int alpha(const lumo::bitmap& b, int x, int row) {
    return b.data[(row * b.width + x) * 4 + 3];
}

int opaque_rows(const lumo::bitmap& b) {
    int rows = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (alpha(b, x, y)) {
                ++rows;
                break;
            }
    return rows;
}

class content_images : public ::testing::Test {
  protected:
    void SetUp() override { lumo::set_image_bnd(content_support::content("images.bnd").c_str()); }
    void TearDown() override { lumo::set_image_bnd(nullptr); }
};

} // namespace

TEST_F(content_images, every_image_decodes_at_the_size_it_is_drawn_at) {
    // The ability icons: 1.6 units wide, 9 units away, under a 65 degree view of 256 pixels.
    const int icon = int(std::lround(256 * 1.6 / (2 * 9 * std::tan(32.5 * M_PI / 180))));
    std::vector<sized> all = {
        {"font.imf", 2048, 512},   {"1.imf", icon, icon},       {"2.imf", icon, icon},
        {"light.imf", 3, 3},       {"ashfall.imf", 256, 64},    {"spark.imf", 64, 32},
        {"glow.imf", 64, 32},      {"pink.imf", 160, 40},       {"change.imf", 50, 50},
        {"button_up.imf", 20, 20}, {"button_down.imf", 20, 20}, {"button_enter.imf", 40, 20},
    };
    for (const sized& f : player_frames()) all.push_back(f);
    for (const sized& s : all) {
        SCOPED_TRACE(s.name);
        auto b = load(s.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->width, s.width);
        EXPECT_EQ(b->height, s.height);
        int visible = 0;
        for (unsigned i = 3; i < b->size; i += 4) visible += b->data[i] != 0;
        EXPECT_GT(visible, 0);
    }
}

TEST_F(content_images, player_frames_are_crisp_upright_silhouettes_that_move) {
    std::vector<sized> frames = player_frames();
    std::string set;
    std::vector<unsigned char> first;
    bool moves = true;
    for (const sized& f : frames) {
        SCOPED_TRACE(f.name);
        auto b = load(f.name);
        ASSERT_NE(b, nullptr);
        for (unsigned i = 3; i < b->size; i += 4) EXPECT_TRUE(b->data[i] == 0 || b->data[i] == 255);
        std::string prefix = f.name.substr(0, f.name.size() - 6);
        std::vector<unsigned char> bytes(b->data, b->data + b->size);
        if (prefix != set) {
            EXPECT_TRUE(set.empty() || moves) << set << " never changes";
            set = prefix, first = bytes, moves = false;
        } else if (bytes != first) {
            moves = true;
        }
    }
    EXPECT_TRUE(moves) << set << " never changes";
    // Standing, the feet are on the picture's bottom row, which is bitmap row 0.
    auto stand = load("stand00.imf");
    int feet = 0, top = 0;
    for (int x = 0; x < 11; ++x) feet += alpha(*stand, x, 0) != 0, top += alpha(*stand, x, 10) != 0;
    EXPECT_GT(feet, 0);
    EXPECT_LE(top, 3); // only the head reaches the top row
    // The landing squash is lowest in its middle frame.
    EXPECT_LT(opaque_rows(*load("land04.imf")), opaque_rows(*stand) - 2);
}

TEST_F(content_images, font_draws_letters_upright_like_freetype) {
    ASSERT_TRUE(lumo::open_window(256, 256, false));
    canvas_art::font reference(std::string("/usr/share/fonts/truetype/dejavu/") +
                               image_recipes::atlas_face);
    reference.set_size(120, 120);
    reference.set_embolden(120 * image_recipes::atlas_embolden,
                           120 * image_recipes::atlas_embolden);
    // Codes 51 and 104 sit at the end of the first glyph row and the start of the third.
    for (const char* letter : {"A", "F", "L", "3", "h"}) {
        SCOPED_TRACE(letter);
        glViewport(0, 0, 256, 256);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        lumo::set_projection(256, 256);
        glColor4f(1, 1, 1, 1);
        lumo::basic_shader->use(0);
        lumo::draw_text(letter, 128, 28, 200, 1);
        gl_fixture::frame f = gl_fixture::read_frame();
        canvas_art::canvas ref = reference.text(letter);

        // Ink box, centre of mass (as fractions of the box, from its top-left) and fill.
        struct mass {
            double cx = 0, cy = 0, fill = 0;
        };
        auto measure = [](int w, int h, auto value) {
            int x0 = w, y0 = h, x1 = -1, y1 = -1;
            double sum = 0, sx = 0, sy = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    double v = value(x, y);
                    if (v < 0.5) continue;
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                    sum += 1, sx += x, sy += y;
                }
            mass m;
            if (x1 < 0) return m;
            m.cx = (sx / sum - x0 + 0.5) / (x1 - x0 + 1);
            m.cy = (sy / sum - y0 + 0.5) / (y1 - y0 + 1);
            m.fill = sum / double((x1 - x0 + 1) * (y1 - y0 + 1));
            return m;
        };
        mass drawn =
            measure(f.width, f.height, [&](int x, int y) { return f.at_top(x, y)[0] / 255.0; });
        mass want = measure(ref.width, ref.height, [&](int x, int y) { return ref.at(x, y).a; });
        EXPECT_GT(drawn.fill, 0.05);
        EXPECT_NEAR(drawn.cx, want.cx, 0.04);
        EXPECT_NEAR(drawn.cy, want.cy, 0.04);
        EXPECT_NEAR(drawn.fill, want.fill, 0.06);
    }
    lumo::quit();
}

TEST_F(content_images, thin_strokes_keep_their_ink_at_the_smallest_text_size) {
    // Map texts are drawn 9 pixels high in the 256-pixel picture, through a nearest-sampled
    // atlas without mipmaps: a stroke thinner than the step between samples can fall between
    // them, and "2" turns into "7", "i" into ":". Every inked texel of these glyphs must still
    // show in the drawn text, at most one pixel away, wherever the text lands between pixels.
    auto atlas = load("font.imf");
    ASSERT_NE(atlas, nullptr);
    lumo::set_texture_filter(GL_NEAREST);
    lumo::set_texture_mipmap(2);
    ASSERT_TRUE(lumo::open_window(256, 256, false));
    const std::string text = "Version 1.0 press 2 or X: il|";
    const float size = 9, glyph_width = size * 0.3848684211f;
    using image_recipes::cell_height;
    using image_recipes::cell_width;
    auto inked = [&](char c, int x, int y) { // cell texel, y from the cell's top
        int col = c % image_recipes::cells_per_row, row = c / image_recipes::cells_per_row;
        return alpha(*atlas, col * cell_width + x, atlas->height - 1 - (row * cell_height + y)) >=
               128;
    };
    for (int shift = 0; shift < 16; ++shift) {
        const float left = 4 + (shift % 4) * 0.25f, top = 100 + (shift / 4) * 0.25f;
        SCOPED_TRACE(::testing::Message() << "at " << left << ", " << top);
        glViewport(0, 0, 256, 256);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        lumo::set_projection(256, 256);
        glColor4f(1, 1, 1, 1);
        lumo::basic_shader->use(0);
        lumo::draw_text(text.c_str(), left, top, size, 0);
        gl_fixture::frame f = gl_fixture::read_frame();
        auto shows = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (f.at_top(x + dx, y + dy)[0] > 128) return true;
            return false;
        };
        for (std::size_t i = 0; i < text.size(); ++i) {
            int lost = 0;
            for (int y = 0; y < cell_height; ++y)
                for (int x = 0; x < cell_width; ++x) {
                    if (!inked(text[i], x, y)) continue;
                    float sx = left + (i + (x + 0.5f) / cell_width) * glyph_width;
                    float sy = top + (y + 0.5f) / cell_height * size;
                    lost += !shows(int(std::floor(sx)), int(std::floor(sy)));
                }
            EXPECT_EQ(lost, 0) << "'" << text[i] << "'";
        }
    }
    lumo::quit();
    lumo::set_texture_filter(GL_LINEAR);
    lumo::set_texture_mipmap(1);
}
