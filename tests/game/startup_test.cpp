// The program's start-up as its window and its logs show it: the window's caption and size, no
// error on the way to the menu, the stencil and multisampling asked for, the sound system and
// the menu music from the first moment, the picture enlarged without smoothing over the
// background's green, the frame-rate figures in the top-left corner when their switch is on; and
// the failures it cannot go on from, reported in the error log (and a notice) with exit code 1.
// Depends on: the built game folder, the X11 test driver, the content tools' archive writer,
// test paths.
#include "bnd_writer.h"
#include "test_paths.h"
#include "x11_driver.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

x11_driver& xserver() {
    static x11_driver driver;
    return driver;
}

struct pixel {
    int r, g, b;
};

struct start_options {
    bool figures = false; // the frame-rate switch
    bool display = true;
    // Off where the program ends on an error: it then leaves its objects to the system.
    bool leak_check = true;
    // Changes to the copied folder before the start.
    std::function<void(const fs::path&)> prepare;
    // The sound output written to "sound.raw" in the folder, through SDL's disk output.
    bool disk_sound = false;
};

// The game in a scratch copy of its folder with the log switch on, started as asked, its output
// in files of its folder; closed again at the end.
class started_game {
  public:
    started_game(const std::string& name, const start_options& options)
        : dir_(test_paths::scratch_dir("startup_" + name)) {
        for (const char* part : {"cindervast", "content", "README.md"})
            fs::copy(test_paths::game(part), dir_ / part, fs::copy_options::recursive);
        for (const auto& lib : fs::directory_iterator(test_paths::game("")))
            if (lib.path().filename().string().rfind("liblumo", 0) == 0)
                fs::copy(lib.path(), dir_ / lib.path().filename(), fs::copy_options::copy_symlinks);
        fs::remove(dir_ / "content/settings.dat");
        std::ofstream(dir_ / "content/log.dat") << "1\n";
        std::ofstream(dir_ / "content/fps.dat") << (options.figures ? "1\n" : "0\n");
        if (options.prepare) options.prepare(dir_);
        static char no_leak_check[] = "ASAN_OPTIONS=detect_leaks=0";
        static char disk_driver[] = "SDL_AUDIODRIVER=disk";
        std::string disk_file = "SDL_DISKAUDIOFILE=" + (dir_ / "sound.raw").string();
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if ((options.display || std::strncmp(*e, "DISPLAY=", 8) != 0) &&
                (options.leak_check || std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) &&
                (!options.disk_sound || std::strncmp(*e, "SDL_AUDIODRIVER=", 16) != 0))
                env.push_back(*e);
        if (!options.leak_check) env.push_back(no_leak_check);
        if (options.disk_sound) {
            env.push_back(disk_driver);
            env.push_back(disk_file.data());
        }
        env.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        for (auto [fd, file] : {std::pair{1, "stdout.txt"}, {2, "stderr.txt"}})
            posix_spawn_file_actions_addopen(&actions, fd, (dir_ / file).c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string program = (dir_ / "cindervast").string();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, env.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        image_display_ = XOpenDisplay(nullptr);
    }
    ~started_game() {
        if (window_) xserver().request_close(window_);
        for (int n = 0; n < 500 && pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; ++n)
            std::this_thread::sleep_for(20ms);
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (image_display_) XCloseDisplay(image_display_);
    }
    started_game(const started_game&) = delete;
    started_game& operator=(const started_game&) = delete;

    // True once the window shows the menus' green at both sides and the header's dark rock
    // over most of its top band: the splash's last frames are green too, but have no header.
    bool wait_for_menu() {
        for (auto until = std::chrono::steady_clock::now() + 20s;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
            if (!window_) window_ = xserver().find_window_of_process(pid_);
            if (!window_ || !xserver().viewable(window_)) continue;
            const std::vector<pixel> p = grab();
            if (p.size() != 512 * 512) continue;
            auto green = [](pixel c) { return c.g > c.r + 60 && c.g > c.b + 30; };
            int rock = 0;
            for (int y = 30; y < 90; ++y)
                for (int x = 64; x < 448; ++x) {
                    const pixel c = p[y * 512 + x];
                    rock += std::max({c.r, c.g, c.b}) < 100;
                }
            if (green(p[256 * 512 + 8]) && green(p[256 * 512 + 503]) && rock > 60 * 384 / 2)
                return true;
        }
        return false;
    }
    // The window's pixels, row after row from the top.
    std::vector<pixel> grab() const {
        std::vector<pixel> out;
        XImage* image = XGetImage(image_display_, window_, 0, 0, 512, 512, AllPlanes, ZPixmap);
        if (!image) return out;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                out.push_back({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
            }
        XDestroyImage(image);
        return out;
    }
    x11_driver::window_id window() const { return window_; }
    // The exit code once the program has ended, -1 when it is still running after 20 s.
    int wait_exit() {
        for (int n = 0; n < 1000 && pid_ > 0; ++n) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    const fs::path& folder() const { return dir_; }
    std::string log() const { return test_paths::read_file((dir_ / "LOG.txt").string()); }
    // Made only once something has gone wrong.
    bool error_log_made() const { return fs::exists(dir_ / "ERROR LOG.txt"); }
    std::string error_log() const {
        return test_paths::read_file((dir_ / "ERROR LOG.txt").string());
    }

  private:
    fs::path dir_;
    pid_t pid_ = -1;
    x11_driver::window_id window_ = 0;
    Display* image_display_ = nullptr;
};

// The frame-rate figures' colours, drawn as they are: green, yellow or red at 0.8. The figures
// make some 1700 such pixels; the edge of the selected menu line, yellow over green, can match a
// few, so counts are compared with this margin rather than with zero.
constexpr int stray_figure_pixels = 50;
bool figure_colour(pixel c) {
    auto level = [](int v) { return std::abs(v - 204) <= 3 ? 1 : v <= 3 ? 0 : -1; };
    return level(c.r) >= 0 && level(c.g) >= 0 && level(c.r) + level(c.g) > 0 && c.b <= 3;
}

} // namespace

TEST(startup, the_window_the_log_and_the_picture_are_as_the_program_asks) {
    ASSERT_TRUE(xserver().ok());
    started_game game("plain", {});
    ASSERT_TRUE(game.wait_for_menu()) << game.log();
    EXPECT_EQ(xserver().title(game.window()), "Cindervast");
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XWindowAttributes attributes{};
    XGetWindowAttributes(d, game.window(), &attributes);
    XCloseDisplay(d);
    EXPECT_EQ(attributes.width, 512);
    EXPECT_EQ(attributes.height, 512);

    // Every image, program and sound found: nothing went wrong on the way to the menu.
    EXPECT_FALSE(game.error_log_made()) << game.error_log();
    // A stencil for the lights, no multisampling, and the sound system started.
    const std::string log = game.log();
    EXPECT_NE(log.find("FMOD initialized correctly"), std::string::npos) << log;
    EXPECT_NE(log.find("LUMO: Stencil bits: 8 / 8"), std::string::npos) << log;
    EXPECT_NE(log.find("LUMO: Multisampling: 0 / 0"), std::string::npos) << log;

    // The 256-pixel picture is doubled without smoothing: the two window pixels of a picture
    // pixel match, where smoothing would blend a quarter of every edge into them.
    const std::vector<pixel> p = game.grab();
    int blended = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; x += 2) {
            const pixel a = p[y * 512 + x], b = p[y * 512 + x + 1];
            blended += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 40;
        }
    EXPECT_LT(blended, 20);
    // The menus' background: the dark green the program clears with, as the post pass grades
    // it at the window's sides. The median, since a tilted menu line may reach a side.
    std::vector<int> channels[3];
    for (int y = 150; y < 450; ++y)
        for (int x : {8, 503}) {
            const pixel c = p[y * 512 + x];
            channels[0].push_back(c.r);
            channels[1].push_back(c.g);
            channels[2].push_back(c.b);
        }
    const int expected[3] = {3, 128, 59};
    for (int i = 0; i < 3; ++i) {
        std::nth_element(channels[i].begin(), channels[i].begin() + 300, channels[i].end());
        EXPECT_NEAR(channels[i][300], expected[i], 4) << "channel " << i;
    }
    // And the figures are off.
    int figures = 0;
    for (const pixel& c : p) figures += figure_colour(c);
    EXPECT_LT(figures, stray_figure_pixels);
}

TEST(startup, the_menu_music_plays_from_the_start) {
    ASSERT_TRUE(xserver().ok());
    start_options disk;
    disk.disk_sound = true;
    started_game game("music", disk);
    // The splash, which lasts three seconds, makes no sound of its own: the first second of
    // output holds the music alone, where silence would be zero bytes. The output runs in real
    // time however busy the machine.
    const fs::path output = game.folder() / "sound.raw";
    const std::uintmax_t second = 44100 * 2 * sizeof(float);
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms)) {
        std::error_code ec;
        if (fs::file_size(output, ec) >= second && !ec) break;
    }
    const std::string bytes = test_paths::read_file(output.string()).substr(0, second);
    ASSERT_EQ(bytes.size(), second) << game.log();
    EXPECT_NE(bytes.find_first_not_of('\0'), std::string::npos) << "only silence";
    // Closed from the menu, as a player would.
    EXPECT_TRUE(game.wait_for_menu()) << game.log();
}

TEST(startup, the_frame_rate_figures_show_small_in_the_top_left_corner) {
    ASSERT_TRUE(xserver().ok());
    start_options figures;
    figures.figures = true;
    started_game game("figures", figures);
    ASSERT_TRUE(game.wait_for_menu()) << game.log();
    // Three lines of digits 0.07 of the window high, ending 0.16 of its width from the left.
    const std::vector<pixel> p = game.grab();
    int inside = 0, outside = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            if (!figure_colour(p[y * 512 + x])) continue;
            (x < 96 && y < 140 ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 10 * stray_figure_pixels);
    EXPECT_LT(outside, stray_figure_pixels);
}

TEST(startup, the_reasons_it_cannot_go_on_are_reported_and_it_exits_with_1) {
    ASSERT_TRUE(xserver().ok());
    {
        // No display: the window cannot open, and the program's own report names the failure.
        start_options no_display;
        no_display.display = false;
        started_game game("no_display", no_display);
        EXPECT_EQ(game.wait_exit(), 1);
        EXPECT_NE(game.error_log().find("\nCouldn't initialize OpenGL Framework\n"),
                  std::string::npos)
            << game.error_log();
    }
    // The menu's logo damaged (a pixel of a colour its palette lacks, in an entry ahead of the
    // archive's own): the standard exception is reported in the log and a notice.
    start_options damaged;
    damaged.leak_check = false;
    damaged.prepare = [](const fs::path& dir) {
        const std::vector<unsigned char> bad = {'i', 'm', 'f', '1', 0, 1, 0, 1,
                                                0,   1,   255, 0,   0, 5, 1};
        std::vector<unsigned char> archive = lumo_tools::write_bnd({{"ashfall.imf", bad}});
        const std::vector<unsigned char> own =
            lumo_tools::read_file((dir / "content/images.bnd").string());
        archive.insert(archive.end(), own.begin() + 4, own.end());
        lumo_tools::write_file((dir / "content/images.bnd").string(), archive);
    };
    started_game game("damaged_image", damaged);
    x11_driver::window_id notice = 0;
    for (int n = 0; n < 1000 && !notice; ++n) {
        notice = xserver().find_window("Error!");
        if (!notice) std::this_thread::sleep_for(20ms);
    }
    ASSERT_NE(notice, 0u) << game.error_log();
    EXPECT_NE(game.error_log().find("\nStandard exception: "), std::string::npos)
        << game.error_log();
    xserver().request_close(notice);
    EXPECT_EQ(game.wait_exit(), 1);
}
