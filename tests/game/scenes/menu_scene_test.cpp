// The menu scene stepped frame by frame with scripted keys, no drawing and no audio: the volume
// keys' repeat schedule, the episode list, and what the scene reports after each way it ends.
// Depends on: menu scene, settings files, sound (silent), test paths, log capture.
#include "scenes/menu_scene.h"

#include "../../framework/gl_fixture.h"
#include "../game_window.h"
#include "../stepped_clock.h"
#include "browser.h"
#include "maths.h"
#include "scenes/completion_scene.h"
#include "log_capture.h"
#include "scenes/maker.h"
#include "scenes/title_header.h"
#include "world/key_reader.h"
#include "files/settings_files.h"
#include "fps.h"
#include "audio/sound.h"
#include "soundsys_testing.h"
#include "test_paths.h"
#include "window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::set<int> held;
int scripted_key(int key) {
    return held.count(key) ? 1 : 0;
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class menu_scene_test : public ::testing::Test {
  protected:
    // The header and the completion scene make their programs at once: they need a context,
    // though nothing is drawn.
    static void SetUpTestSuite() {
        log_capture quiet;
        ASSERT_TRUE(lumo::open_window(64, 64, false)) << lumo::get_error_string();
    }
    static void TearDownTestSuite() { lumo::quit(); }

    void SetUp() override {
        // Particles, shakes and noise take random turns: the same ones every run.
        lumo::seed_random(1);
        dir = test_paths::scratch_dir(
            std::string("menu_scene_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        old_dir = fs::current_path();
        fs::current_path(dir);
        fs::create_directories("content/maps");
        cached_music_volume = 255;
        cached_sound_volume = 255;
        held.clear();
        old_reader = player_key_reader;
        player_key_reader = scripted_key;
    }
    void TearDown() override {
        player_key_reader = old_reader;
        held.clear();
        fs::current_path(old_dir);
    }

    // Runs n frames with these keys held; true when the last of them ended the scene.
    bool frames(menu_scene& scene, int n, std::set<int> keys = {}) {
        held = std::move(keys);
        bool last = false;
        for (int i = 0; i < n; ++i) last = scene.step_frame();
        return last;
    }
    // One frame with the key held, one with nothing held.
    void press(menu_scene& scene, int key) {
        frames(scene, 1, {key});
        frames(scene, 1);
    }
    std::vector<std::string> texts(const menu_scene& scene) {
        std::vector<std::string> out;
        for (const auto& item : scene.page_menu.shown) out.push_back(item.text);
        return out;
    }

    std::string dir;
    fs::path old_dir;
    int (*old_reader)(int) = nullptr;
    log_capture logs;
    sound music{"content/music/none.ogg", true, true};
};

TEST_F(menu_scene_test, volume_keys_step_on_their_schedule_and_stop_at_the_ends) {
    write_file("content/settings.dat", std::string("\x50\x0a\x00\x00", 4)); // music 80, sound 10
    menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
    frames(scene, 1);
    press(scene, lumo::key::down);
    press(scene, lumo::key::enter);
    ASSERT_EQ(scene.page, menu_page::settings);
    ASSERT_EQ(texts(scene)[0], "Music volume: 80");

    // Held frames on which the value moves: 6, 12, then every second to 22, every frame from 24.
    const std::set<int> steps = {6, 12, 14, 16, 18, 20, 22};
    int expected = 80;
    held = {lumo::key::right};
    for (int f = 1; f <= 30; ++f) {
        scene.step_frame();
        if (steps.count(f) || f >= 24) ++expected;
        ASSERT_EQ(scene.music_volume, expected) << "held frame " << f;
    }
    EXPECT_EQ(texts(scene)[0], "Music volume: " + std::to_string(expected));
    EXPECT_EQ(cached_music_volume, expected);

    // A new press counts from the start again; five frames change nothing.
    frames(scene, 1);
    frames(scene, 5, {lumo::key::left});
    frames(scene, 1);
    EXPECT_EQ(scene.music_volume, expected);
    // Both ways held: right counts.
    frames(scene, 6, {lumo::key::left, lumo::key::right});
    EXPECT_EQ(scene.music_volume, expected + 1);
    frames(scene, 1);

    // Held long enough, the value stops at 100 and stays there.
    frames(scene, 200, {lumo::key::right});
    EXPECT_EQ(scene.music_volume, 100);
    EXPECT_EQ(texts(scene)[0], "Music volume: 100");
    frames(scene, 1);

    // The sound volume, moved down to the bottom end; the selection cannot move meanwhile.
    press(scene, lumo::key::down);
    ASSERT_EQ(scene.selection, 1);
    frames(scene, 1, {lumo::key::left});
    frames(scene, 99, {lumo::key::left, lumo::key::up});
    EXPECT_EQ(scene.selection, 1);
    EXPECT_EQ(scene.sound_volume, 0);
    EXPECT_EQ(texts(scene)[1], "Sound volume: 0");
    frames(scene, 1);

    // Nothing is written until the page is left; ESC saves both.
    EXPECT_EQ(test_paths::read_file("content/settings.dat"), std::string("\x50\x0a\x00\x00", 4));
    press(scene, lumo::key::esc);
    EXPECT_EQ(scene.page, menu_page::main_menu);
    EXPECT_EQ(test_paths::read_file("content/settings.dat"), std::string("\x64\x00\x00\x00", 4));
}

TEST_F(menu_scene_test, episodes_listed_in_name_order_with_challenge_levels_last) {
    for (const char* name : {"Zeta", "Challenge levels", "Alpha", "challenge levels"})
        write_file(fs::path("content/maps") / name / "1.txt", "First\n");
    write_file("content/maps/No first level/2.txt", "Second\n");
    write_file("content/maps/notes.txt", "not an episode\n");
    write_file(fs::path("content/maps") / std::string(50, 'x') / "1.txt", "Too long a name\n");
    // Opening a FIFO to read would wait for a writer forever.
    fs::create_directories("content/maps/AAA fifo");
    ASSERT_EQ(mkfifo("content/maps/AAA fifo/1.txt", 0644), 0);

    menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
    frames(scene, 1);
    logs.clear();
    press(scene, lumo::key::enter);
    ASSERT_EQ(scene.page, menu_page::episodes);
    EXPECT_EQ(logs.out(),
              "Warning: not a regular file, taken as missing: content/maps/AAA fifo/1.txt\n");
    // Case is ignored in the order; only the exact name "Challenge levels" goes last.
    const std::vector<std::string> expected = {"Alpha", "challenge levels", "Zeta",
                                               "Challenge levels"};
    EXPECT_EQ(scene.episodes, expected);
    std::vector<std::string> items = expected;
    items.push_back("Back");
    EXPECT_EQ(texts(scene), items);

    // Without the maps folder the page holds only "Back", and the log says why.
    press(scene, lumo::key::esc);
    fs::remove_all("content/maps");
    logs.clear();
    press(scene, lumo::key::enter);
    EXPECT_EQ(texts(scene), std::vector<std::string>{"Back"});
    EXPECT_NE(logs.err().find("Couldn't open maps directory!"), std::string::npos);
}

TEST_F(menu_scene_test, change_theme_saves_the_choice_and_the_picture_follows) {
    write_file("content/settings.dat", std::string("\x50\x64\x01\x00", 4)); // unlocked, off
    menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
    ASSERT_EQ(texts(scene)[1], "Change theme");
    frames(scene, 1);
    press(scene, lumo::key::down);
    press(scene, lumo::key::enter);
    EXPECT_TRUE(scene.pink_on);
    EXPECT_EQ(test_paths::read_file("content/settings.dat"), std::string("\x50\x64\x01\x01", 4));
    EXPECT_EQ(scene.page, menu_page::main_menu);
    // The blend follows by 0.08 a frame from the frame after the choice.
    EXPECT_NEAR(scene.theme_blend, 0.07f, 1e-4);
    frames(scene, 5);
    EXPECT_NEAR(scene.theme_blend, 0.47f, 1e-4);
    EXPECT_EQ(scene.header->pink_blend, 6) << "the header's pink title burns in as well";
    // Back again halfway: the blend turns from where it is.
    press(scene, lumo::key::enter);
    EXPECT_FALSE(scene.pink_on);
    EXPECT_NEAR(scene.theme_blend, 0.47f, 1e-4);
    EXPECT_EQ(test_paths::read_file("content/settings.dat"), std::string("\x50\x64\x01\x00", 4));
    frames(scene, 3);
    EXPECT_NEAR(scene.theme_blend, 0.23f, 1e-4);
    frames(scene, 4); // and stops at its end
    EXPECT_FLOAT_EQ(scene.theme_blend, -0.01f);
}

TEST_F(menu_scene_test, keys_held_from_before_do_nothing_and_a_held_key_acts_once) {
    write_file("content/maps/Alpha/1.txt", "First\n");
    write_file("content/settings.dat", std::string("\x50\x64\x01\x00", 4)); // unlocked, off
    menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
    // The ENTER and DOWN that ended the previous scene are still held.
    frames(scene, 10, {lumo::key::enter, lumo::key::down});
    EXPECT_EQ(scene.page, menu_page::main_menu);
    EXPECT_EQ(scene.selection, 0);
    frames(scene, 1);

    frames(scene, 10, {lumo::key::down});
    EXPECT_EQ(scene.selection, 1) << "one step for a held key";
    EXPECT_EQ(scene.page_menu.selection, 1);
    frames(scene, 1);
    frames(scene, 10, {lumo::key::enter}); // "Change theme"
    EXPECT_TRUE(scene.pink_on) << "changed once, not back and forth";
    frames(scene, 1);
    press(scene, lumo::key::up);
    frames(scene, 10, {lumo::key::enter}); // "Start playing", then the episode were it held
    EXPECT_EQ(scene.page, menu_page::episodes);
}

TEST_F(menu_scene_test, the_web_item_opens_the_page_once_per_press_and_the_page_stays) {
    // An opener that notes each address it is given, one line per start.
    const std::string opened = dir + "/opened.txt";
    write_file(dir + "/opener.sh", "#!/bin/sh\necho \"$1\" >> '" + opened + "'\n");
    fs::permissions(dir + "/opener.sh", fs::perms::owner_all);
    platform::set_address_opener((dir + "/opener.sh").c_str());
    menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
    frames(scene, 1);
    press(scene, lumo::key::down);
    press(scene, lumo::key::down);
    press(scene, lumo::key::enter); // "Credits"
    ASSERT_EQ(scene.page, menu_page::credits);
    frames(scene, 10, {lumo::key::enter}); // the web item, held
    frames(scene, 1);
    press(scene, lumo::key::space);
    EXPECT_EQ(scene.page, menu_page::credits);
    std::string lines;
    for (int n = 0; n < 500 && std::count(lines.begin(), lines.end(), '\n') < 2; ++n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lines = test_paths::read_file(opened);
    }
    EXPECT_EQ(lines, maker_web_address() + "\n" + maker_web_address() + "\n");
    platform::set_address_opener(nullptr);
}

TEST_F(menu_scene_test, levels_beyond_the_progress_are_listed_in_the_locked_style) {
    for (int n = 1; n <= 3; ++n)
        write_file("content/maps/Alpha/" + std::to_string(n) + ".txt", "Level\n");
    const struct {
        char progress;
        bool style[3];
    } rows[] = {{0, {true, false, false}},
                {1, {true, false, false}},
                {2, {true, true, false}},
                {3, {true, true, true}},
                {char(255), {true, true, true}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(std::uint8_t(r.progress)));
        write_file("content/maps/Alpha/progress.dat", std::string(1, r.progress));
        menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
        frames(scene, 1);
        press(scene, lumo::key::enter);
        press(scene, lumo::key::enter);
        ASSERT_EQ(scene.page, menu_page::levels);
        ASSERT_EQ(scene.page_menu.count(), 4);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(scene.page_menu.shown[i].style, r.style[i]) << i;
        EXPECT_TRUE(scene.page_menu.shown[3].style) << "Back";
    }
}

TEST_F(menu_scene_test, every_key_of_a_role_does_its_part) {
    write_file("content/maps/Alpha/1.txt", "First\n");
    enum role { up, down, left, right, choose };
    const struct {
        role r;
        int key;
    } keys[] = {{up, lumo::key::up},
                {up, 'W'},
                {up, lumo::key::kp_0 + 8},
                {down, lumo::key::down},
                {down, 'S'},
                {down, lumo::key::kp_0 + 2},
                {left, lumo::key::left},
                {left, 'A'},
                {left, lumo::key::kp_0 + 4},
                {right, lumo::key::right},
                {right, 'D'},
                {right, lumo::key::kp_0 + 6},
                {choose, lumo::key::enter},
                {choose, lumo::key::space},
                {choose, lumo::key::kp_enter}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
        frames(scene, 1);
        switch (k.r) {
        case up: // from the first line round to the last
            press(scene, k.key);
            EXPECT_EQ(scene.selection, 3);
            break;
        case down:
            press(scene, k.key);
            EXPECT_EQ(scene.selection, 1);
            break;
        case left:
        case right: { // the music volume, on the sixth frame held
            press(scene, lumo::key::down);
            press(scene, lumo::key::enter);
            ASSERT_EQ(scene.page, menu_page::settings);
            const int before = scene.music_volume;
            frames(scene, 6, {k.key});
            EXPECT_EQ(scene.music_volume, before + (k.r == left ? -1 : 1));
            break;
        }
        case choose:
            press(scene, k.key);
            EXPECT_EQ(scene.page, menu_page::episodes);
            break;
        }
    }
}

TEST_F(menu_scene_test, moves_wrap_round_and_back_leads_one_page_up) {
    write_file("content/maps/Alpha/1.txt", "First\n");
    write_file("content/maps/Alpha/2.txt", "Second\n");
    menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
    frames(scene, 1);
    press(scene, lumo::key::up);
    EXPECT_EQ(scene.selection, 3) << "\"Quit game\"";
    press(scene, lumo::key::up);
    EXPECT_EQ(scene.selection, 2);
    press(scene, lumo::key::down);
    press(scene, lumo::key::down);
    EXPECT_EQ(scene.selection, 0);
    EXPECT_EQ(scene.page_menu.selection, 0);

    // Into the levels, then "Back" twice: the episodes, then the main page.
    press(scene, lumo::key::enter);
    press(scene, lumo::key::enter);
    ASSERT_EQ(scene.page, menu_page::levels);
    press(scene, lumo::key::up);
    press(scene, lumo::key::enter);
    EXPECT_EQ(scene.page, menu_page::episodes);
    EXPECT_EQ(scene.selection, 0);
    press(scene, lumo::key::up);
    press(scene, lumo::key::enter);
    EXPECT_EQ(scene.page, menu_page::main_menu);
    // ESC does the same from the levels and the episodes.
    press(scene, lumo::key::enter);
    press(scene, lumo::key::enter);
    press(scene, lumo::key::esc);
    EXPECT_EQ(scene.page, menu_page::episodes);
    press(scene, lumo::key::esc);
    EXPECT_EQ(scene.page, menu_page::main_menu);
    EXPECT_FALSE(scene.leaving);
}

TEST_F(menu_scene_test, every_page_lays_out_its_lines) {
    for (const char* name : {"Alpha", "Beta"})
        write_file(fs::path("content/maps") / name / "1.txt", "First\n");
    write_file("content/maps/Alpha/2.txt", "Second\n");
    write_file("content/maps/Alpha/3.txt", "Third\n");
    struct line {
        std::string text;
        float y;
        bool style = true; // false: the locked style
    };
    // Column lines stand in their band, which scrolls them; the plain lines keep their place.
    auto check = [&](const menu_scene& scene, const std::vector<line>& expected) {
        ASSERT_EQ(scene.page_menu.count(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(scene.page_menu.shown[i].text, expected[i].text);
            EXPECT_FLOAT_EQ(scene.page_menu.shown[i].get_y(), expected[i].y) << i;
            EXPECT_FLOAT_EQ(scene.page_menu.shown[i].get_x(), 0) << i;
            EXPECT_EQ(scene.page_menu.shown[i].style, expected[i].style) << i;
        }
    };
    write_file("content/settings.dat", std::string("\x50\x64\x00\x00", 4));
    menu_scene plain(&music, menu_mode::first_start, "", menu_scene::stepped);
    check(plain,
          {{"Start playing", -1.0f}, {"Settings", 0.5f}, {"Credits", 2.0f}, {"Quit game", 3.5f}});

    write_file("content/settings.dat", std::string("\x50\x64\x01\x00", 4));
    menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
    check(scene, {{"Start playing", -1.3f},
                  {"Change theme", -0.1f},
                  {"Settings", 1.1f},
                  {"Credits", 2.3f},
                  {"Quit game", 3.5f}});
    frames(scene, 1);
    press(scene, lumo::key::enter);
    check(scene, {{"Alpha", -1.5f}, {"Beta", -0.5f}, {"Back", 2.0f}});
    EXPECT_EQ(scene.page_menu.shown[0].band_bottom, 0.0f);
    press(scene, lumo::key::enter);
    check(scene,
          {{"First", -1.5f}, {"Second", -0.7f, false}, {"Third", 0.1f, false}, {"Back", 3.0f}});
    EXPECT_EQ(scene.page_menu.shown[2].band_bottom, 1.0f);
    press(scene, lumo::key::esc);
    press(scene, lumo::key::esc);
    press(scene, lumo::key::down);
    press(scene, lumo::key::down);
    press(scene, lumo::key::enter);
    check(scene, {{"Music volume: 80", -1.5f}, {"Sound volume: 100", 0}, {"Back", 2.0f}});
    press(scene, lumo::key::esc);
    press(scene, lumo::key::down);
    press(scene, lumo::key::down);
    press(scene, lumo::key::down);
    press(scene, lumo::key::enter);
    check(scene, {{maker_page_text, 2.0f}, {"Back", 3.5f}});
}

TEST_F(menu_scene_test, the_lists_stop_at_128_with_challenge_levels_kept_last) {
    for (int i = 0; i < 130; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "E%03d", i);
        write_file(fs::path("content/maps") / name / "1.txt", "First\n");
    }
    write_file("content/maps/Challenge levels/1.txt", "Hard\n");
    menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
    frames(scene, 1);
    press(scene, lumo::key::enter);
    ASSERT_EQ(scene.episodes.size(), 128u);
    EXPECT_EQ(scene.episodes[126], "E126");
    EXPECT_EQ(scene.episodes.back(), "Challenge levels");
    ASSERT_EQ(scene.page_menu.count(), 129);
    EXPECT_EQ(scene.page_menu.shown[127].text, "Challenge levels");
    EXPECT_EQ(scene.page_menu.shown[128].text, "Back");
    EXPECT_NE(logs.err().find("Too many episodes"), std::string::npos);

    // An episode of 129 levels: the first 128 listed, then Back.
    for (int level = 1; level <= 129; ++level)
        write_file(fs::path("content/maps/E000") / (std::to_string(level) + ".txt"), "Level\n");
    press(scene, lumo::key::enter);
    ASSERT_EQ(scene.page_menu.count(), 129);
    EXPECT_EQ(scene.level_count(), 128);
    EXPECT_EQ(scene.page_menu.shown[128].text, "Back");
    EXPECT_NE(logs.err().find("Too many levels; only the first 128 are listed"), std::string::npos);
}

TEST_F(menu_scene_test, the_credits_roll_on_only_while_their_page_shows) {
    menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
    frames(scene, 30);
    EXPECT_EQ(scene.credits_roll.frame, 0);
    press(scene, lumo::key::down);
    press(scene, lumo::key::down);
    press(scene, lumo::key::enter);
    const int start = scene.credits_roll.frame;
    frames(scene, 30);
    EXPECT_EQ(scene.credits_roll.frame, start + 30);
}

// The borrowed music with audio on: silent after an episode and full from frame 60, turned round
// with the theme, and fading out with the leave.
TEST_F(menu_scene_test, music_level_and_direction_follow_the_scene) {
    audio_init();
    ASSERT_TRUE(audio_ok);
    {
        sound tune(test_paths::game("content/music/afterglow.ogg"), true, true);
        ASSERT_TRUE(tune.loaded);
        const auto frequency = [&] {
            float f = 0;
            FMOD_Channel_GetFrequency(tune.channel, &f);
            return f;
        };
        {
            menu_scene scene(&tune, menu_mode::episode_completed, "Alpha", menu_scene::stepped);
            EXPECT_EQ(tune.volume_factor, 0.0f);
            frames(scene, 30);
            EXPECT_NEAR(tune.volume_factor, 0.5f, 1e-6);
            frames(scene, 40);
            EXPECT_EQ(tune.volume_factor, 1.0f);
        }

        // The first menu finds the music playing and turns it to the stored theme's direction.
        write_file("content/settings.dat", std::string("\x50\x64\x01\x01", 4));
        tune.play();
        menu_scene scene(&tune, menu_mode::first_start, "", menu_scene::stepped);
        EXPECT_LT(frequency(), 0.0f);
        frames(scene, 1);
        press(scene, lumo::key::down);
        press(scene, lumo::key::enter); // "Change theme"
        EXPECT_GT(frequency(), 0.0f);

        frames(scene, 1, {lumo::key::esc});
        ASSERT_TRUE(scene.leaving);
        frames(scene, 10); // fade 60: still full
        EXPECT_EQ(tune.volume_factor, 1.0f);
        frames(scene, 30);
        EXPECT_NEAR(tune.volume_factor, 0.5f, 1e-6);
        EXPECT_TRUE(frames(scene, 30));
        EXPECT_EQ(tune.volume_factor, 0.0f);
    }
    set_reverse_sounds(false);
    audio_close();
}

// The completion music: where it starts and where the scene's theme switches move it. The
// output is held, so the position changes only where the scene sets it.
TEST_F(menu_scene_test, the_completion_music_starts_and_jumps_where_the_scene_says) {
    audio_init();
    ASSERT_TRUE(audio_ok);
    soundsys_test_hold_output(1);
    {
        sound tune(test_paths::game("content/music/afterglow.ogg"), true, true);
        ASSERT_TRUE(tune.loaded);
        auto at = [&] {
            soundsys_channel_info info{};
            EXPECT_EQ(soundsys_test_channel_info(tune.channel, &info), FMOD_OK);
            return int(info.position_ms);
        };
        const struct {
            const char* settings;
            int start, at_580, at_940;
        } rows[] = {{"\x50\x64\x00\x00", 16000, 40000, 56000},
                    {"\x50\x64\x01\x01", 87670, 87670, 87670}};
        for (const auto& r : rows) {
            SCOPED_TRACE(r.start);
            write_file("content/settings.dat", std::string(r.settings, 4));
            menu_scene scene(&tune, menu_mode::episode_completed, "Alpha", menu_scene::stepped);
            EXPECT_NEAR(at(), r.start, 2);
            while (scene.completion->frame < 580) scene.step_frame();
            EXPECT_NEAR(at(), r.at_580, 2);
            while (scene.completion->frame < 940) scene.step_frame();
            EXPECT_NEAR(at(), r.at_940, 2);
        }
    }
    soundsys_test_hold_output(0);
    set_reverse_sounds(false);
    audio_close();
}

// Back from a level, the menu's music, faded out when the menu was left and stopped for the
// levels, plays again at full level.
TEST_F(menu_scene_test, back_from_a_level_the_menu_music_plays_again_at_full_level) {
    audio_init();
    ASSERT_TRUE(audio_ok);
    {
        sound tune(test_paths::game("content/music/embers.ogg"), true, true);
        ASSERT_TRUE(tune.loaded);
        tune.set_volume(0);
        menu_scene scene(&tune, menu_mode::back_from_level, "", menu_scene::stepped);
        EXPECT_EQ(tune.volume_factor, 1.0f);
        soundsys_channel_info info{};
        EXPECT_EQ(soundsys_test_channel_info(tune.channel, &info), FMOD_OK);
    }
    audio_close();
}

TEST_F(menu_scene_test, each_action_plays_its_own_sound) {
    fs::copy(test_paths::game("content/sound"), "content/sound");
    write_file("content/maps/Alpha/1.txt", "First\n");
    write_file("content/maps/Alpha/2.txt", "Second\n");
    write_file("content/maps/Alpha/progress.dat", "\x01");
    audio_init();
    ASSERT_TRUE(audio_ok);
    {
        menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
        sound* const sounds[] = {scene.move_sound, scene.move2_sound, scene.select_sound,
                                 scene.select2_sound, scene.select3_sound};
        for (const sound* x : sounds) {
            ASSERT_TRUE(x->loaded);
            EXPECT_FALSE(x->loop);
            EXPECT_FALSE(x->music);
        }
        // The sounds that the frames from here on play.
        auto played_by = [&](auto act) {
            for (sound* x : sounds) x->last_play_time = -1;
            act();
            std::vector<sound*> out;
            for (sound* x : sounds)
                if (x->last_play_time != -1) out.push_back(x);
            return out;
        };
        using list = std::vector<sound*>;
        frames(scene, 1);
        EXPECT_EQ(played_by([&] { press(scene, lumo::key::down); }), list{scene.move_sound});
        press(scene, lumo::key::up);
        EXPECT_EQ(played_by([&] { press(scene, lumo::key::enter); }), list{scene.select_sound});
        press(scene, lumo::key::enter);
        press(scene, lumo::key::down);
        EXPECT_EQ(played_by([&] { press(scene, lumo::key::enter); }), list{scene.select3_sound})
            << "a locked level";
        EXPECT_EQ(played_by([&] { press(scene, lumo::key::esc); }), list{scene.select2_sound});
        press(scene, lumo::key::esc);
        press(scene, lumo::key::down);
        press(scene, lumo::key::enter); // "Settings"
        EXPECT_EQ(played_by([&] { frames(scene, 6, {lumo::key::right}); }), list{})
            << "the music volume";
        frames(scene, 1);
        press(scene, lumo::key::down);
        EXPECT_EQ(played_by([&] { frames(scene, 6, {lumo::key::left}); }), list{scene.move2_sound});
    }
    audio_close();
}

TEST_F(menu_scene_test, the_running_scene_returns_once_its_leaving_fade_is_over) {
    const lumo::fps_hooks saved = lumo::fps_clock_hooks();
    lumo::fps_clock_hooks() = stepped_clock::hooks();
    stepped_clock::waits = 0;
    // ESC is held from the fourth frame on.
    player_key_reader = [](int key) {
        return int(key == lumo::key::esc && stepped_clock::waits >= 3);
    };
    {
        // ESC in frame 4 quits from the main page; the fade's 70 frames follow.
        menu_scene scene(&music, menu_mode::first_start, "");
        EXPECT_TRUE(scene.leaving);
        EXPECT_FALSE(scene.start_requested());
        EXPECT_EQ(scene.frame, 74u);
        EXPECT_EQ(scene.fade, 0);
        EXPECT_EQ(stepped_clock::waits, 74);
    }
    lumo::fps_clock_hooks() = saved;
}

class menu_scene_endings : public menu_scene_test {
  protected:
    void SetUp() override {
        menu_scene_test::SetUp();
        // Levels 1, 2 and 4: the list stops at the missing third.
        for (int n : {1, 2, 4})
            write_file("content/maps/Alpha/" + std::to_string(n) + ".txt",
                       "Level " + std::to_string(n) + "\n");
        write_file("content/maps/Alpha/progress.dat", "\x02");
    }
    // From the main page to the level list of the one episode.
    void open_levels(menu_scene& scene) {
        frames(scene, 1);
        press(scene, lumo::key::enter);
        press(scene, lumo::key::enter);
        ASSERT_EQ(scene.page, menu_page::levels);
    }
    // Steps until the scene ends; the number of frames it took.
    int frames_to_end(menu_scene& scene) {
        held.clear();
        for (int n = 1; n <= 1000; ++n)
            if (scene.step_frame()) return n;
        return -1;
    }
};

TEST_F(menu_scene_endings, choosing_an_unlocked_level_starts_it_after_the_fade) {
    menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
    open_levels(scene);
    EXPECT_EQ(texts(scene), (std::vector<std::string>{"Level 1", "Level 2", "Back"}));

    press(scene, lumo::key::down);
    frames(scene, 1, {lumo::key::enter});
    EXPECT_TRUE(scene.start_requested());
    EXPECT_EQ(scene.page_menu.count(), 0);
    EXPECT_EQ(frames_to_end(scene), 70);
    EXPECT_TRUE(scene.start_requested());
    EXPECT_STREQ(scene.chosen_episode(), "Alpha");
    EXPECT_EQ(scene.chosen_level(), 2);
    EXPECT_EQ(scene.level_count(), 2);
}

TEST_F(menu_scene_endings, a_locked_level_shakes_and_starts_nothing) {
    write_file("content/maps/Alpha/progress.dat", "\x01");
    menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
    open_levels(scene);
    EXPECT_FALSE(scene.page_menu.shown[1].style);
    press(scene, lumo::key::down);
    const float axis_x = scene.page_menu.shown[1].axis_x;
    const float axis_y = scene.page_menu.shown[1].axis_y;
    press(scene, lumo::key::enter);
    EXPECT_FALSE(scene.start_requested());
    EXPECT_FALSE(scene.leaving);
    EXPECT_EQ(scene.page, menu_page::levels);
    EXPECT_TRUE(scene.page_menu.shown[1].axis_x != axis_x ||
                scene.page_menu.shown[1].axis_y != axis_y);
}

TEST_F(menu_scene_endings, quitting_from_the_main_page_starts_nothing) {
    // Each way is a list of presses; a press may hold several keys at once.
    struct {
        const char* name;
        std::vector<std::set<int>> presses;
    } ways[] = {{"ESC", {{lumo::key::esc}}},
                {"Quit game", {{lumo::key::up}, {lumo::key::enter}}},
                {"ESC with ENTER on Start playing", {{lumo::key::esc, lumo::key::enter}}}};
    for (const auto& way : ways) {
        menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
        frames(scene, 1);
        for (const auto& keys : way.presses) {
            frames(scene, 1, keys);
            frames(scene, 1);
        }
        EXPECT_TRUE(scene.leaving) << way.name;
        EXPECT_EQ(frames_to_end(scene), 69) << way.name; // the release frame counted already
        EXPECT_FALSE(scene.start_requested()) << way.name;
        EXPECT_STREQ(scene.chosen_episode(), "") << way.name;
    }
}

TEST_F(menu_scene_endings, window_closed_during_the_fade_starts_nothing) {
    menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
    open_levels(scene);
    frames(scene, 1, {lumo::key::enter});
    ASSERT_TRUE(scene.start_requested());
    frames(scene, 10);
    scene.window_closed();
    EXPECT_FALSE(scene.start_requested());
    EXPECT_EQ(scene.chosen_level(), 1);
}

TEST_F(menu_scene_endings, completion_runs_first_then_the_main_page_offers_the_theme) {
    menu_scene scene(&music, menu_mode::episode_completed, "Alpha", menu_scene::stepped);
    EXPECT_TRUE(pink_theme_unlocked());
    ASSERT_NE(scene.completion, nullptr);
    EXPECT_EQ(scene.completion->name_item->text, "Alpha");
    // Keys do nothing while it runs: the menu holds no lines.
    frames(scene, 100, {lumo::key::enter});
    EXPECT_EQ(scene.page_menu.count(), 0);
    for (int n = 0; n < 2000 && scene.completion; ++n) scene.step_frame();
    ASSERT_EQ(scene.completion, nullptr);
    EXPECT_EQ(texts(scene), (std::vector<std::string>{"Start playing", "Change theme", "Settings",
                                                      "Credits", "Quit game"}));
    EXPECT_FALSE(scene.pink_on); // switched on and off again by the scene, never saved
    EXPECT_FALSE(pink_theme_on());
}

} // namespace

namespace {

// The menu's picture in a real window of the game's size, with the game's images and programs.
class menu_picture : public menu_scene_test {
  protected:
    static void SetUpTestSuite() {
        log_capture quiet;
        game_window::use_game_archives();
        ASSERT_TRUE(lumo::open_window(512, 512, false)) << lumo::get_error_string();
        glClearColor(0, 150 / 255.0f, 75 / 255.0f, 1);
    }
    static void TearDownTestSuite() { lumo::quit(); }
};

} // namespace

namespace {

int brightness(const gl_fixture::rgba& c) {
    return c[0] + c[1] + c[2];
}
// Steps between neighbouring picture pixels (2 x 2 window pixels) in the lower half: the
// grains of the noise fade.
int grains(const gl_fixture::frame& f) {
    int n = 0;
    for (int y = 0; y < 256; y += 2)
        for (int x = 0; x + 2 < 512; x += 2)
            n += std::abs(brightness(f.at(x, y)) - brightness(f.at(x + 2, y))) > 30;
    return n;
}
// Pixels of the window's region (from the top-left) that pick accepts.
template <class F> int count(const gl_fixture::frame& f, int x0, int x1, int y0, int y1, F pick) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += pick(f.at_top(x, y));
    return n;
}

} // namespace

TEST_F(menu_picture, the_pink_theme_tints_the_whole_picture_over_the_lines) {
    for (bool pink : {false, true}) {
        SCOPED_TRACE(pink);
        write_file("content/settings.dat", std::string("\x50\x64\x01", 3) + char(pink));
        menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
        // Drawn frame after frame, as the scene's loop does: each frame leaves the texture
        // program in use for the next one's lines.
        for (int n = 0; n < 100; ++n) {
            frames(scene, 1);
            scene.draw();
        }
        const gl_fixture::frame f = gl_fixture::read_frame();
        // Pinks and violets hold more blue than green; the menus' green background does not.
        const auto sums = gl_fixture::channel_sums(f);
        if (pink)
            EXPECT_GT(sums[2], 1.2 * sums[1]);
        else
            EXPECT_GT(sums[1], 1.2 * sums[2]);
        // The page's dark lines in the middle band.
        EXPECT_GT(count(f, 150, 362, 260, 460,
                        [](const gl_fixture::rgba& c) { return brightness(c) < 120; }),
                  200);
    }
}

TEST_F(menu_picture, the_noise_fade_opens_every_visit_but_the_first) {
    for (menu_mode mode : {menu_mode::first_start, menu_mode::back_from_level}) {
        SCOPED_TRACE(int(mode));
        menu_scene scene(&music, mode, "", menu_scene::stepped);
        const bool noise = mode != menu_mode::first_start;
        for (int frame = 1; frame <= 10; ++frame) {
            SCOPED_TRACE(frame);
            frames(scene, 1);
            scene.draw();
            const int n = grains(gl_fixture::read_frame());
            if (noise && frame <= 9)
                EXPECT_GT(n, 200);
            else
                EXPECT_EQ(n, 0);
        }
    }
}

TEST_F(menu_picture, holding_the_left_button_tints_the_picture_red) {
    int (*old_mouse)(int) = title_mouse_reader;
    for (bool held : {false, true}) {
        SCOPED_TRACE(held);
        title_mouse_reader =
            held ? [](int button) { return int(button == 0); } : [](int) { return 0; };
        menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
        for (int n = 0; n < 40; ++n) {
            frames(scene, 1);
            scene.draw();
        }
        const gl_fixture::rgba c = gl_fixture::read_frame().at_top(256, 480);
        if (held)
            EXPECT_GT(c[0], c[1] + 40);
        else
            EXPECT_GT(c[1], c[0] + 40);
    }
    title_mouse_reader = old_mouse;
}

TEST_F(menu_picture, arrows_mark_only_the_selected_volume_line) {
    // Yellow beside the selected line, far out at both sides where no text reaches.
    auto arrows = [](const gl_fixture::frame& f) {
        auto yellow = [](const gl_fixture::rgba& c) {
            return c[0] > 180 && c[1] > 180 && c[2] < 90;
        };
        return std::pair{count(f, 0, 110, 100, 280, yellow), count(f, 402, 512, 100, 280, yellow)};
    };
    menu_scene scene(&music, menu_mode::first_start, "", menu_scene::stepped);
    frames(scene, 200);
    scene.draw();
    EXPECT_EQ(arrows(gl_fixture::read_frame()), std::pair(0, 0)) << "the main page";
    press(scene, lumo::key::down);
    press(scene, lumo::key::enter); // "Settings", its music volume line selected
    frames(scene, 200);
    scene.draw();
    const auto [left, right] = arrows(gl_fixture::read_frame());
    EXPECT_GT(left, 20);
    EXPECT_GT(right, 20);
    press(scene, lumo::key::up); // "Back"
    frames(scene, 60);
    scene.draw();
    EXPECT_EQ(arrows(gl_fixture::read_frame()), std::pair(0, 0)) << "Back";
}
