// The play scene's picture with lights scissored to their reach, off-screen edges and blocks
// left out and the post pass run in the final stretch is the plain picture, byte for byte: on
// frames of every shipped level and on a stress map seen from many places, with the shadow disc
// and lights of every reach.
// Depends on: game play scene, level elements; lumo window, archives, maths; the built game
// content.
#include "scenes/play_scene.h"

#include "../../framework/gl_fixture.h"
#include "log.h"
#include "maths.h"
#include "../game_window.h"
#include "test_paths.h"
#include "texture.h"
#include "window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace gl_fixture;
namespace fs = std::filesystem;

namespace {

class play_plain : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        lumo::set_logging(false);
        game_window::use_game_archives();
        // The game's texture settings: frame copies drawn back pixel by pixel.
        lumo::set_texture_wrap(GL_CLAMP);
        lumo::set_texture_filter(GL_NEAREST);
        lumo::set_texture_mipmap(2);
        lumo::set_stencil_bits(8);
        ASSERT_TRUE(lumo::open_window(512, 512, false));
        lumo::set_stencil_bits(0);
        glClearColor(0, 150 / 255.0f, 75 / 255.0f, 1);
        // No keys held and no sounds: the level runs by itself.
        player_key_reader = [](int) { return 0; };
        player_sound_player = [](sound&) {};
        old_dir = fs::current_path();
        const std::string dir = test_paths::scratch_dir("play_plain");
        fs::create_directories(fs::path(dir) / "content/maps");
        fs::copy(test_paths::game("content/maps"), fs::path(dir) / "content/maps",
                 fs::copy_options::recursive);
        fs::current_path(dir);
    }
    static void TearDownTestSuite() {
        fs::current_path(old_dir);
        lumo::quit();
        lumo::set_logging(true);
    }

    static frame drawn(play_scene& s, bool plain) {
        s.plain_drawing = plain;
        lumo::seed_random(19);
        s.draw();
        return read_frame();
    }

    // Both drawings of the scene as it stands; on a difference, the first pixel that differs.
    static void expect_same_picture(play_scene& s) {
        const frame plain = drawn(s, true);
        const frame culled = drawn(s, false);
        ASSERT_EQ(plain.bytes.size(), culled.bytes.size());
        const auto at = std::mismatch(plain.bytes.begin(), plain.bytes.end(), culled.bytes.begin());
        if (at.first == plain.bytes.end()) return;
        const std::size_t pixel = static_cast<std::size_t>(at.first - plain.bytes.begin()) / 4;
        ADD_FAILURE() << "first difference at x " << pixel % plain.width << ", y "
                      << pixel / plain.width << " (from the bottom)";
    }

    static fs::path old_dir;
};
fs::path play_plain::old_dir;

} // namespace

TEST_F(play_plain, every_shipped_level_looks_the_same) {
    int levels = 0;
    for (const fs::directory_entry& e : fs::directory_iterator("content/maps")) {
        const std::string episode = e.path().filename().string();
        for (int n = 1; fs::exists(e.path() / (std::to_string(n) + ".txt")); ++n) {
            SCOPED_TRACE(episode + " " + std::to_string(n));
            auto s = std::make_unique<play_scene>(
                nullptr, episode.c_str(), static_cast<std::uint8_t>(n), play_scene::stepped);
            // Past the opening noise, and then once the lights have moved on.
            for (int frames : {10, 90}) {
                for (int i = 0; i < frames; ++i) s->step_frame(false);
                expect_same_picture(*s);
            }
            ++levels;
        }
    }
    EXPECT_GT(levels, 0);
}

TEST_F(play_plain, a_stress_map_looks_the_same_from_everywhere) {
    // Lights of every reach (the size lines), in and out of view, among many edges.
    fs::create_directories("content/maps/stress");
    std::ofstream map("content/maps/stress/1.txt", std::ios::binary | std::ios::trunc);
    map << "Stress\n";
    const char* rows[] = {
        "000000000000000000000000000000000000000000000000000000000000",
        "0.a......0...........b.......0000.........c............d...0",
        "0...00.......000...........................0.......0.......0",
        "0.......0..........e..0..........0.00............0.....0...0",
        "0...0......00.............00.........f.......00............0",
        "0......0.........0....0........0.........0........g....0...0",
        "0.00.......0........0.....0.........00..........0........000",
        "0....h.........0.............0..........i.............0....0",
        "0........00..........0000...........0..........0...j......00",
        "0..0.........0...........k.......0.........00..............0",
        "0......S........0.....0..........l......0.........0....m...0",
        "000000000000000000000000000000000000000000000000000000000000",
    };
    for (const char* r : rows) map << r << '\n';
    map << "--\n2\n";
    const struct {
        char light;
        const char* size;
    } sizes[] = {{'a', "60"},  {'b', "25"}, {'c', "120"}, {'d', "0"},   {'e', "300"},
                 {'f', "7.5"}, {'g', "-3"}, {'h', "45"},  {'i', "200"}, {'k', "90"}};
    for (const auto& s : sizes) map << s.light << ":\nsz " << s.size << '\n';
    map.close();

    auto s = std::make_unique<play_scene>(nullptr, "stress", 1, play_scene::stepped);
    for (int i = 0; i < 10; ++i) s->step_frame(false);
    ASSERT_GT(s->lights.size(), 10u);
    // The whole map in view, its corners, and places beyond it.
    const float cameras[][2] = {{0, 0},     {-120, -100}, {137.3f, 11.7f}, {350.5f, -60.25f},
                                {420, 40},  {600, 300},   {-400, 0},       {95.75f, 199.5f},
                                {-250, 90}, {255, -255}};
    for (bool with_disc : {false, true})
        for (const auto& c : cameras) {
            SCOPED_TRACE(std::to_string(c[0]) + ", " + std::to_string(c[1]) +
                         (with_disc ? " with the disc" : ""));
            s->camera_x = c[0];
            s->camera_y = c[1];
            if (with_disc) {
                s->shadow_caster = new light(c[0] + 140, c[1] + 60, false);
                s->shadow_caster->set_size(18);
            }
            expect_same_picture(*s);
            delete s->shadow_caster;
            s->shadow_caster = nullptr;
        }
}
