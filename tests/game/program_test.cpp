// The real game program, started from a scratch copy of the game folder and played through X:
// menus into a level and out, levels completed up to the completion scene, the volume saved
// from the settings page, F12 and the picture on screen, the window closed at each stage, and
// no display at all. Depends on: the built game folder, the X11 test driver, test paths.
#include "test_paths.h"
#include "x11_driver.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

namespace {

x11_driver& xserver() {
    static x11_driver driver;
    return driver;
}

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

struct rgb {
    int r, g, b;
};
bool greenish(rgb c) {
    return c.g > c.r + 60 && c.g > c.b + 30;
}

// One run of the program in its own copy of the game folder.
class game_run {
  public:
    explicit game_run(const std::string& name) : dir_(test_paths::scratch_dir("program_" + name)) {
        const fs::path game = test_paths::game("");
        for (const auto& entry : fs::directory_iterator(game)) {
            const auto file = entry.path().filename().string();
            if (file == "cindervast" || file.rfind("liblumo", 0) == 0 || file == "content" ||
                file == "screenshots" || file == "README.md")
                fs::copy(entry.path(), dir_ / file,
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }
        // Only the test episode, and the switches and settings as a fresh install has them.
        for (const char* made : {"maps", "settings.dat", "log.dat", "fps.dat"})
            fs::remove_all(dir_ / "content" / made);
        fs::create_directories(dir_ / "content/maps/Test run");
        fs::create_directories(dir_ / "screenshots");
        for (int n = 1; n <= 2; ++n) {
            char text[256];
            std::snprintf(text, sizeof text, test_level, n);
            write("content/maps/Test run/" + std::to_string(n) + ".txt", text);
        }
    }
    ~game_run() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (image_display_) XCloseDisplay(image_display_);
    }
    game_run(const game_run&) = delete;
    game_run& operator=(const game_run&) = delete;

    void write(const std::string& rel, const std::string& text) {
        std::ofstream(dir_ / rel, std::ios::binary) << text;
    }
    std::string read(const std::string& rel) const {
        return test_paths::read_file((dir_ / rel).string());
    }
    bool exists(const std::string& rel) const { return fs::exists(dir_ / rel); }
    const fs::path& dir() const { return dir_; }
    // The files that a write in progress leaves, anywhere in the folder.
    std::vector<std::string> half_written() const {
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            if (e.path().extension() == ".tmp") left.push_back(e.path().string());
        return left;
    }

    bool start(bool with_display = true) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (with_display || (std::strncmp(*e, "DISPLAY=", 8) != 0 &&
                                 std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0))
                env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "stdout.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "stderr.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string program = (dir_ / "cindervast").string();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) pid_ = -1;
        return pid_ > 0;
    }

    // The exit code, or nothing when the program has not ended in time (it is then killed).
    std::optional<int> wait_exit(std::chrono::milliseconds limit = 20s) {
        const auto until = clock_type::now() + limit;
        while (pid_ > 0) {
            int status = 0;
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                if (WIFEXITED(status)) return WEXITSTATUS(status);
                return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
            }
            if (clock_type::now() > until) break;
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }
    bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

    // Waits for the program's window and gives it the keyboard.
    bool find_window(std::chrono::milliseconds limit = 20s) {
        x11_driver& x = xserver();
        const auto until = clock_type::now() + limit;
        while (clock_type::now() < until && running()) {
            window_ = x.find_window_of_process(pid_);
            if (window_ && x.viewable(window_)) {
                x.focus(window_);
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    x11_driver::window_id window() const { return window_; }

    // What the window shows at (x, y), read back from the X server.
    std::optional<rgb> pixel(int x, int y) {
        if (!image_display_) image_display_ = XOpenDisplay(nullptr);
        if (!image_display_ || !window_) return std::nullopt;
        XImage* image = XGetImage(image_display_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return std::nullopt;
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return rgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }

    // The splash ends on the menus' green, which fills the window only once its cube has turned;
    // the menu reads keys from its first frame on.
    bool wait_for_menu(std::chrono::milliseconds limit = 20s) {
        const auto until = clock_type::now() + limit;
        while (clock_type::now() < until && running()) {
            auto left = pixel(8, 256), right = pixel(503, 256);
            if (left && right && greenish(*left) && greenish(*right)) {
                std::this_thread::sleep_for(500ms);
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // The menu's fade, then the level's first frames.
    bool wait_for_level(std::chrono::milliseconds limit = 20s) {
        const auto until = clock_type::now() + limit;
        while (clock_type::now() < until && running()) {
            auto left = pixel(8, 256), right = pixel(503, 256);
            if (left && right && !greenish(*left) && !greenish(*right)) {
                std::this_thread::sleep_for(1000ms);
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // A press as a player makes it: held for a few frames, then a pause before the next.
    void press(x11_driver::keysym sym, std::chrono::milliseconds held = 150ms) {
        xserver().hold_key(sym, nullptr, held);
        std::this_thread::sleep_for(200ms);
    }
    // Holds the key until the condition holds or the time is up.
    bool hold_until(x11_driver::keysym sym, const std::function<bool()>& done,
                    std::chrono::milliseconds limit) {
        x11_driver& x = xserver();
        const auto until = clock_type::now() + limit;
        x.key_down(sym);
        while (!done() && clock_type::now() < until && running()) std::this_thread::sleep_for(20ms);
        x.key_up(sym);
        std::this_thread::sleep_for(200ms);
        return done();
    }
    void close_window() { xserver().request_close(window_); }

    std::string log() const { return read("stdout.txt") + read("stderr.txt"); }

  private:
    fs::path dir_;
    pid_t pid_ = -1;
    x11_driver::window_id window_ = 0;
    Display* image_display_ = nullptr;
};

// From the main page into level 1 of the one episode: true once the menus' green has gone.
bool start_first_level(game_run& game) {
    game.press(XK_Return); // Start playing
    game.press(XK_Return); // the episode
    game.press(XK_Return); // level 1
    return game.wait_for_level();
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
        game_run game(log_on ? "level_log_on" : "level_log_off");
        fs::create_directories(game.dir() / "content");
        game.write("content/log.dat", log_on ? "1\n" : "0\n");
        ASSERT_TRUE(game.start());
        ASSERT_TRUE(game.find_window());
        ASSERT_TRUE(game.wait_for_menu()) << game.log();
        ASSERT_TRUE(start_first_level(game)) << game.log();
        game.press(XK_Escape); // the pause menu
        game.press(XK_Up);     // "Quit to menu", the last line
        game.press(XK_Return);
        ASSERT_TRUE(game.wait_for_menu()) << game.log();
        game.press(XK_Escape); // quits from the main page
        EXPECT_EQ(game.wait_exit(), 0) << game.log();
        EXPECT_EQ(game.exists("LOG.txt"), log_on);
        EXPECT_EQ(progress(game), 1); // made when the episode was chosen; nothing completed
    }
}

TEST_F(program, completed_levels_save_progress_and_the_last_runs_the_completion_scene) {
    game_run game("completion");
    ASSERT_TRUE(game.start());
    ASSERT_TRUE(game.find_window());
    ASSERT_TRUE(game.wait_for_menu()) << game.log();
    ASSERT_TRUE(start_first_level(game)) << game.log();
    ASSERT_TRUE(game.hold_until(
        XK_Right, [&] { return progress(game) == 2; }, 10s))
        << game.log();
    // The next level follows: running it to its exit saves the next number again.
    std::this_thread::sleep_for(2500ms);
    ASSERT_TRUE(game.hold_until(
        XK_Right, [&] { return progress(game) == 3; }, 10s))
        << game.log();
    // The completion scene unlocks the pink theme as it starts.
    const auto unlocked = [&] {
        const std::string s = game.read("content/settings.dat");
        return s.size() == 4 && s[2] == 1;
    };
    for (auto until = clock_type::now() + 10s; !unlocked() && clock_type::now() < until;)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(unlocked()) << game.log();
    EXPECT_TRUE(game.running());
    game.press(XK_Escape); // skips to the scene's end
    std::this_thread::sleep_for(3000ms);
    game.press(XK_Escape); // quits from the main page
    EXPECT_EQ(game.wait_exit(), 0) << game.log();
    EXPECT_EQ(progress(game), 3);
}

TEST_F(program, volume_changed_on_the_settings_page_is_saved) {
    game_run game("settings");
    ASSERT_TRUE(game.start());
    ASSERT_TRUE(game.find_window());
    ASSERT_TRUE(game.wait_for_menu()) << game.log();
    game.press(XK_Down);
    game.press(XK_Return);       // Settings
    game.press(XK_Right, 700ms); // music volume up from 80
    game.press(XK_Escape);       // saves, back to the main page
    game.press(XK_Escape);       // quits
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

std::optional<bmp> wait_for_screenshot(const game_run& game, const std::string& rel) {
    for (auto until = clock_type::now() + 10s; clock_type::now() < until;) {
        bmp b{game.read(rel)};
        if (b.bytes.size() >= 54 && b.bytes.size() >= b.le32(10) + 512u * 512u * 3u) return b;
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

TEST_F(program, f12_saves_what_the_window_shows) {
    game_run game("screenshots");
    ASSERT_TRUE(game.start());
    ASSERT_TRUE(game.find_window());
    ASSERT_TRUE(game.wait_for_menu()) << game.log();
    std::this_thread::sleep_for(1500ms); // the page's lines have flown in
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
    std::this_thread::sleep_for(1500ms);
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
    std::this_thread::sleep_for(500ms);

    ASSERT_TRUE(start_first_level(game)) << game.log();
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
        game_run game(std::string("close_") + name);
        ASSERT_TRUE(game.start());
        ASSERT_TRUE(game.find_window());
        if (at == splash) std::this_thread::sleep_for(500ms);
        if (at != splash) {
            ASSERT_TRUE(game.wait_for_menu()) << game.log();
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
    game_run game("no_display");
    ASSERT_TRUE(game.start(false));
    EXPECT_EQ(game.wait_exit(10s), 1) << game.log();
    const std::string error_log = game.read("ERROR LOG.txt");
    EXPECT_NE(error_log.find("Created at:"), std::string::npos);
    // The line after the created-at line names the failure.
    const auto second_line = error_log.find('\n');
    ASSERT_NE(second_line, std::string::npos);
    EXPECT_GT(error_log.size(), second_line + 2) << error_log;
    EXPECT_FALSE(game.exists("LOG.txt"));
}

} // namespace
