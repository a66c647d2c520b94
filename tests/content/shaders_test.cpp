// Every program the game builds from the shader archive compiles and links on this OpenGL with
// empty logs and has exactly the uniforms the game registers; and each one draws what the
// game relies on (light fall-off, the shadow disc, the noise veil, the fades and the burns).
// Depends on: the built content/shaders.bnd, lumo (window, archive, shader, texture, draw).
#include "../framework/gl_fixture.h"
#include "archive.h"
#include "content_support.h"
#include "draw.h"
#include "image.h"
#include "shader.h"
#include "texture.h"
#include "window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <map>
#include <string>
#include <vector>

using namespace gl_fixture;

namespace {

struct program_def {
    const char* vertex;
    const char* fragment;
    bool random;
    std::vector<std::pair<unsigned char, const char*>> uniforms;
};

// Every program of the game, with its uniforms in the order the game registers them.
const std::vector<program_def> programs = {
    {"no_color.vrt", "post.frag", true, {{0, "time"}}},
    {"no_color.vrt", "noise_fade.frag", true, {{0, "time"}}},
    {"no_color.vrt", "pinkie.frag", false, {{0, "amount"}}},
    {"block.vrt", "block.frag", false, {{0, "pit_pos"}}},
    {"light.vrt", "light.frag", false, {{1, "light_position"}, {0, "light_size"}}},
    {"no_color.vrt", "shadow.frag", false, {}},
    {"no_color.vrt", "pause.frag", false, {}},
    {"text.vrt", "text.frag", true, {}},
    {"no_color.vrt", "spec_regen.frag", true, {{0, "time"}}},
    {"no_color.vrt", "spec_regen2.frag", true, {{0, "time"}}},
    {"splash.vrt", "splash.frag", false, {{0, "time"}}},
    {"no_color.vrt", "title.frag", true, {{0, "time"}}},
    {"no_color.vrt", "title2.frag", true, {{0, "time"}}},
};

std::unique_ptr<lumo::shader> build(const char* vertex, const char* fragment, bool random,
                                    const std::vector<std::pair<unsigned char, const char*>>& u) {
    auto s = std::make_unique<lumo::shader>(vertex, fragment, random);
    for (auto& p : u) s->add_uniform(p.first, p.second);
    return s;
}

std::string info_log(GLuint object, bool program) {
    GLint len = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &len);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &len);
    if (len <= 1) return "";
    std::string text(size_t(len), '\0');
    if (program)
        glGetProgramInfoLog(object, len, nullptr, &text[0]);
    else
        glGetShaderInfoLog(object, len, nullptr, &text[0]);
    return text;
}

class content_shaders : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        lumo::set_stencil_bits(8); // the game's light passes need one
        ASSERT_TRUE(lumo::open_window(256, 256, false));
        lumo::set_stencil_bits(0);
        lumo::set_shader_bnd(content_support::content("shaders.bnd").c_str());
        lumo::set_texture_filter(GL_NEAREST);
    }
    static void TearDownTestSuite() { lumo::quit(); }
    void SetUp() override {
        glViewport(0, 0, 256, 256);
        lumo::set_projection(256, 256);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
    }
};

// A texture of one colour, 4 x 4 pixels.
std::unique_ptr<lumo::texture> flat_texture(unsigned char r, unsigned char g, unsigned char b,
                                            unsigned char a) {
    lumo::bitmap bm(4, 4, true);
    for (unsigned i = 0; i < bm.size; i += 4) {
        bm.data[i] = r, bm.data[i + 1] = g, bm.data[i + 2] = b, bm.data[i + 3] = a;
    }
    return std::make_unique<lumo::texture>(bm, false, false, false);
}

int saturation(const rgba& c) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

// The usual contrast ratio of two colours' relative luminances, 1 (none) to 21.
double contrast(const rgba& a, const rgba& b) {
    auto luminance = [](const rgba& c) {
        auto linear = [](unsigned char v) {
            double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
    };
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int count_white(const frame& f) {
    int n = 0;
    for (size_t i = 0; i < f.bytes.size(); i += 4)
        if (f.bytes[i] == 255 && f.bytes[i + 1] == 255 && f.bytes[i + 2] == 255) ++n;
    return n;
}

} // namespace

TEST_F(content_shaders, every_program_links_with_empty_logs_and_exactly_its_uniforms) {
    for (const program_def& p : programs) {
        SCOPED_TRACE(p.fragment);
        auto s = build(p.vertex, p.fragment, p.random, p.uniforms);
        GLint linked = 0;
        glGetProgramiv(s->program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << info_log(s->program, true);
        EXPECT_EQ(info_log(s->program, true), "");
        for (auto list : {&s->vertex_shaders, &s->fragment_shaders})
            for (GLuint obj : *list) {
                ASSERT_NE(obj, 0u) << "a source is missing from the archive";
                GLint ok = 0;
                glGetShaderiv(obj, GL_COMPILE_STATUS, &ok);
                EXPECT_EQ(ok, GL_TRUE);
                EXPECT_EQ(info_log(obj, false), "");
            }
        for (size_t i = 0; i < p.uniforms.size(); ++i)
            EXPECT_NE(s->uniform_locations[i], -1) << p.uniforms[i].second;
        // Each of the GLSL type its kind sets, and no other value uniform that the game would
        // leave unset (samplers stay on unit 0).
        const GLenum kind_type[] = {GL_FLOAT, GL_FLOAT_VEC2, GL_FLOAT_VEC3, GL_FLOAT_VEC4,
                                    GL_INT,   GL_INT_VEC2,   GL_INT_VEC3,   GL_INT_VEC4};
        std::map<std::string, GLenum> active, expected;
        for (auto& u : p.uniforms) expected[u.second] = kind_type[u.first];
        GLint count = 0;
        glGetProgramiv(s->program, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            char name[128];
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(s->program, GLuint(i), sizeof name, nullptr, &size, &type, name);
            if (type != GL_SAMPLER_2D && std::string(name).rfind("gl_", 0) != 0)
                active[name] = type;
        }
        EXPECT_EQ(active, expected);
    }
}

TEST_F(content_shaders, light_fades_with_view_distance_to_nothing_at_its_size) {
    auto light =
        build("light.vrt", "light.frag", false, {{1, "light_position"}, {0, "light_size"}});
    // The same light drawn in view coordinates and through a world offset (as the disc is).
    for (float offset : {0.0f, 40.0f}) {
        SCOPED_TRACE(offset);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glLoadIdentity();
        glTranslatef(-offset, 0, 0);
        glColor4f(1, 1, 1, 1);
        light->use(0, 128.0, 128.0, 60.0);
        lumo::draw_box(offset, 0, 256, 256);
        frame f = read_frame();
        EXPECT_GT(f.at_top(128, 128)[0], 250);
        int half = f.at_top(128 + 30, 128)[0];
        EXPECT_GT(half, 60);
        EXPECT_LT(half, 200);
        EXPECT_LT(f.at_top(128 + 30, 128)[0], f.at_top(128 + 15, 128)[0]);
        EXPECT_EQ(f.at_top(128 + 61, 128)[0], 0);
        EXPECT_EQ(f.at_top(128, 128 - 61)[0], 0);
    }
    // Times the vertex colour: a blue light stays blue.
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(0, 0, 1, 1);
    light->use(0, 128.0, 128.0, 60.0);
    lumo::draw_box(0, 0, 256, 256);
    rgba c = read_frame().at_top(128, 128);
    EXPECT_EQ(c[0], 0);
    EXPECT_GT(c[2], 250);
    // Black with alpha 0, as the shadow disc is drawn: a dark disc of the light's size over a
    // lit picture, cut from its square.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(0, 0, 0, 0);
    light->use(0, 128.0, 128.0, 40.0);
    lumo::draw_box(88, 88, 80, 80);
    frame f = read_frame();
    EXPECT_EQ(f.at_top(128, 128)[0], 0);
    EXPECT_EQ(f.at_top(128 + 30, 128)[0], 0);
    EXPECT_LT(f.at_top(128, 128 + 36)[0], 128);
    EXPECT_EQ(f.at_top(128 + 41, 128)[0], 255);
    EXPECT_EQ(f.at_top(90, 90)[0], 255);
}

namespace {

// Marks the stencil as the light passes do: colour writes off, every fragment that the
// program lets through sets it to 1.
void mark_stencil(lumo::shader& s, float x, float y, float w, float h) {
    glEnable(GL_STENCIL_TEST);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    glColorMask(false, false, false, false);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    s.use(0);
    lumo::draw_box(x, y, w, h);
    glColorMask(true, true, true, true);
}

// White wherever the stencil still holds 0.
frame light_unmarked() {
    glStencilFunc(GL_EQUAL, 0, 0xFF);
    lumo::color_shader->use(0);
    glColor4f(1, 1, 1, 1);
    lumo::draw_box(0, 0, 256, 256);
    glDisable(GL_STENCIL_TEST);
    return read_frame();
}

void clear_black() {
    glClearColor(0, 0, 0, 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

} // namespace

TEST_F(content_shaders, shadow_lets_through_only_the_inscribed_disc) {
    auto shadow = build("no_color.vrt", "shadow.frag", false, {});
    clear_black();
    mark_stencil(*shadow, 78, 78, 100, 100); // disc of radius 50 about (128, 128)
    frame f = light_unmarked();
    EXPECT_EQ(f.at_top(128, 128)[0], 0);
    EXPECT_EQ(f.at_top(128 + 45, 128)[0], 0);
    EXPECT_EQ(f.at_top(128, 128 - 45)[0], 0);
    // The square's corners stay lit.
    for (auto xy : {std::pair{80, 80}, {175, 80}, {80, 175}, {175, 175}})
        EXPECT_EQ(f.at_top(xy.first, xy.second)[0], 255) << xy.first << "," << xy.second;
}

TEST_F(content_shaders, a_light_box_returns_the_whole_stencil_to_zero) {
    // The next light's shadows start from a clean stencil only if the light program keeps
    // every fragment of its full-view box, also far outside the light.
    auto shadow = build("no_color.vrt", "shadow.frag", false, {});
    auto light =
        build("light.vrt", "light.frag", false, {{1, "light_position"}, {0, "light_size"}});
    clear_black();
    mark_stencil(*shadow, 78, 78, 100, 100);
    glStencilFunc(GL_EQUAL, 0, 0xFF);
    glColor4f(1, 1, 1, 0.3f);
    light->use(0, 10.0, 10.0, 5.0);
    lumo::draw_box(0, 0, 256, 256);
    EXPECT_EQ(light_unmarked().at_top(128, 128)[0], 255);
}

TEST_F(content_shaders, noise_fade_covers_at_zero_and_below_and_is_gone_by_ten) {
    auto noise = build("no_color.vrt", "noise_fade.frag", true, {{0, "time"}});
    lumo::set_projection(1, 1);
    struct row {
        double time;
        int min_white, max_white;
    };
    const int all = 256 * 256;
    for (row r :
         {row{-0.1, 0, 0}, row{0, 0, 0}, row{5, all / 10, all * 9 / 10}, row{10, all, all}}) {
        SCOPED_TRACE(r.time);
        glClear(GL_COLOR_BUFFER_BIT);
        noise->use(0, r.time);
        lumo::draw_box(0, 0, 1, 1);
        int white = count_white(read_frame());
        EXPECT_GE(white, r.min_white);
        EXPECT_LE(white, r.max_white);
    }
}

TEST_F(content_shaders, full_picture_passes_keep_fade_and_tint_as_told) {
    auto picture = flat_texture(60, 140, 200, 255);
    auto post = build("no_color.vrt", "post.frag", true, {{0, "time"}});
    auto pinkie = build("no_color.vrt", "pinkie.frag", false, {{0, "amount"}});
    auto pause = build("no_color.vrt", "pause.frag", false, {});
    lumo::set_projection(1, 1);
    picture->use();
    auto centre = [&](lumo::shader& s, auto... values) {
        glClear(GL_COLOR_BUFFER_BIT);
        s.use(0, values...);
        lumo::draw_box(0, 0, 1, 1);
        return read_frame().at(128, 128);
    };
    // The post pass keeps the picture while the time is positive and is black at -30.
    rgba shown = centre(*post, 100.0);
    EXPECT_NEAR(shown[2], 200, 30);
    rgba ended = centre(*post, -30.0);
    EXPECT_EQ(ended[0] + ended[1] + ended[2], 0);
    rgba half = centre(*post, -15.0);
    EXPECT_NEAR(half[2], shown[2] / 2, 20);
    // Amount 0 is the picture as it is; 1 turns it pink, and more goes further.
    rgba none = centre(*pinkie, 0.0);
    EXPECT_EQ(none, (rgba{60, 140, 200, 255}));
    rgba full = centre(*pinkie, 1.0);
    EXPECT_GT(full[0], full[1]);
    rgba beyond = centre(*pinkie, 1.3);
    EXPECT_GE(beyond[0] - beyond[1], full[0] - full[1]);
    // Paused: the colour drained, and black and white pressed into a grey band whose dark end
    // is still no darker than a mid-dark grey.
    rgba paused = centre(*pause);
    EXPECT_LT(saturation(paused), saturation(rgba{60, 140, 200, 255}) / 3);
    auto dark = flat_texture(0, 0, 0, 255), bright = flat_texture(255, 255, 255, 255);
    dark->use();
    rgba paused_dark = centre(*pause);
    bright->use();
    rgba paused_bright = centre(*pause);
    EXPECT_GE(paused_dark[1], 80);
    EXPECT_LE(paused_bright[1], 180);
    EXPECT_LT(paused_bright[1] - paused_dark[1], 255 / 2);
    EXPECT_LT(saturation(paused_dark) + saturation(paused_bright), 20);
}

TEST_F(content_shaders, black_and_yellow_menu_lines_read_over_the_paused_picture) {
    // The pause menu's lines are black, or yellow when selected, over whatever the level shows
    // behind them: from a black pit to a white light.
    auto pause = build("no_color.vrt", "pause.frag", false, {});
    lumo::set_projection(1, 1);
    struct row {
        const char* what;
        unsigned char under;
        float ink[3];
    };
    const row cases[] = {{"black over a black area", 0, {0, 0, 0}},
                         {"black over a white area", 255, {0, 0, 0}},
                         {"yellow over a black area", 0, {1, 1, 0}},
                         {"yellow over a white area", 255, {1, 1, 0}}};
    for (const row& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = flat_texture(c.under, c.under, c.under, 255);
        glClear(GL_COLOR_BUFFER_BIT);
        picture->use();
        pause->use(0);
        lumo::draw_box(0, 0, 1, 1);
        // A line's stroke across the middle, drawn as the menu draws text: plain colour.
        glUseProgram(0);
        glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
        glDisable(GL_TEXTURE_2D);
        glColor4f(c.ink[0], c.ink[1], c.ink[2], 1);
        lumo::draw_box(0, 0.45f, 1, 0.1f);
        glPopAttrib();
        frame f = read_frame();
        EXPECT_GE(contrast(f.at(128, 128), f.at(128, 20)), 2.5);
    }
}

TEST_F(content_shaders, blocks_take_the_light_picture_and_darken_toward_the_pit) {
    // The light picture: bright on the left half of the view, dark on the right.
    lumo::bitmap bm(256, 256, true);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            unsigned char v = x < 128 ? 255 : 0;
            unsigned char* p = bm.data + (y * 256 + x) * 4;
            p[0] = p[1] = p[2] = v, p[3] = 255;
        }
    lumo::texture light_picture(bm, false, false, false);
    auto block = build("block.vrt", "block.frag", false, {{0, "pit_pos"}});
    light_picture.use();
    glColor4f(0, 0, 0, 1);
    block->use(0, 1000.0);
    lumo::draw_box(0, 0, 256, 256);
    frame f = read_frame();
    rgba lit = f.at_top(64, 100), dark = f.at_top(192, 100);
    EXPECT_GT(lit[0], 3 * dark[0] + 60);
    // Right at the pit every block is black.
    glClear(GL_COLOR_BUFFER_BIT);
    block->use(0, 100.0);
    lumo::draw_box(0, 0, 256, 256);
    f = read_frame();
    EXPECT_EQ(f.at_top(64, 120)[0], 0);
    EXPECT_GT(f.at_top(64, 10)[0], f.at_top(64, 80)[0]);
}

TEST_F(content_shaders, title_burns_in_from_sixty_and_pink_title_burns_out_to_a_hundred) {
    auto image = flat_texture(200, 30, 30, 255);
    auto title = build("no_color.vrt", "title.frag", true, {{0, "time"}});
    auto title2 = build("no_color.vrt", "title2.frag", true, {{0, "time"}});
    struct row {
        lumo::shader* s;
        double time;
        bool whole; // else nothing of it shows
    };
    for (row r : {row{title.get(), 60, false}, row{title.get(), 0, true},
                  row{title2.get(), 100, false}, row{title2.get(), 0, true}}) {
        SCOPED_TRACE(std::string(r.s == title.get() ? "title " : "title2 ") +
                     std::to_string(r.time));
        glClear(GL_COLOR_BUFFER_BIT);
        image->use();
        r.s->use(0, r.time);
        lumo::draw_image(*image, 0, 0, 256, 64);
        frame f = read_frame();
        int white = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 256; ++x)
                if (f.at_top(x, y) == rgba{255, 255, 255, 255}) ++white;
        if (r.whole) {
            EXPECT_EQ(white, 0);
            EXPECT_EQ(f.at_top(128, 32), (rgba{200, 30, 30, 255}));
        } else {
            EXPECT_EQ(white, 256 * 64);
        }
    }
}
