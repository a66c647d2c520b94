// The real game program, started from a scratch copy of the game folder and played through X:
// menus into a level and out, levels completed up to the completion scene, the volume saved
// from the settings page, F12 and the picture on screen, the window closed at each stage, and
// no display at all. Every step waits on what the window, the files or the log show. Depends on:
// the game runs of the test support (the built game folder, the X11 test driver).
#include "game_run.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace game_test;

namespace {

// Two levels: the player starts a few cells left of the exit on a lit floor, so holding RIGHT
// finishes the level.
const char* const test_level = "Straight run %d\n"
                               "0000000000000000\n"
                               "0..............0\n"
                               "0......a.......0\n"
                               "0..............0\n"
                               "0..S.....E.....0\n"
                               "0000000000000000\n"
                               "--\n"
                               "ms kindling.ogg\n";

// A copy of the game folder whose only episode holds the two test levels.
class test_game : public game_run {
  public:
    explicit test_game(const std::string& name) : game_run("program_" + name) {
        fs::remove_all(dir() / "content/maps");
        for (int n = 1; n <= 2; ++n) {
            char text[256];
            std::snprintf(text, sizeof text, test_level, n);
            write("content/maps/Test run/" + std::to_string(n) + ".txt", text);
        }
    }
    // Started, its window found and the main menu up.
    bool start_to_menu() { return start() && find_window() && wait_for_menu(0); }
};

// From the main page into level 1 of the one episode: true once its first frame was shown.
bool start_first_level(game_run& game) {
    const unsigned long before = game.scenes().levels;
    game.press(XK_Return); // Start playing
    game.press(XK_Return); // the episode
    game.press(XK_Return); // level 1
    return game.wait_for_level(before);
}

std::uint8_t progress(const game_run& game) {
    const std::string bytes = game.read("content/maps/Test run/progress.dat");
    return bytes.empty() ? 0 : std::uint8_t(bytes[0]);
}

class program : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(xserver().ok()); }
};

TEST_F(program, into_a_level_and_back_out_then_quit) {
    // The log switch on: LOG.txt is written; off (as a fresh install has it): never.
    for (bool log_on : {true, false}) {
        SCOPED_TRACE(log_on ? "log on" : "log off");
        test_game game(log_on ? "level_log_on" : "level_log_off");
        game.write("content/log.dat", log_on ? "1\n" : "0\n");
        ASSERT_TRUE(game.start_to_menu()) << game.log();
        ASSERT_TRUE(start_first_level(game)) << game.log();
        game.press(XK_Escape); // the pause menu
        ASSERT_TRUE(game.wait_for_paused_look(true)) << game.log();
        game.press(XK_Up); // "Quit to menu", the last line
        const unsigned long menus = game.scenes().menus;
        game.press(XK_Return);
        ASSERT_TRUE(game.wait_for_menu(menus)) << game.log();
        game.press(XK_Escape); // quits from the main page
        EXPECT_EQ(game.wait_exit(), 0) << game.log();
        EXPECT_EQ(game.exists("LOG.txt"), log_on);
        EXPECT_EQ(progress(game), 1); // made when the episode was chosen; nothing completed
    }
}

TEST_F(program, completed_levels_save_progress_and_the_last_runs_the_completion_scene) {
    test_game game("completion");
    ASSERT_TRUE(game.start_to_menu()) << game.log();
    ASSERT_TRUE(start_first_level(game)) << game.log();
    ASSERT_TRUE(game.hold_until(
        XK_Right, [&] { return progress(game) == 2; }, 60s))
        << game.log();
    // The next level follows: running it to its exit saves the next number again.
    ASSERT_TRUE(game.wait_for_level(1)) << game.log();
    ASSERT_TRUE(game.hold_until(
        XK_Right, [&] { return progress(game) == 3; }, 60s))
        << game.log();
    // The completion scene unlocks the pink theme as it starts.
    const auto unlocked = [&] {
        const std::string s = game.read("content/settings.dat");
        return s.size() == 4 && s[2] == 1;
    };
    ASSERT_TRUE(game.wait_until(unlocked)) << game.log();
    EXPECT_TRUE(game.running());
    game.press(XK_Escape); // skips to the scene's end, 80 frames on
    game.wait_frames(100);
    game.press(XK_Escape); // quits from the main page
    EXPECT_EQ(game.wait_exit(), 0) << game.log();
    EXPECT_EQ(progress(game), 3);
}

TEST_F(program, volume_changed_on_the_settings_page_is_saved) {
    test_game game("settings");
    ASSERT_TRUE(game.start_to_menu()) << game.log();
    game.press(XK_Down);
    game.press(XK_Return);          // Settings
    game.hold_frames(XK_Right, 40); // music volume up from 80
    game.press(XK_Escape);          // saves, back to the main page
    game.press(XK_Escape);          // quits
    EXPECT_EQ(game.wait_exit(), 0) << game.log();
    const std::string settings = game.read("content/settings.dat");
    ASSERT_EQ(settings.size(), 4u);
    EXPECT_GT(std::uint8_t(settings[0]), 80);
    EXPECT_EQ(std::uint8_t(settings[1]), 100);
    EXPECT_FALSE(game.exists("LOG.txt"));
}

// A saved screenshot: width, height and a reader of its pixels (bottom row first, BGR).
struct bmp {
    std::string bytes;
    int width() const { return int(le32(18)); }
    int height() const { return int(le32(22)); }
    std::uint32_t le32(std::size_t at) const {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(bytes[at + i]);
        return v;
    }
    // (x, y) from the top-left corner, as on the screen.
    rgb at(int x, int y) const {
        const std::size_t row = (std::size_t(width()) * 3 + 3) / 4 * 4;
        const std::size_t p = le32(10) + row * std::size_t(height() - 1 - y) + std::size_t(x) * 3;
        return {std::uint8_t(bytes[p + 2]), std::uint8_t(bytes[p + 1]), std::uint8_t(bytes[p])};
    }
};

std::optional<bmp> wait_for_screenshot(game_run& game, const std::string& rel) {
    bmp b;
    const bool whole = game.wait_until([&] {
        b.bytes = game.read(rel);
        return b.bytes.size() >= 54 && b.bytes.size() >= b.le32(10) + 512u * 512u * 3u;
    });
    return whole ? std::optional<bmp>(b) : std::nullopt;
}

TEST_F(program, f12_saves_what_the_window_shows) {
    test_game game("screenshots");
    ASSERT_TRUE(game.start_to_menu()) << game.log();
    game.wait_frames(90); // the page's lines have flown in
    game.press(XK_F12);
    auto menu_shot = wait_for_screenshot(game, "screenshots/0000.bmp");
    ASSERT_TRUE(menu_shot) << game.log();
    EXPECT_EQ(menu_shot->width(), 512);
    EXPECT_EQ(menu_shot->height(), 512);
    // The main page: the green background at the sides, dark menu lines in the middle band.
    for (auto [x, y] : {std::pair{8, 256}, {503, 256}, {8, 500}, {503, 500}})
        EXPECT_TRUE(greenish(menu_shot->at(x, y))) << x << "," << y;
    int dark = 0;
    for (int y = 260; y < 460; y += 2)
        for (int x = 150; x < 362; x += 2) {
            const rgb c = menu_shot->at(x, y);
            if (c.r + c.g + c.b < 120) ++dark;
        }
    EXPECT_GT(dark, 50) << "no dark menu text";

    // The settings page: its heading, dark, at the top.
    game.press(XK_Down);
    game.press(XK_Return);
    game.wait_frames(90);
    game.press(XK_F12);
    auto settings_shot = wait_for_screenshot(game, "screenshots/0001.bmp");
    ASSERT_TRUE(settings_shot) << game.log();
    int heading = 0;
    for (int y = 25; y < 95; y += 2)
        for (int x = 70; x < 440; x += 2) {
            const rgb c = settings_shot->at(x, y);
            if (c.r + c.g + c.b < 120) ++heading;
        }
    EXPECT_GT(heading, 300) << "no dark heading";
    EXPECT_TRUE(greenish(settings_shot->at(256, 470)));
    game.press(XK_Escape);

    ASSERT_TRUE(start_first_level(game)) << game.log();
    game.wait_frames(60); // the veil over the first frames has lifted, the camera settled
    game.press(XK_F12);
    auto level_shot = wait_for_screenshot(game, "screenshots/0002.bmp");
    ASSERT_TRUE(level_shot) << game.log();
    // A level in play: walls the light reaches glow warm, walls in the floor's shadow stay black.
    int lit = 0, shadowed = 0;
    for (int y = 0; y < 512; y += 8)
        for (int x = 0; x < 512; x += 8) {
            const rgb c = level_shot->at(x, y);
            if (c.r > 150 && c.r > c.g + 30 && c.g > c.b) ++lit;
            if (c.r + c.g + c.b < 60) ++shadowed;
        }
    EXPECT_GT(lit, 400) << "no lit walls";
    EXPECT_GT(shadowed, 400) << "no shadow";
    game.close_window();
    EXPECT_EQ(game.wait_exit(), 0) << game.log();
}

TEST_F(program, window_closed_at_any_stage_ends_normally) {
    enum stage { splash, menu, level };
    for (stage at : {splash, menu, level}) {
        const char* name = at == splash ? "splash" : at == menu ? "menu" : "level";
        SCOPED_TRACE(name);
        test_game game(std::string("close_") + name);
        ASSERT_TRUE(game.start());
        ASSERT_TRUE(game.find_window());
        if (at == splash) game.wait_frames(10);
        if (at != splash) {
            ASSERT_TRUE(game.wait_for_menu(0)) << game.log();
        }
        if (at == level) {
            ASSERT_TRUE(start_first_level(game)) << game.log();
        }
        ASSERT_TRUE(game.running());
        game.close_window();
        EXPECT_EQ(game.wait_exit(), 0) << game.log();
        EXPECT_EQ(game.half_written(), std::vector<std::string>{});
        EXPECT_EQ(game.read("content/settings.dat").size(), 4u);
    }
}

TEST_F(program, without_a_display_the_error_is_logged_and_the_exit_code_is_1) {
    test_game game("no_display");
    launch no_display;
    no_display.with_display = false;
    ASSERT_TRUE(game.start(no_display));
    EXPECT_EQ(game.wait_exit(10s), 1) << game.log();
    const std::string error_log = game.read("ERROR LOG.txt");
    EXPECT_NE(error_log.find("Created at:"), std::string::npos);
    // The line after the created-at line names the failure.
    const auto second_line = error_log.find('\n');
    ASSERT_NE(second_line, std::string::npos);
    EXPECT_GT(error_log.size(), second_line + 2) << error_log;
    EXPECT_NE(error_log.find("\nCouldn't initialize OpenGL Framework\n"), std::string::npos)
        << error_log;
    EXPECT_FALSE(game.exists("LOG.txt"));
}

} // namespace
