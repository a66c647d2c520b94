// Runs of the real game program for the benchmarks that time its start: a copy of the game folder
// of the benchmark's own, and one run with the start-up probe preloaded, cut off at a time limit.
// Depends on: the built game folder, the probe, POSIX spawning, Linux wait4 for the peak memory.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace game_start {

namespace fs = std::filesystem;

inline double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The game folder's program, library and content, in a folder of the benchmark's own, so that
// the files the game writes go there.
inline fs::path copy_game_folder() {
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
    // Seconds from just before the spawn; -1 when the probe never saw it.
    double first_frame = -1;
    double menu_frame = -1;
    double level_frame = -1;
    double ended = -1;
    long peak_kib = -1;     // the program's peak resident memory
    bool timed_out = false; // cut off at the limit
    bool fatal = false;     // ended on a fatal error
    int status = 0;         // as waitpid gives it
};

// One run of a program in `dir`. With the probe preloaded (the game), the probe quits it from
// the main menu, or with `play` from the first frame of the first episode's first level.
inline run_times run_program(const fs::path& dir, const std::string& program, bool probe,
                             double limit_seconds, bool play = false) {
    const fs::path out = dir / "probe.txt";
    fs::remove(out);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0) env.emplace_back(*e);
    if (probe) env.push_back(std::string("LD_PRELOAD=") + CINDERVAST_PROBE);
    env.push_back("CINDERVAST_PROBE_OUT=" + out.string());
    if (play) env.push_back("CINDERVAST_PROBE_PLAY=1");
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

    // A run that hangs is cut off; the times it never reached stay missing.
    rusage usage{};
    while (wait4(pid, &times.status, WNOHANG, &usage) == 0) {
        if (now() - start > limit_seconds) {
            kill(pid, SIGKILL);
            wait4(pid, &times.status, 0, &usage);
            times.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    times.ended = now() - start;
    times.peak_kib = usage.ru_maxrss;
    std::ifstream in(out);
    std::string what;
    double when = 0;
    while (in >> what >> when) {
        if (what == "first_frame") times.first_frame = when - start;
        if (what == "menu_frame") times.menu_frame = when - start;
        if (what == "level_frame") times.level_frame = when - start;
        if (what == "fatal") times.fatal = true;
    }
    return times;
}

} // namespace game_start
