// The menu scene stepped frame by frame with scripted keys, no drawing and no audio: the volume
// keys' repeat schedule, the episode list, and what the scene reports after each way it ends.
// Depends on: menu scene, settings files, sound (silent), test paths, log capture.
#include "scenes/menu_scene.h"

#include "scenes/completion_scene.h"
#include "log_capture.h"
#include "world/player.h"
#include "files/settings_files.h"
#include "audio/sound.h"
#include "test_paths.h"
#include "window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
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
