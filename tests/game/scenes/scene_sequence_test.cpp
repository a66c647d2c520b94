// The scenes after the splash with scripted results: the menu visits' modes, music and last
// episode; the levels played between two menus, with the menu's music stopped first, one music
// object per level kept across restarts, progress saved for each completed level, and the three
// ways the run of levels ends. Depends on: the scene sequence, menu scene, sound and the sound
// system's test seams, settings files; lumo window (the menu's header needs a context); the Ogg
// fixture; test paths.
#include "scenes/scene_sequence.h"

#include "../game_window.h"
#include "../stepped_clock.h"
#include "audio/sound.h"
#include "files/settings_files.h"
#include "fps.h"
#include "log_capture.h"
#include "scenes/menu_scene.h"
#include "scenes/play_scene.h"
#include "world/key_reader.h"
#include "soundsys_testing.h"
#include "window.h"

#include "ogg_fixture.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What a level found when it started.
struct level_start {
    sound* music;
    FMOD_CHANNEL* channel;
    std::string episode;
    int level;
    int music_ms; // where its music stood; -1 when it was not playing
    bool menu_music_playing;
    bool looping_music; // made to loop, as music
};
std::vector<level_start> starts;
std::vector<play_result> script; // the results the levels give, in turn
sound* menu_music = nullptr;

// The position of a sound's channel, -1 when it plays no longer.
int position_ms(const sound* s) {
    soundsys_channel_info info{};
    if (!s || soundsys_test_channel_info(s->channel, &info) != FMOD_OK) return -1;
    return static_cast<int>(info.position_ms);
}

std::uint8_t scripted_level(sound* music, const char* episode, std::uint8_t level) {
    const int at = position_ms(music);
    starts.push_back({music, music->channel, episode, level, at, position_ms(menu_music) >= 0,
                      music->loop && music->music});
    // The level is played for a second and a half of its music.
    music->set_position(std::max(at, 0) / 1000.0f + 1.5f);
    return static_cast<std::uint8_t>(script.at(starts.size() - 1));
}

class levels : public ::testing::Test {
  protected:
    // The menu's header makes its programs at once: it needs a context.
    static void SetUpTestSuite() {
        log_capture quiet;
        ASSERT_TRUE(lumo::open_window(64, 64, false)) << lumo::get_error_string();
        old_dir = fs::current_path();
        const std::string dir = test_paths::scratch_dir("levels");
        fs::create_directories(dir + "/content/music");
        std::vector<float> tone(8000 * 10);
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.2f * std::sin(i * 0.1f);
        ASSERT_TRUE(ogg_fixture::write(dir + "/content/music/m.ogg", tone, 8000));
        for (int n = 1; n <= 3; ++n) {
            fs::create_directories(dir + "/content/maps/Alpha");
            std::ofstream(dir + "/content/maps/Alpha/" + std::to_string(n) + ".txt")
                << "Level " << n << "\n000\n0S0\n000\n--\nms m.ogg\n";
        }
        fs::current_path(dir);
        audio_init();
    }
    static void TearDownTestSuite() {
        audio_close();
        fs::current_path(old_dir);
        lumo::quit();
    }
    void SetUp() override {
        ASSERT_TRUE(audio_ok);
        // No channel moves by itself: positions change only where the script sets them.
        soundsys_test_hold_output(1);
        fs::remove("content/maps/Alpha/progress.dat");
        starts.clear();
        music = std::make_unique<sound>("content/music/m.ogg", true, true);
        ASSERT_TRUE(music->loaded);
        music->play();
        menu_music = music.get();
    }
    void TearDown() override {
        menu_music = nullptr;
        music.reset();
        soundsys_test_hold_output(0);
    }

    // The menu as it ends when a level of "Alpha" (three levels) was chosen.
    std::unique_ptr<menu_scene> chosen(int level) {
        auto m = std::make_unique<menu_scene>(music.get(), menu_mode::first_start, "",
                                              menu_scene::stepped);
        std::snprintf(m->episode, sizeof m->episode, "Alpha");
        m->level = static_cast<std::uint8_t>(level);
        m->episode_levels = 3;
        m->start = true;
        return m;
    }

    std::unique_ptr<sound> music;
    log_capture logs;
    static fs::path old_dir;
};
fs::path levels::old_dir;

} // namespace

TEST_F(levels, a_restart_keeps_the_music_and_the_next_level_gets_its_own) {
    auto menu = chosen(1);
    script = {play_result::restart_level, play_result::restart_level, play_result::level_completed,
              play_result::quit_to_menu};
    const levels_outcome outcome = play_chosen_levels(*menu, scripted_level);
    EXPECT_FALSE(outcome.quit_requested);
    EXPECT_FALSE(outcome.episode_finished);

    ASSERT_EQ(starts.size(), 4u);
    const int levels_played[] = {1, 1, 1, 2};
    const int music_ms[] = {0, 1500, 3000, 0};
    for (std::size_t i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(starts[i].episode, "Alpha");
        EXPECT_EQ(starts[i].level, levels_played[i]);
        EXPECT_EQ(starts[i].music_ms, music_ms[i]) << "the level's music, playing on";
        EXPECT_FALSE(starts[i].menu_music_playing) << "the menu's music stopped";
        EXPECT_TRUE(starts[i].looping_music) << "a level's music loops at the music volume";
    }
    EXPECT_EQ(starts[1].music, starts[0].music);
    EXPECT_EQ(starts[2].channel, starts[0].channel);
    EXPECT_NE(starts[3].channel, starts[0].channel);
    // Back to the menu, no level music is left playing.
    for (const level_start& s : starts) {
        soundsys_channel_info info{};
        EXPECT_NE(soundsys_test_channel_info(s.channel, &info), FMOD_OK);
    }
    EXPECT_EQ(read_progress("Alpha"), 2);
}

TEST_F(levels, the_last_level_finishes_the_episode_and_a_closed_window_ends_everything) {
    auto menu = chosen(2);
    script = {play_result::level_completed, play_result::level_completed};
    levels_outcome outcome = play_chosen_levels(*menu, scripted_level);
    EXPECT_TRUE(outcome.episode_finished);
    EXPECT_FALSE(outcome.quit_requested);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].level, 3);
    // The level after the last one counts as unlocked.
    EXPECT_EQ(read_progress("Alpha"), 4);

    starts.clear();
    fs::remove("content/maps/Alpha/progress.dat");
    music->play();
    menu = chosen(1);
    script = {play_result::window_closed, play_result::level_completed};
    outcome = play_chosen_levels(*menu, scripted_level);
    EXPECT_TRUE(outcome.quit_requested);
    EXPECT_FALSE(outcome.episode_finished);
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_EQ(read_progress("Alpha"), 1);
}

namespace {

// What each scripted visit to the menus was given, and what it reports.
struct visit_start {
    sound* music;
    menu_mode mode;
    std::string last_episode;
};
std::vector<visit_start> visits;
std::vector<menu_visit> visit_script;

menu_visit scripted_visit(sound* music, menu_mode mode, const char* last_episode) {
    visits.push_back({music, mode, last_episode});
    return visit_script.at(visits.size() - 1);
}

} // namespace

TEST(scene_sequence, each_menu_visit_gets_the_mode_and_music_of_what_came_before) {
    sound menu_track("content/music/none.ogg", true, true);
    sound completion_track("content/music/none.ogg", true, true);
    levels_outcome back, finished, quit;
    finished.episode_finished = true;
    quit.quit_requested = true;
    // Back from a level, then an episode finished, then back again, then the player quits.
    visit_script = {{"Alpha", back}, {"Beta", finished}, {"Beta", back}, {"", quit}};
    run_scenes(&menu_track, &completion_track, scripted_visit);
    const struct {
        sound* music;
        menu_mode mode;
        const char* last_episode;
    } expected[] = {{&menu_track, menu_mode::first_start, ""},
                    {&menu_track, menu_mode::back_from_level, "Alpha"},
                    {&completion_track, menu_mode::episode_completed, "Beta"},
                    {&menu_track, menu_mode::back_from_level, "Beta"}};
    ASSERT_EQ(visits.size(), 4u);
    for (std::size_t i = 0; i < visits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(visits[i].music, expected[i].music);
        EXPECT_EQ(visits[i].mode, expected[i].mode);
        EXPECT_EQ(visits[i].last_episode, expected[i].last_episode);
    }
}

namespace {

// The keys that the scenes read, by the stepped clock's waits: ENTER in frames 4, 7 and 10, or
// ESC in frame 4.
bool quit_at_once = false;

int scripted_keys(int key) {
    const int waits = stepped_clock::waits;
    const bool pressed = waits == 3 || (!quit_at_once && (waits == 6 || waits == 9));
    return pressed && key == (quit_at_once ? lumo::key::esc : lumo::key::enter);
}

// Real menu and play scenes, run by their own loops on a clock that never waits for real.
class menu_visits : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        log_capture quiet;
        game_window::use_game_archives();
        ASSERT_TRUE(lumo::open_window(64, 64, false)) << lumo::get_error_string();
        old_dir = fs::current_path();
        const std::string dir = test_paths::scratch_dir("menu_visits");
        // One level whose exit lies right under the start.
        fs::create_directories(dir + "/content/maps/Alpha");
        std::ofstream(dir + "/content/maps/Alpha/1.txt") << "Quick\n000\n0S0\n0E0\n000\n";
        fs::current_path(dir);
        saved_hooks = lumo::fps_clock_hooks();
        lumo::fps_clock_hooks() = stepped_clock::hooks();
        player_key_reader = scripted_keys;
        play_window_active = [] { return true; };
    }
    static void TearDownTestSuite() {
        lumo::fps_clock_hooks() = saved_hooks;
        player_key_reader = lumo::get_key;
        fs::current_path(old_dir);
        lumo::quit();
    }
    void SetUp() override { stepped_clock::waits = 0; }

    sound music{"content/music/none.ogg", true, true};
    log_capture logs;
    static fs::path old_dir;
    static lumo::fps_hooks saved_hooks;
};
fs::path menu_visits::old_dir;
lumo::fps_hooks menu_visits::saved_hooks;

} // namespace

TEST_F(menu_visits, a_visit_plays_the_level_chosen_in_it_or_ends_in_a_quit) {
    // Start playing, the episode, its first level: completed at once, the episode finished.
    quit_at_once = false;
    menu_visit visit = visit_menus(&music, menu_mode::first_start, "");
    EXPECT_EQ(visit.episode, "Alpha");
    EXPECT_TRUE(visit.outcome.episode_finished);
    EXPECT_FALSE(visit.outcome.quit_requested);
    EXPECT_EQ(read_progress("Alpha"), 2);

    // ESC on the main page: nothing started, which counts as a quit.
    quit_at_once = true;
    stepped_clock::waits = 0;
    visit = visit_menus(&music, menu_mode::back_from_level, "Alpha");
    EXPECT_EQ(visit.episode, "");
    EXPECT_TRUE(visit.outcome.quit_requested);
    EXPECT_FALSE(visit.outcome.episode_finished);
}
