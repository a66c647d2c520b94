// Start-up of the real game program: from the process's start to its first frame presented (the
// buffer swap returned) against a bare GLFW window that clears and swaps once, started in turns
// in the same run; then the main menu's first frame and the time the same content takes to load
// alone. Depends on: the built game folder, the probe preloaded into it and the bare window
// program; for the load alone, the game's core (sound, splash, menu scene) and the framework's
// window.
#include "scenes/menu_scene.h"
#include "audio/music_names.h"
#include "audio/sound.h"
#include "scenes/splash.h"

#include "archive.h"
#include "log.h"
#include "window.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The game folder's program, library and content, in a folder of the benchmark's own, so that
// the files the game writes go there.
fs::path copy_game_folder() {
    char pattern[] = "/tmp/cindervast_startup_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return {};
    const fs::path dir = made;
    for (const auto& entry : fs::directory_iterator(CINDERVAST_GAME_DIR)) {
        const auto name = entry.path().filename().string();
        if (name == "cindervast" || name.rfind("liblumo", 0) == 0 || name == "content" ||
            name == "screenshots")
            fs::copy(entry.path(), dir / name,
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    return dir;
}

struct run_times {
    double first_frame = -1;
    double menu_frame = -1;
};

// One run of a program in `dir`, timed from just before it is spawned. With the probe preloaded
// (the game), the probe quits it from the main menu.
run_times run_program(const fs::path& dir, const std::string& program, bool probe) {
    const fs::path out = dir / "probe.txt";
    fs::remove(out);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0) env.emplace_back(*e);
    if (probe) env.push_back(std::string("LD_PRELOAD=") + CINDERVAST_PROBE);
    env.push_back("CINDERVAST_PROBE_OUT=" + out.string());
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    const double start = now();
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    run_times times;
    if (rc != 0) return times;

    // A run that hangs is cut off; its times stay missing.
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
        if (waited > 60000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return times;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(out);
    std::string what;
    double when = 0;
    while (in >> what >> when) {
        if (what == "first_frame") times.first_frame = when - start;
        if (what == "menu_frame") times.menu_frame = when - start;
    }
    return times;
}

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

    const fs::path dir = copy_game_folder();
    if (dir.empty() || !fs::exists(dir / "cindervast")) {
        std::cerr << "startup_bench: no game program in " << CINDERVAST_GAME_DIR << "\n";
        return 1;
    }
    // The game and the bare window in turns: whatever else the machine does weighs on both.
    std::vector<double> first, menu, bare;
    const std::string game = (dir / "cindervast").string();
    for (int i = 0; i < runs; ++i) {
        const run_times t = run_program(dir, game, true);
        if (t.first_frame >= 0) first.push_back(t.first_frame);
        if (t.menu_frame >= 0) menu.push_back(t.menu_frame);
        const run_times b = run_program(dir, CINDERVAST_BARE_WINDOW, false);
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
