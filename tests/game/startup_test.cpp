// The program's start-up as its window and its logs show it: the window's caption and size, no
// error on the way to the menu, the stencil and multisampling asked for, the sound system and
// the menu music from the first moment, the picture enlarged without smoothing over the
// background's green, the frame-rate figures in the top-left corner when their switch is on; and
// a damaged image, reported in the error log and a notice, with exit code 1.
// Depends on: the game runs of the test support (the built game folder, the X11 test driver),
// the content tools' archive writer.
#include "bnd_writer.h"
#include "game_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace game_test;

namespace {

struct start_options {
    bool figures = false; // the frame-rate switch
    // Off where the program ends on an error: it then leaves its objects to the system.
    bool leak_check = true;
    // Changes to the copied folder before the start.
    std::function<void(const fs::path&)> prepare;
    // The sound output written to "sound.raw" in the folder, through SDL's disk output.
    bool disk_sound = false;
};

// The game in a scratch copy of its folder with the log switch on, started as asked; closed
// from its window at the end, as a player would.
class started_game : public game_run {
  public:
    started_game(const std::string& name, const start_options& options)
        : game_run("startup_" + name) {
        write("content/log.dat", "1\n");
        write("content/fps.dat", options.figures ? "1\n" : "0\n");
        if (options.prepare) options.prepare(dir());
        launch how;
        if (!options.leak_check) how.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        if (options.disk_sound) {
            how.environment.push_back("SDL_AUDIODRIVER=disk");
            how.environment.push_back("SDL_DISKAUDIOFILE=" + (dir() / "sound.raw").string());
        }
        start(how);
    }
    ~started_game() {
        if (window()) close_window();
        wait_exit(10s);
    }

    // True once the window shows the menus' green at both sides and the header's dark rock
    // over most of its top band: the splash's last frames are green too, but have no header.
    bool wait_for_menu() {
        auto header = [this] {
            const std::optional<picture> p = grab();
            if (!p || p->width != 512 || p->height != 512) return false;
            int rock = 0;
            for (int y = 30; y < 90; ++y)
                for (int x = 64; x < 448; ++x) {
                    const rgb c = p->at(x, y);
                    rock += std::max({c.r, c.g, c.b}) < 100;
                }
            return greenish(p->at(8, 256)) && greenish(p->at(503, 256)) && rock > 60 * 384 / 2;
        };
        return (window() || find_window(20s)) && wait_until(header, 20s);
    }
    std::string log() const { return read("LOG.txt"); }
    // Made only once something has gone wrong.
    bool error_log_made() const { return exists("ERROR LOG.txt"); }
    std::string error_log() const { return read("ERROR LOG.txt"); }
};

// The frame-rate figures' colours, drawn as they are: green, yellow or red at 0.8. The figures
// make some 1700 such pixels; the edge of the selected menu line, yellow over green, can match a
// few, so counts are compared with this margin rather than with zero.
constexpr int stray_figure_pixels = 50;
bool figure_colour(rgb c) {
    auto level = [](int v) { return std::abs(v - 204) <= 3 ? 1 : v <= 3 ? 0 : -1; };
    return level(c.r) >= 0 && level(c.g) >= 0 && level(c.r) + level(c.g) > 0 && c.b <= 3;
}

} // namespace

TEST(startup, the_window_the_log_and_the_picture_are_as_the_program_asks) {
    ASSERT_TRUE(xserver().ok());
    started_game game("plain", {});
    ASSERT_TRUE(game.wait_for_menu()) << game.log();
    EXPECT_EQ(xserver().title(game.window()), "Cindervast");
    const std::optional<picture> p = game.grab();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 512);
    EXPECT_EQ(p->height, 512);

    // Every image, program and sound found: nothing went wrong on the way to the menu.
    EXPECT_FALSE(game.error_log_made()) << game.error_log();
    // A stencil for the lights, no multisampling, and the sound system started.
    const std::string log = game.log();
    EXPECT_NE(log.find("FMOD initialized correctly"), std::string::npos) << log;
    EXPECT_NE(log.find("LUMO: Stencil bits: 8 / 8"), std::string::npos) << log;
    EXPECT_NE(log.find("LUMO: Multisampling: 0 / 0"), std::string::npos) << log;

    // The 256-pixel picture is doubled without smoothing: the two window pixels of a picture
    // pixel match, where smoothing would blend a quarter of every edge into them.
    int blended = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; x += 2) {
            const rgb a = p->at(x, y), b = p->at(x + 1, y);
            blended += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 40;
        }
    EXPECT_LT(blended, 20);
    // The menus' background: the dark green the program clears with, as the post pass grades
    // it at the window's sides. The median, since a tilted menu line may reach a side.
    std::vector<int> channels[3];
    for (int y = 150; y < 450; ++y)
        for (int x : {8, 503}) {
            const rgb c = p->at(x, y);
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
    for (const rgb& c : p->pixels) figures += figure_colour(c);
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
    const fs::path output = game.dir() / "sound.raw";
    const std::uintmax_t second = 44100 * 2 * sizeof(float);
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms)) {
        std::error_code ec;
        if (fs::file_size(output, ec) >= second && !ec) break;
    }
    const std::string bytes = game.read("sound.raw").substr(0, second);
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
    const std::optional<picture> p = game.grab();
    ASSERT_TRUE(p);
    int inside = 0, outside = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            if (!figure_colour(p->at(x, y))) continue;
            (x < 96 && y < 140 ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 10 * stray_figure_pixels);
    EXPECT_LT(outside, stray_figure_pixels);
}

TEST(startup, a_damaged_image_is_reported_and_it_exits_with_1) {
    ASSERT_TRUE(xserver().ok());
    // The menu's logo damaged (a pixel of a colour
    // its palette lacks, in an entry ahead of the archive's own): the standard exception is
    // reported in the log and a notice.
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
