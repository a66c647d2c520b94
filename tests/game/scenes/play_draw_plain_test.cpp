// The play scene's picture with lights scissored to what their shadows leave of their reach,
// off-screen edges, blocks and texts left out, only the corner cleared, the passes that write an
// alpha of 1 unblended and the post pass run in the final stretch is the plain picture, byte for
// byte: on frames of every shipped level, through the opening noise, the pause, the pink theme
// and the ending, on a stress map seen from many places, with the shadow disc and lights of every
// reach, with texts across and just beyond every edge of the view, and in the frames of a level
// that draw the player's own light and disc.
// Depends on: game play scene, level elements; plain_picture.h.
#include "scenes/play_scene.h"

#include "plain_picture.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The ability keys are held while this is set; no other key ever is.
bool abilities_held = false;

class play_plain : public plain_picture_test {
  protected:
    static void SetUpTestSuite() {
        open_game_window("play_plain");
        // No keys held and no sounds: the level runs by itself.
        player_key_reader = [](int) { return 0; };
        player_sound_player = [](sound&) {};
        // Other tests' windows on the same display may take the focus, which would pause the level.
        play_window_active = [] { return true; };
    }
    static void TearDownTestSuite() { close_game_window(); }
};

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

TEST_F(play_plain, the_opening_noise_the_pause_the_pink_theme_and_the_ending_look_the_same) {
    auto s = std::make_unique<play_scene>(nullptr, "Shadow play", 3, play_scene::stepped);
    for (int i = 0; i < 3; ++i) s->step_frame(false);
    {
        SCOPED_TRACE("opening noise");
        expect_same_picture(*s);
    }
    for (int i = 0; i < 30; ++i) s->step_frame(false);
    const struct {
        const char* name;
        bool paused, pink, ending;
        std::uint8_t fade;
    } states[] = {
        {"paused", true, false, false, 70},
        {"pink", false, true, false, 70},
        {"paused and pink", true, true, false, 70},
        {"ending", false, false, true, 40},
        {"ending in the noise", false, true, true, 5},
    };
    for (const auto& st : states) {
        SCOPED_TRACE(st.name);
        s->paused = st.paused;
        s->pink_theme = st.pink;
        s->ending = st.ending;
        s->fade = st.fade;
        expect_same_picture(*s);
    }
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

TEST_F(play_plain, texts_across_and_beyond_the_edges_of_the_view_look_the_same) {
    // Texts whose glyphs reach into the view across each edge and corner by a little, stop just
    // short of it or lie well outside, seen from a view that puts them there and from views a
    // fraction of a unit off it.
    const float cx = 300.25f, cy = 200.75f, view = 256;
    const std::string words = " W_g|W"; // ink out to the glyph boxes' sides, and descenders
    const float half_width = 0.5f * static_cast<float>(words.size()) * 18 * 0.3848684211f;
    const float height = 18;
    std::ostringstream map;
    map.precision(9);
    map << "Texts\n000000\n0.a..0\n0....0\n000000\n--\n";
    auto text = [&](float left, float top) {
        map << "tx " << left + half_width << ' ' << top << " 0" << words << '\n';
    };
    const float middle_x = cx + view / 2 - half_width, middle_y = cy + view / 2;
    text(middle_x, middle_y);
    // How far each box reaches into the view; below 0, how far it stays out.
    for (float reach : {30.0f, 2.5f, 1.5f, 0.5f, -0.5f, -1.5f, -3.0f}) {
        const float left_in = cx + reach - 2 * half_width, right_in = cx + view - reach;
        const float top_in = cy + reach - height, bottom_in = cy + view - reach;
        text(left_in, middle_y);
        text(right_in, middle_y);
        text(middle_x, top_in);
        text(middle_x, bottom_in);
        text(left_in, top_in);
        text(right_in, bottom_in);
    }
    text(cx - 2000, cy + 40); // far away
    fs::create_directories("content/maps/texts");
    std::ofstream("content/maps/texts/1.txt", std::ios::binary | std::ios::trunc) << map.str();

    auto s = std::make_unique<play_scene>(nullptr, "texts", 1, play_scene::stepped);
    for (int i = 0; i < 10; ++i) s->step_frame(false);
    ASSERT_EQ(s->map_texts.size(), 44u);
    for (const float shift : {0.0f, 0.5f, -0.75f}) {
        SCOPED_TRACE(shift);
        s->camera_x = cx + shift;
        s->camera_y = cy - shift;
        expect_same_picture(*s);
    }
}

TEST_F(play_plain, frames_with_the_players_light_and_disc_look_the_same) {
    // Both abilities used at once: two runs of one level in step, one drawn the plain way, each
    // frame drawn by the frame itself, which makes the light and the disc before it draws and
    // removes them after.
    fs::create_directories("content/maps/abilities");
    std::ofstream("content/maps/abilities/1.txt", std::ios::binary | std::ios::trunc)
        << "Abilities\n"
           "0000000000000000000000000\n"
           "0.......a...............0\n"
           "0.......................0\n"
           "0.....0.......00........0\n"
           "0..S....................0\n"
           "0000000000000000000000000\n" // the disc opens it under the player
           "0..........b............0\n"
           "0.......................0\n"
           "0000000000000000000000000\n"
           "--\n1\n2\n";
    player_key_reader = [](int key) {
        return abilities_held && (key == '1' || key == '2') ? 1 : 0;
    };
    std::unique_ptr<play_scene> runs[2];
    for (auto& run : runs) {
        lumo::seed_random(5); // the title's turn
        run = std::make_unique<play_scene>(nullptr, "abilities", 1, play_scene::stepped);
    }
    runs[0]->plain_drawing = true;
    for (int frame = 1; frame <= 380; ++frame) {
        // Both are ready 200 frames in; the light lasts about 180 frames, the disc as long.
        abilities_held = frame == 210;
        const bool compare = frame == 212 || frame == 260 || frame == 330 || frame == 375;
        gl_fixture::frame pictures[2];
        for (int i = 0; i < 2; ++i) {
            play_scene& s = *runs[i];
            if (compare) {
                ASSERT_GT(s.player->get_light_size(), 0) << frame;
                ASSERT_GT(s.player->get_shadow_size(), 0) << frame;
                mark_window();
            }
            lumo::seed_random(static_cast<std::uint32_t>(frame));
            s.step_frame(compare);
            if (compare) pictures[i] = gl_fixture::read_frame();
        }
        if (!compare) continue;
        SCOPED_TRACE(frame);
        expect_same_frames(pictures[0], pictures[1]);
    }
    abilities_held = false;
    player_key_reader = [](int) { return 0; };
}
