// Start-up of the real game program: from the process's start to its first frame presented (the
// buffer swap returned) against a bare GLFW window that clears and swaps once, started in turns
// in the same run; then the main menu's first frame and the time the same content takes to load
// alone. Depends on: the runs of game_start.h (the built game folder, the probe) and the bare
// window program; for the load alone, the game's core (sound, splash, menu scene) and the
// framework's window.
#include "game_start.h"

#include "scenes/menu_scene.h"
#include "audio/music_names.h"
#include "audio/sound.h"
#include "scenes/splash.h"

#include "archive.h"
#include "log.h"
#include "window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using game_start::median;
using game_start::now;

// What start-up loads before and around the first menu frame: the two music files, the
// splash's copies and programs, and the menu scene with its header, sounds and programs.
std::vector<double> load_content_alone(const fs::path& dir, int runs) {
    std::vector<double> times;
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    lumo::set_image_bnd("content/images.bnd");
    lumo::set_shader_bnd("content/shaders.bnd");
    if (!lumo::open_window(512, 512, false)) {
        std::cerr << "No window: " << lumo::get_error_string() << "\n";
        fs::current_path(old);
        return times;
    }
    audio_init();
    for (int i = 0; i < runs; ++i) {
        const double start = now();
        sound menu_music(menu_music_file, true, true);
        sound completion_music(completion_music_file, true, true);
        splash opening;
        menu_scene menu(&menu_music, menu_mode::first_start, "", menu_scene::stepped);
        times.push_back(now() - start);
    }
    audio_close();
    lumo::quit();
    fs::current_path(old);
    return times;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::max(1, std::atoi(argv[i] + 7));

    const fs::path dir = game_start::copy_game_folder();
    if (dir.empty() || !fs::exists(dir / "cindervast")) {
        std::cerr << "startup_bench: no game program in " << CINDERVAST_GAME_DIR << "\n";
        return 1;
    }
    // The game and the bare window in turns: whatever else the machine does weighs on both.
    std::vector<double> first, menu, bare;
    const std::string game = (dir / "cindervast").string();
    for (int i = 0; i < runs; ++i) {
        const game_start::run_times t = game_start::run_program(dir, game, true, 60);
        if (t.first_frame >= 0) first.push_back(t.first_frame);
        if (t.menu_frame >= 0) menu.push_back(t.menu_frame);
        const game_start::run_times b =
            game_start::run_program(dir, CINDERVAST_BARE_WINDOW, false, 60);
        if (b.first_frame >= 0) bare.push_back(b.first_frame);
    }
    std::vector<double> content;
    {
        // The loggers' lines of the load itself would bury the figures.
        std::ostringstream quiet;
        auto* old_out = std::cout.rdbuf(quiet.rdbuf());
        content = load_content_alone(dir, runs);
        std::cout.rdbuf(old_out);
    }
    fs::remove_all(dir);

    const double f = median(first), m = median(menu), b = median(bare), c = median(content);
    std::printf("Start-up of the game program, median of %d runs (ms)\n", runs);
    std::printf("  process start to first frame presented  %8.1f  (%zu runs seen)\n", f * 1000,
                first.size());
    std::printf("  bare window, start to its first frame   %8.1f  (%zu runs seen)\n", b * 1000,
                bare.size());
    if (f > 0 && b > 0)
        std::printf("  first frame / bare window               %8.2f  %s\n", f / b,
                    f / b <= 1.3 ? "(at most 1.3: ok)" : "(above 1.3)");
    std::printf("  process start to main menu's frame      %8.1f  (%zu runs seen)\n", m * 1000,
                menu.size());
    std::printf("  content loaded alone                    %8.1f\n", c * 1000);
    const auto all = std::size_t(runs);
    return first.size() == all && menu.size() == all && bare.size() == all ? 0 : 1;
}
