// The play scene's picture, read back from a real window on small fixture maps: lit and shadowed
// blocks, the shadow disc, the player's own shadow, sprites, the pause effect, the noise fade,
// the pink output and the GL state draw leaves; and frames of the sample episode drawn whole
// (the first one kept as a PNG in the build tree for review).
// Depends on: game play scene, player, level elements; lumo window, archives, frame copies;
// the built game content; the content tools' PNG writer.
#include "scenes/play_scene.h"

#include "../../framework/gl_fixture.h"
#include "archive.h"
#include "canvas.h"
#include "log.h"
#include "maths.h"
#include "shader.h"
#include "../game_window.h"
#include "test_paths.h"
#include "texture.h"
#include "window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace gl_fixture;
namespace fs = std::filesystem;

namespace {

int no_keys(int) {
    return 0;
}
void no_sound(sound&) {}

// A picture for people to look at, top row first.
void save_png(const frame& f, const std::string& path) {
    canvas_art::canvas c(f.width, f.height);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            rgba p = f.at_top(x, y);
            c.at(x, y) = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
        }
    std::vector<unsigned char> bytes = canvas_art::png(c);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

class play_drawing : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        lumo::set_logging(false);
        ASSERT_TRUE(game_window::open_like_the_program());
        player_key_reader = no_keys;
        // Other tests' windows on the same display may take the focus, which would pause the level.
        play_window_active = [] { return true; };
        player_sound_player = no_sound;
        old_dir = fs::current_path();
        const std::string dir = test_paths::scratch_dir("play_draw");
        fs::create_directories(fs::path(dir) / "content/maps/t");
        fs::copy(test_paths::game("content/maps/First light"),
                 fs::path(dir) / "content/maps/First light");
        fs::current_path(dir);
    }
    static void TearDownTestSuite() {
        fs::current_path(old_dir);
        lumo::quit();
        lumo::set_logging(true);
    }

    void SetUp() override {
        // Particles, shakes and noise take random turns: the same ones every run.
        lumo::seed_random(1);
    }

    // A scene of the given map (title line first), past the opening noise, its view at the
    // world's origin.
    static std::unique_ptr<play_scene> scene(const std::vector<std::string>& lines) {
        std::ofstream out("content/maps/t/1.txt", std::ios::binary | std::ios::trunc);
        for (const std::string& l : lines) out << l << '\n';
        out.close();
        auto s = std::make_unique<play_scene>(nullptr, "t", 1, play_scene::stepped);
        s->frame = 100;
        s->camera_x = s->camera_y = 0;
        return s;
    }
    static frame render(play_scene& s) {
        s.draw();
        return read_frame();
    }
    static fs::path old_dir;
};
fs::path play_drawing::old_dir;

// The final picture is the 256-unit view stretched twice: a world point's pixel, the view's
// top-left corner at (vx, vy).
rgba at_world(const frame& f, float x, float y, float vx = 0, float vy = 0) {
    return f.at_top(static_cast<int>(2 * (x - vx)), static_cast<int>(2 * (y - vy)));
}
// Mean of one colour channel over a horizontal run of picture points (x0..x1 in view units).
double mean_channel(const frame& f, int channel, float y, float x0, float x1) {
    double sum = 0;
    int n = 0;
    for (int x = static_cast<int>(2 * x0); x < static_cast<int>(2 * x1); ++x, ++n)
        sum += f.at_top(x, static_cast<int>(2 * y))[channel];
    return sum / n;
}
int brightness(const rgba& c) {
    return c[0] + c[1] + c[2];
}
// Over 0..765: the spread of a picture's brightness (its middle 80% of pixels) and the
// brightness at the top of its darkest tenth.
struct tone {
    int spread;
    int dark;
};
tone tone_of(const frame& f) {
    std::vector<int> values;
    for (std::size_t i = 0; i < f.bytes.size(); i += 4)
        values.push_back(f.bytes[i] + f.bytes[i + 1] + f.bytes[i + 2]);
    std::sort(values.begin(), values.end());
    const int dark = values[values.size() / 10];
    return {values[values.size() * 9 / 10] - dark, dark};
}
// Pixels whose colour differs between two pictures by more than a rounding step.
int changed_pixels(const frame& a, const frame& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.bytes.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(a.bytes[i + c] - b.bytes[i + c]) > 1) {
                ++n;
                break;
            }
    return n;
}

} // namespace

TEST_F(play_drawing, light_reaches_the_faces_it_sees_and_walls_cast_shadows_behind) {
    auto s = scene({"Wall",                 //
                    "....................", // a light high on the left,
                    "..a.................", // a column in the middle
                    "....................", //
                    "..........0.........", //
                    "..........0.........", //
                    "..........0.........", //
                    "00000000000000000000", // and the floor (top at y 60)
                    "00000000000000000000"});
    frame f = render(*s);
    const int lit_floor = brightness(at_world(f, 50, 65));
    const int lit_column = brightness(at_world(f, 104, 45));
    const int shaded_floor = brightness(at_world(f, 150, 65));
    EXPECT_GT(lit_floor, 3 * shaded_floor + 100);
    EXPECT_GT(lit_column, 3 * shaded_floor + 100);
    // The open space behind the column is darker than the open space the light reaches.
    EXPECT_GT(brightness(at_world(f, 60, 40)), brightness(at_world(f, 150, 40)) + 30);
}

TEST_F(play_drawing, a_light_inside_the_shadow_disc_casts_nothing) {
    struct row {
        const char* what;
        float x, y, r; // the disc; r 0 for none
        bool lit;
    };
    // The light sits at (45, 25), the floor below it.
    const row cases[] = {{"no disc", 0, 0, 0, true},
                         {"disc on the light", 45, 25, 10, false},
                         {"light on the rim", 45, 5, 20, false},
                         {"light just outside", 45, 5, 19.5f, true}};
    for (const row& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = scene({"Disc", "..........", "..........", "....a.....", "..........",
                        "..........", "0000000000", "0000000000"});
        if (c.r > 0) {
            s->shadow_caster = new light(c.x, c.y, false);
            s->shadow_caster->set_size(c.r);
        }
        frame f = render(*s);
        delete s->shadow_caster;
        s->shadow_caster = nullptr;
        const int floor = brightness(at_world(f, 45, 55));
        if (c.lit)
            EXPECT_GT(floor, 300);
        else
            EXPECT_LT(floor, 120);
    }
}

TEST_F(play_drawing, walls_look_lit_as_far_as_a_light_reaches) {
    // A light of radius 40 at (45, 25): a wall is solid out to its rim, so it must look lit
    // there, not only where the light is bright. Rows of walls right of the light; one more
    // below it, close by, for comparison.
    auto s = scene({"Reach", "..........", "..........", "....a...00", "..........", "....0.....",
                    "..........", "--", "a:", "sz 40"});
    frame f = render(*s);
    const int close = at_world(f, 45, 42)[0];
    const int near_rim = at_world(f, 82, 25)[0]; // 37 units away
    const int beyond = at_world(f, 97, 25)[0];   // 52 units away
    EXPECT_GT(near_rim, close * 3 / 4);
    EXPECT_LT(beyond, close / 3);
}

TEST_F(play_drawing, the_exit_light_is_blue) {
    auto s = scene({"Exit", "..........", "..........", "....E.....", "..........", ".........."});
    frame f = render(*s);
    // Beside the light (its centre holds the sprite) against the open space mirrored about the
    // view's centre, which the picture's vignette and top shade treat alike.
    const rgba near = at_world(f, 49, 25), far = at_world(f, 207, 25);
    EXPECT_GT(near[2] - far[2], 20);
    EXPECT_LT(near[1], far[1]);
    EXPECT_LE(near[0], far[0] + 4);
}

TEST_F(play_drawing, the_exit_light_glows_as_strongly_as_any_other_light) {
    // Both are drawn at 0.3 alpha, the exit's blue instead of white: beside a light of the exit's
    // size, a point keeps 1 - k of its green under the exit light where a white light adds k of
    // what green lacks. Against the same open view without a light; the centre holds the sprite.
    auto green_at = [&](const char* light, float dx) {
        std::vector<std::string> map = {"Glow"};
        for (int r = 0; r < 26; ++r)
            map.push_back(r == 12 ? "............" + std::string(light) + ".............."
                                  : std::string(27, '.'));
        map.insert(map.end(), {"--", "a:", "sz 20"}); // the exit's size
        const frame f = render(*scene(map));
        double sum = 0;
        for (float dy : {-1.0f, 0.0f, 1.0f}) sum += at_world(f, 125 + dx, 125 + dy)[1];
        return sum / 3;
    };
    for (float dx : {3.0f, 6.0f, 10.0f, 15.0f}) {
        SCOPED_TRACE(dx);
        const double none = green_at(".", dx);
        const double exit_k = 1 - green_at("E", dx) / none;
        const double white_k = (green_at("a", dx) - none) / (255 - none);
        EXPECT_NEAR(exit_k, white_k, 0.04);
        if (dx == 3) {
            EXPECT_NEAR(exit_k, 0.3, 0.04) << "next to the light's centre";
        }
    }
}

TEST_F(play_drawing, a_map_text_shows_where_the_map_puts_it_from_its_time_on) {
    // "HIHI" at (100, 120), fully shown at 3 seconds of the player's life. The line keeps the
    // blank before it, so five glyphs of 18 x 0.385 units are centred on x and the ink spans the
    // last four, 18 units down from y. It fades in over the two seconds before its time;
    // nothing around it changes.
    std::vector<std::string> map = {"Text", "..a" + std::string(21, '.')};
    for (int r = 0; r < 14; ++r) map.push_back(std::string(24, '.'));
    map.insert(map.end(),
               {std::string(19, '.') + "S....", std::string(24, '0'), "--", "tx 100 120 3 HIHI"});
    auto s = scene(map);
    const float glyph = 18 * 0.3848684211f, left = 100 - 1.5f * glyph, right = 100 + 2.5f * glyph;
    auto picture_at = [&](float seconds) {
        s->player->life_frames = static_cast<std::uint32_t>(seconds * 60);
        return render(*s);
    };
    const frame before = picture_at(0.5f);
    // Darkening summed inside the ink's box, and the largest change in a ring around it.
    struct change {
        double inside = 0;
        int outside = 0;
    };
    auto against_before = [&](const frame& f) {
        change c;
        for (float y = 110; y < 148; y += 0.5f)
            for (float x = left - 10; x < right + 10; x += 0.5f) {
                const int drop = brightness(at_world(before, x, y)) - brightness(at_world(f, x, y));
                if (x > left && x < right && y > 120 && y < 138)
                    c.inside += drop;
                else if (x < left - 1 || x > right + 1 || y < 119 || y > 139)
                    c.outside = std::max(c.outside, std::abs(drop));
            }
        return c;
    };
    EXPECT_EQ(against_before(picture_at(0.9f)).inside, 0)
        << "nothing more than two seconds before its time";
    const change full = against_before(picture_at(3)), half_way = against_before(picture_at(2));
    EXPECT_GT(full.inside, 40000) << "dark glyphs over the lit air";
    EXPECT_LE(full.outside, 3);
    EXPECT_GT(half_way.inside, 0.3 * full.inside);
    EXPECT_LT(half_way.inside, 0.7 * full.inside);
}

TEST_F(play_drawing, the_exit_light_does_not_make_walls_look_solid) {
    // The exit light never makes a wall solid: the wall beside it looks as unlit as one out of
    // its reach, however its blue falls on it.
    auto s =
        scene({"Exit wall", "..........", "..........", "....E0..0.", "..........", ".........."});
    frame f = render(*s);
    const rgba beside = at_world(f, 52, 25), away = at_world(f, 85, 25);
    EXPECT_LE(beside[0], away[0] + 6);
    EXPECT_LE(beside[1], away[1] + 6);
}

TEST_F(play_drawing, the_player_shadow_falls_only_from_lights_other_than_the_exit_while_alive) {
    struct row {
        const char* what;
        char light;
        const char* command; // the light's size, for a normal light as small as the exit's
        float offset;        // the player's distance to the right of the light
        player_state state;
        bool shadow;
    };
    const row cases[] = {
        {"wide light", 'a', "", 30, player_state::alive, true},
        {"small light", 'a', "sz 20", 8, player_state::alive, true},
        {"exit light", 'E', "", 8, player_state::alive, false},
        {"dead player", 'a', "", 30, player_state::petrified, false},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(c.what);
        std::string lit_row = "..........", start_row = ".........S";
        lit_row[4] = c.light;
        auto s = scene({"Body", "..........", "..........", lit_row, "..........", start_row, "--",
                        "a:", c.command});
        player& p = *s->player;
        // Without its silhouette only the shadow can tell where the player stands.
        std::unique_ptr<lumo::texture> hidden(p.land_frames[0]);
        p.land_frames[0] = nullptr;
        p.state = c.state;
        auto place = [&](float x) {
            p.x = p.death_x = x;
            p.y = p.death_y = 25;
        };
        place(45 + c.offset);
        frame beside = render(*s);
        place(-500);
        frame away = render(*s);
        EXPECT_EQ(changed_pixels(beside, away) > 20, c.shadow);
    }
}

TEST_F(play_drawing, the_black_silhouette_stands_out_from_darkness) {
    // Where the player is must show in the dark places too: inside the shadow disc, and inside
    // an unlit wall it passes through.
    struct row {
        const char* what;
        std::vector<std::string> map;
        bool disc;
    };
    const row cases[] = {
        {"in the disc", {"Disc", "..........", "a.........", "..........", ".........S"}, true},
        {"in unlit stone",
         {"Stone", "..........", "...0000...", "...0000...", ".....S...."},
         false},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = scene(c.map);
        player& p = *s->player;
        if (c.disc) {
            s->shadow_caster = new light(50, 25, false);
            s->shadow_caster->set_size(15);
        }
        auto place = [&](float x) {
            p.x = p.death_x = x;
            p.y = p.death_y = 25;
        };
        place(50);
        frame with = render(*s);
        place(-500);
        frame without = render(*s);
        delete s->shadow_caster;
        s->shadow_caster = nullptr;
        int darkening = 0;
        for (int y = 18; y <= 29; ++y)
            for (int x = 45; x <= 55; ++x)
                darkening = std::max(darkening, brightness(at_world(without, x, y)) -
                                                    brightness(at_world(with, x, y)));
        EXPECT_GE(darkening, 60);
    }
}

TEST_F(play_drawing, the_ability_light_has_no_sprite) {
    // The player's light size can change during the frame's step; only what the frame listed
    // at its start counts, so a map light never loses its sprite in the frame of a use.
    struct row {
        bool listed;
        float player_light_size;
    };
    for (row r : {row{false, -1}, row{true, 30}, row{false, 30}, row{true, -1}}) {
        SCOPED_TRACE(testing::Message() << r.listed << " " << r.player_light_size);
        auto s = scene({"Sprites", "..........", "....a.....", "..........", ".........S"});
        s->player->light_size = r.player_light_size;
        // Last in the list: the ability light when listed, else the map's own.
        s->lights.emplace_back(150.0f, 30.0f, false);
        s->lights.back().set_size(30);
        s->ability_light_listed = r.listed;
        s->camera_x = s->camera_y = 0.5f;
        frame f = render(*s);
        // A sprite is a dark spot on the light's centre.
        auto spot = [&](float x, float y) {
            return brightness(at_world(f, x + 4, y)) - brightness(at_world(f, x, y)) > 40;
        };
        EXPECT_EQ(spot(150, 30), !r.listed);
        EXPECT_TRUE(spot(45, 15)) << "the map's light keeps its sprite";
        // The sprite's own image, a soft dot: black at 35 % in its corners, 80 % beside its
        // centre and 100 % in it, against the light around it. Half a unit off the origin the
        // view puts each of its texels on a pixel of its own.
        auto kept = [&](float x, float y) {
            return double(brightness(at_world(f, x, y, 0.5f, 0.5f))) /
                   brightness(at_world(f, x, y + 4, 0.5f, 0.5f));
        };
        EXPECT_NEAR(kept(44, 14), 0.65, 0.08);
        EXPECT_NEAR(kept(45, 14), 0.2, 0.08);
        EXPECT_LT(kept(45, 15), 0.05);
    }
}

TEST_F(play_drawing, the_shadow_disc_is_deep_blue_and_darkens_the_wedge_behind_it) {
    // A light reaching everywhere, a disc of radius 8 20 units from it, below it and then to
    // its right: the tangents from the light bound the shadow, 26.2 units either side of the
    // axis 60 units from the light. The corner of the disc's box on the light's side, outside
    // the disc itself, stays lit.
    struct point {
        float x, y;
        bool dark;
    };
    const struct {
        const char* name;
        int light_row, light_column;
        float disc_x, disc_y;
        std::vector<point> points;
    } cases[] = {
        {"below",
         1,
         4,
         45,
         35,
         {{45, 75, true},
          {24, 75, true},
          {66, 75, true},
          {15.5f, 75, false},
          {74.5f, 75, false},
          {38, 28, false}}},
        {"to the right",
         4,
         1,
         35,
         45,
         {{75, 45, true},
          {75, 24, true},
          {75, 66, true},
          {75, 15.5f, false},
          {75, 74.5f, false},
          {28, 38, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> map = {"Wedge"};
        for (int row = 0; row < 10; ++row) {
            std::string line(10, '.');
            if (row == c.light_row) line[c.light_column] = 'a';
            map.push_back(line);
        }
        auto s = scene(map);
        const frame open = render(*s);
        s->shadow_caster = new light(c.disc_x, c.disc_y, false);
        s->shadow_caster->set_size(8);
        const frame f = render(*s);
        delete s->shadow_caster;
        s->shadow_caster = nullptr;

        for (const point& p : c.points) {
            SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
            const double kept =
                double(brightness(at_world(f, p.x, p.y))) / brightness(at_world(open, p.x, p.y));
            if (p.dark)
                EXPECT_LT(kept, 0.8);
            else
                EXPECT_GT(kept, 0.95);
        }
        // The disc itself is deep blue where the open air around it is green.
        const rgba disc = at_world(f, c.disc_x, c.disc_y),
                   beside = at_world(f, c.disc_x + 15, c.disc_y - 15);
        EXPECT_GT(disc[2], disc[1] + 10);
        EXPECT_GT(beside[1], beside[2]);
    }
}

TEST_F(play_drawing, the_body_shadow_falls_behind_the_player_from_its_feet_up) {
    // A light at (45, 25), the player 30 units right of it: 10 units behind the player the
    // shadow spans 4/3 of the body, from 4 below its centre up: y 30.3 up to 16.4. The view is
    // off the origin, so that world and view places differ.
    const float vx = -20, vy = -10;
    auto shadow_of = [&](const std::vector<std::string>& map, float x, frame& beside, frame& away) {
        auto s = scene(map);
        s->camera_x = vx;
        s->camera_y = vy;
        player& p = *s->player;
        // Without its silhouette only the shadow can tell where the player stands.
        std::unique_ptr<lumo::texture> hidden(p.land_frames[0]);
        p.land_frames[0] = nullptr;
        p.x = p.death_x = x;
        p.y = p.death_y = 25;
        beside = render(*s);
        p.x = p.death_x = -500;
        away = render(*s);
    };
    frame beside, away;
    shadow_of({"Body", "..........", "..........", "....a.....", "..........", "..........",
               "..........", ".........S"},
              75, beside, away);
    auto darkening = [&](float x, float y) {
        return brightness(at_world(away, x, y, vx, vy)) -
               brightness(at_world(beside, x, y, vx, vy));
    };
    EXPECT_GT(darkening(85, 24), 15);
    EXPECT_GT(darkening(85, 29), 15);
    EXPECT_LE(std::abs(darkening(85, 13)), 6) << "above the body's height";
    EXPECT_LE(std::abs(darkening(65, 24)), 6) << "between the light and the player";
    EXPECT_LE(std::abs(darkening(85, 40)), 6) << "below the feet";

    // Standing in a wall's shadow, the body adds nothing to it.
    shadow_of({"Behind", "..........", "......0...", "....a.0...", "......0...", "..........",
               "..........", ".........S"},
              85, beside, away);
    EXPECT_LE(changed_pixels(beside, away), 2);
}

TEST_F(play_drawing, a_shake_jolts_the_view_and_sags_it_with_the_square_of_its_size) {
    // A lit floor whose top lies at y 60, the player far from it. Shake 4 moves the view by 4
    // in a random direction and 24 down, so the floor's top shows 20 to 28 units higher.
    auto s = scene({"Shake", "..........", "....a.....", "..........", "..........", "..........",
                    "..........", "0000000000", "0000000000", ".........S"});
    player& p = *s->player;
    p.x = p.death_x = -500;
    auto floor_top = [&] {
        const frame f = render(*s);
        for (int y = 0; y < 256; ++y) {
            const rgba c = at_world(f, 50, y + 0.5f);
            if (c[0] > c[1]) return y;
        }
        return -1;
    };
    EXPECT_EQ(floor_top(), 60);
    p.shake = 10; // the player gives 1.5 x 10, at most 4
    ASSERT_EQ(p.get_shake(), 4.0f);
    std::set<int> tops;
    for (int n = 0; n < 8; ++n) {
        const int top = floor_top();
        EXPECT_GE(top, 31);
        EXPECT_LE(top, 40);
        tops.insert(top);
    }
    EXPECT_GE(tops.size(), 2u) << "a new direction every frame";
}

TEST_F(play_drawing, blocks_reaching_into_the_view_by_less_than_a_unit_are_drawn) {
    // One lit wall cell, x and y 200 to 210; the view placed so that it reaches 0.8 units into
    // the view at one edge after the other.
    std::vector<std::string> map = {"Edges"};
    for (int row = 0; row < 40; ++row) {
        std::string line(40, '.');
        if (row == 15) line[15] = 'a';
        if (row == 20) line[20] = '0';
        map.push_back(line);
    }
    auto s = scene(map);
    const struct {
        const char* edge;
        float camera_x, camera_y, x, y; // the view's corner; a view point on the cell
    } rows[] = {{"left", 209.2f, 77, 0.5f, 128},
                {"right", -55.2f, 77, 255.5f, 128},
                {"top", 77, 209.2f, 128, 0.5f},
                {"bottom", 77, -55.2f, 128, 255.5f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.edge);
        s->camera_x = r.camera_x;
        s->camera_y = r.camera_y;
        const rgba c =
            at_world(render(*s), r.camera_x + r.x, r.camera_y + r.y, r.camera_x, r.camera_y);
        EXPECT_GT(c[0], c[1]) << "lit stone";
    }
}

TEST_F(play_drawing, the_top_of_the_view_is_shaded_toward_its_edge) {
    // No light, no wall and the map's bottom far below: plain green, which the shade darkens by
    // 30 % at the top edge, by 15 % halfway down its 100 units and not at all below them. Rows
    // mirrored about the view's centre take the vignette alike. The view is off the origin:
    // the shade keeps to the view.
    std::vector<std::string> map = {"Shade"};
    for (int i = 0; i < 40; ++i) map.push_back(std::string(40, '.'));
    auto s = scene(map);
    s->camera_x = 30;
    s->camera_y = 40;
    const frame f = render(*s);
    const struct { float y, kept; } rows[] = {{2, 0.71f}, {50, 0.85f}, {110, 1.0f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.y);
        for (int channel : {1, 2}) {
            const double top = mean_channel(f, channel, r.y, 20, 236);
            const double bottom = mean_channel(f, channel, 255 - r.y, 20, 236);
            EXPECT_NEAR(top / bottom, r.kept, 0.03) << "channel " << channel;
        }
    }
}

TEST_F(play_drawing, the_pit_below_the_map_darkens_evenly_over_160_units) {
    // A map 4 cells wide and 10 high, no light: the pit starts at its bottom (y 100) and spans
    // x -240 to 280. Against the same view with the pit moved out of sight, each point of it
    // keeps 1 - depth / 160 of its green.
    std::vector<std::string> map = {"Pit"};
    for (int i = 0; i < 10; ++i) map.push_back("....");
    auto s = scene(map);
    s->camera_y = 20;
    auto view = [&](float camera_x, frame& pit, frame& far) {
        s->camera_x = camera_x;
        pit = render(*s);
        s->height += 30;
        far = render(*s);
        s->height -= 30;
    };
    frame pit, far;
    view(-100, pit, far);
    for (float depth : {20.0f, 60.0f, 100.0f, 140.0f, 158.0f}) {
        SCOPED_TRACE(depth);
        const float y = 100 + depth - 20;
        const double kept = mean_channel(pit, 1, y, 5, 250) / mean_channel(far, 1, y, 5, 250);
        EXPECT_NEAR(kept, std::max(0.0f, 1 - depth / 160), 0.025);
    }
    // Its two ends, 80 units deep, where it keeps half: x -240, then x 280.
    auto kept_at = [&](float x) {
        return double(at_world(pit, x, 180, s->camera_x, 20)[1]) /
               at_world(far, x, 180, s->camera_x, 20)[1];
    };
    view(-300, pit, far);
    EXPECT_GT(kept_at(-241), 0.9);
    EXPECT_LT(kept_at(-239), 0.65);
    view(150, pit, far);
    EXPECT_LT(kept_at(279), 0.65);
    EXPECT_GT(kept_at(281), 0.9);
}

TEST_F(play_drawing, blocks_stand_on_their_cells_and_sink_into_darkness_toward_the_pit) {
    // Walls from y 60 down to the map's bottom at y 100, lit by a light in a pocket of them.
    // Toward the pit they darken: at y they keep min(1, (124 - y) / 40) of their colour,
    // against the same walls with the pit moved far below. The view is off the origin, so
    // that view and world places differ.
    auto s = scene({"Sink", "..........", "..........", "..........", "..........", "..........",
                    "..........", "0000000000", "0000a00000", "0000000000", "0000000000"});
    s->camera_x = -10;
    s->camera_y = 20;
    const frame near = render(*s);
    s->height += 30;
    const frame far = render(*s);
    s->height -= 30;
    for (float y : {70.0f, 85.0f, 95.0f, 99.0f}) {
        SCOPED_TRACE(y);
        const double kept =
            mean_channel(near, 1, y - 20, 12, 108) / mean_channel(far, 1, y - 20, 12, 108);
        // Measured at the middle of the picture's row, half a unit below y.
        EXPECT_NEAR(kept, std::min(1.0f, (124 - y - 0.5f) / 40), 0.012);
    }
    // The floor's top edge lies exactly at y 60: the stone glows warm, the air above is green.
    for (float x : {5.0f, 50.0f, 95.0f}) {
        const rgba above = at_world(near, x, 59.75f, -10, 20),
                   below = at_world(near, x, 60.25f, -10, 20);
        EXPECT_LT(above[0], above[1]) << x;
        EXPECT_GT(below[0], below[1]) << x;
    }
}

TEST_F(play_drawing, an_ending_fades_the_picture_out_under_the_noise) {
    // At fade 6 the post program's time is -12, which keeps 60 % of the picture; the noise, at
    // time 6, veils a little less than half of it.
    auto s = scene({"Fade", "..........", "....a.....", ".........."});
    const frame normal = render(*s);
    s->ending = true;
    s->result = play_result::level_completed;
    s->fade = 6;
    const frame fading = render(*s);
    int bright = 0, faded = 0;
    for (std::size_t i = 1; i < normal.bytes.size(); i += 4) {
        if (normal.bytes[i] < 100) continue;
        ++bright;
        const double kept = double(fading.bytes[i]) / normal.bytes[i];
        faded += kept > 0.5 && kept < 0.7;
    }
    ASSERT_GT(bright, 10000);
    EXPECT_GT(faded, bright * 3 / 10);
}

TEST_F(play_drawing, status_lines_and_menus_stand_where_they_belong) {
    // Each line at rest, untilted: its ink centred on its place in the plane 9 units away,
    // where the 65 degree view puts 5.73 units between the centre and the window's edge.
    const double unit = 256 / (9 * std::tan(32.5 * 3.14159265 / 180));
    auto row_of = [&](float y) { return 256 + y * unit; };
    enum colour { red, yellow, black };
    struct ink {
        int count = 0, top = 512, bottom = -1;
        double x = 0, y = 0;
    };
    auto find = [](const frame& f, colour c, double from_row = 0, double to_row = 512) {
        ink k;
        for (int y = std::max(0, int(from_row)); y < std::min(512, int(to_row)); ++y)
            for (int x = 0; x < 512; ++x) {
                const rgba p = f.at_top(x, y);
                const bool hit = c == red      ? p[0] > 90 && p[1] < 40 && p[2] < 40
                                 : c == yellow ? p[0] > 200 && p[1] > 200 && p[2] < 80
                                               : p[0] + p[1] + p[2] < 60;
                if (!hit) continue;
                ++k.count;
                k.x += x;
                k.y += y;
                k.top = std::min(k.top, y);
                k.bottom = std::max(k.bottom, y);
            }
        if (k.count) k.x /= k.count, k.y /= k.count;
        return k;
    };
    struct row {
        const char* what;
        void (*show)(play_scene&);
        colour c;
        float y, size;
        bool capitals;
    };
    const row rows[] = {
        {"title", [](play_scene& s) { s.title_item->phase = 0; }, red, -2.0f, 1.0f, true},
        {"paused", [](play_scene& s) { s.paused_item->phase = 0; }, red, -3.5f, 2.0f, true},
        {"petrified", [](play_scene& s) { s.petrified_item->phase = 0; }, red, -3.0f, 2.0f, true},
        {"fallen", [](play_scene& s) { s.fallen_item->phase = 0; }, red, -3.0f, 2.0f, true},
        {"completed", [](play_scene& s) { s.completed_item->phase = 0; }, red, 0, 2.0f, true},
        {"dead player's menu",
         [](play_scene& s) {
             s.open_pause_menu(false);
             s.pause_menu.shown[0].phase = 0;
         },
         yellow, -1.0f, 1.1f, false},
        {"pause menu",
         [](play_scene& s) {
             s.open_pause_menu(true);
             for (menu_item& line : s.pause_menu.shown) line.phase = 0;
         },
         yellow, -1.5f, 1.1f, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        auto s = scene({"LINES", "..........", "....a.....", ".........."});
        r.show(*s);
        const frame f = render(*s);
        const ink k = find(f, r.c);
        ASSERT_GT(k.count, 100);
        const double slack = 0.25 * r.size * unit;
        EXPECT_NEAR(k.x, 256, slack);
        EXPECT_NEAR(k.y, row_of(r.y), slack);
        // Capitals stand about half the line's height.
        if (r.capitals) {
            EXPECT_NEAR((k.bottom - k.top + 1) / (r.size * unit), 0.52, 0.06);
        }
    }

    // The other lines of the pause menu, black over the paused picture, each in its place.
    auto s = scene({"LINES", "..........", "....a.....", ".........."});
    s->open_pause_menu(true);
    for (menu_item& line : s->pause_menu.shown) line.phase = 0;
    const frame f = render(*s);
    for (float y : {0.0f, 1.5f, 3.0f}) {
        SCOPED_TRACE(y);
        EXPECT_GT(find(f, black, row_of(y - 0.3f), row_of(y + 0.3f)).count, 100);
        EXPECT_EQ(find(f, black, row_of(y + 0.7f), row_of(y + 0.8f)).count, 0);
    }

    // Over the paused picture the title stands exactly where it stands over the level.
    auto plain = scene({"LINES", "..........", "....a.....", ".........."});
    plain->title_item->phase = 0;
    const ink over_level = find(render(*plain), red, row_of(-2.5f), row_of(-1.5f));
    plain->paused = true;
    const ink over_pause = find(render(*plain), red, row_of(-2.5f), row_of(-1.5f));
    ASSERT_GT(over_level.count, 100);
    EXPECT_NEAR(over_pause.x, over_level.x, 0.5);
    EXPECT_NEAR(over_pause.y, over_level.y, 0.5);
}

TEST_F(play_drawing, a_frame_draws_the_shadow_disc_where_it_was_cast) {
    // The player stands at (15, 55); its disc was cast at (75, 30) and has radius 10.
    auto s = scene({"Cast", "..........", "....a.....", "..........", "..........", "..........",
                    ".S........", "0000000000"});
    player& p = *s->player;
    p.shadow_x = 75;
    p.shadow_y = 30;
    p.shadow_size = 10;
    s->step_frame(true);
    const frame f = read_frame();
    const rgba cast = at_world(f, 75, 30, s->camera_x, s->camera_y);
    EXPECT_GT(cast[2], cast[1] + 10);
    // Beside the player's silhouette, within the disc's radius were it drawn there.
    const rgba beside = at_world(f, 22, 52, s->camera_x, s->camera_y);
    EXPECT_GT(beside[1], beside[2]);
}

TEST_F(play_drawing, the_pause_effect_follows_pause_death_and_the_way_the_level_ends) {
    const std::vector<std::string> with_player = {"Pause",      "..........", "....a.....",
                                                  "..........", ".........S", "0000000000"};
    const std::vector<std::string> without_player = {"Pause",      "..........", "....a.....",
                                                     "..........", "..........", "0000000000"};
    auto plain = scene(with_player);
    const tone normal = tone_of(render(*plain));
    struct row {
        const char* what;
        bool has_player;
        void (*set)(play_scene&);
        bool effect;
    };
    const row cases[] = {
        {"running", true, [](play_scene&) {}, false},
        {"paused", true, [](play_scene& s) { s.paused = true; }, true},
        {"petrified", true, [](play_scene& s) { s.player->state = player_state::petrified; }, true},
        {"fallen", true, [](play_scene& s) { s.player->state = player_state::fallen; }, true},
        {"restarting", true,
         [](play_scene& s) {
             s.ending = true;
             s.result = play_result::restart_level;
         },
         true},
        {"quitting", true,
         [](play_scene& s) {
             s.ending = true;
             s.result = play_result::quit_to_menu;
         },
         true},
        {"completed", true,
         [](play_scene& s) {
             s.ending = true;
             s.result = play_result::level_completed;
         },
         false},
        {"no player", false, [](play_scene&) {}, false},
        {"no player, paused", false, [](play_scene& s) { s.paused = true; }, true},
        {"no player, quitting", false,
         [](play_scene& s) {
             s.ending = true;
             s.result = play_result::quit_to_menu;
         },
         true},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = scene(c.has_player ? with_player : without_player);
        c.set(*s);
        const tone t = tone_of(render(*s));
        // The effect presses the picture into a grey band: the pit's black comes out at least
        // a mid-dark grey.
        if (c.effect) {
            EXPECT_LT(t.spread, 0.5 * normal.spread);
            EXPECT_GE(t.dark, 3 * 60);
        } else {
            EXPECT_GT(t.spread, 0.9 * normal.spread);
            EXPECT_LT(t.dark, 3 * 30);
        }
    }
}

TEST_F(play_drawing, the_noise_fade_shows_in_the_first_nine_and_last_ten_frames) {
    // No light and no block: a smooth picture in which the noise's grains stand out.
    auto s = scene({"Noise", "..........", ".........."});
    struct row {
        std::uint32_t frame;
        bool ending;
        std::uint8_t fade;
        bool noise;
    };
    const row cases[] = {{1, false, 70, true},   {9, false, 70, true}, {10, false, 70, false},
                         {500, true, 10, false}, {500, true, 9, true}, {500, true, 1, true}};
    for (const row& c : cases) {
        SCOPED_TRACE(::testing::Message() << "frame " << c.frame << " fade " << int(c.fade));
        s->frame = c.frame;
        s->ending = c.ending;
        s->fade = c.fade;
        s->result = play_result::level_completed;
        frame f = render(*s);
        // Steps between neighbouring picture pixels (2 x 2 window pixels) in the lower half.
        int grains = 0;
        for (int y = 0; y < 256; y += 2)
            for (int x = 0; x + 2 < 512; x += 2)
                grains += std::abs(brightness(f.at(x, y)) - brightness(f.at(x + 2, y))) > 30;
        if (c.noise)
            EXPECT_GT(grains, 200);
        else
            EXPECT_EQ(grains, 0);
    }
}

TEST_F(play_drawing, pink_output_only_with_the_pink_theme_and_gl_state_after_draw) {
    for (bool pink : {false, true}) {
        SCOPED_TRACE(pink);
        // Every pass at once: a light, a block, a disc, a live player with its ability light,
        // the pause effect.
        auto s =
            scene({"State", "..........", "....a.....", "..........", ".........S", "0000000000"});
        s->pink_theme = pink;
        s->paused = true;
        s->player->light_size = 30;
        s->lights.emplace_back(s->player->x, s->player->y, false);
        s->lights.back().set_size(30);
        s->shadow_caster = new light(120, 20, false);
        s->shadow_caster->set_size(15);
        glMatrixMode(GL_MODELVIEW);
        frame f = render(*s);
        delete s->shadow_caster;
        s->shadow_caster = nullptr;

        // Pinks and violets hold more blue than green; lit stone and the green air less, even
        // with most of their colour drained by the pause effect.
        const auto sums = channel_sums(f);
        if (pink)
            EXPECT_GT(sums[2], 1.2 * sums[1]);
        else
            EXPECT_GT(sums[1], sums[2]);

        GLdouble m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0 : 0.0) << i;
        EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
        ASSERT_NE(lumo::framebuffer_dimensions, nullptr);
        EXPECT_EQ(*lumo::framebuffer_dimensions, lumo::dimensions(512, 512));
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(GLuint(program), lumo::basic_shader->program);
        // Every light that was worked out returned the stencil to 0.
        std::vector<unsigned char> stencil(512 * 512);
        glReadPixels(0, 0, 512, 512, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
        EXPECT_EQ(std::count(stencil.begin(), stencil.end(), 0), 512 * 512);
    }
}

TEST_F(play_drawing, the_sample_levels_draw_whole_frames) {
    for (int level = 1; level <= 4; ++level) {
        SCOPED_TRACE(level);
        play_scene s(nullptr, "First light", static_cast<std::uint8_t>(level), play_scene::stepped);
        ASSERT_NE(s.player, nullptr);
        for (int i = 0; i < 100; ++i) s.step_frame(true);
        frame f = read_frame();
        // Light and dark both on screen, the player's black silhouette among them.
        int darkest = 765, brightest = 0;
        for (std::size_t i = 0; i < f.bytes.size(); i += 4) {
            const int b = f.bytes[i] + f.bytes[i + 1] + f.bytes[i + 2];
            darkest = std::min(darkest, b);
            brightest = std::max(brightest, b);
        }
        EXPECT_LT(darkest, 60);
        EXPECT_GT(brightest, 300);
        if (level != 1) continue;
        save_png(f, test_paths::build("first_light_frame.png"));
    }
}

TEST_F(play_drawing, a_map_that_cannot_be_read_still_draws) {
    // No grid, no player, no lights: the scene runs with its placeholder block.
    play_scene s(nullptr, "missing", 1, play_scene::stepped);
    for (int i = 0; i < 12; ++i) s.step_frame(true);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(*lumo::framebuffer_dimensions, lumo::dimensions(512, 512));
}

TEST_F(play_drawing, a_wall_starts_on_the_picture_pixel_of_its_cell) {
    // Stone from x 30 on, lit from the air to its left; the view's corner off the origin.
    auto s = scene({"Side", "..........", ".a.000000.", "...000000.", "...000000."});
    s->camera_x = -10;
    s->camera_y = -20;
    const frame f = render(*s);
    for (float y : {25.0f, 35.0f}) {
        const rgba air = at_world(f, 29.75f, y, -10, -20), stone = at_world(f, 30.25f, y, -10, -20);
        printf("y %g air %d %d %d stone %d %d %d\n", y, air[0], air[1], air[2], stone[0], stone[1],
               stone[2]);
        EXPECT_LT(air[0], air[1]) << y;
        EXPECT_GT(stone[0], stone[1]) << y;
    }
}
