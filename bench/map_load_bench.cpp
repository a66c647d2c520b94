// Loading of huge hostile maps: a checkerboard of single wall cells has the most wall edges a
// file can give. Prints the load time, the first solidity query (which builds the edge index)
// and the memory the process grows by, beside the file's size and the aim of 100 bytes per byte.
// Depends on: game play scene (map loading), collision map; Linux /proc for memory figures.
#include "scenes/play_scene.h"

#include "log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string checkerboard(int side) {
    std::string text = "Checkerboard\n";
    text.reserve(text.size() + std::size_t(side) * (side + 1));
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) text += (r + c) % 2 == 0 ? '0' : '.';
        text += '\n';
    }
    // Start, exit and one light on open cells of the top row.
    const std::size_t row0 = std::string("Checkerboard\n").size();
    text[row0 + 1] = 'S';
    text[row0 + 3] = 'E';
    text[row0 + 5] = 'a';
    return text;
}

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM").
long status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0 && line[std::string(key).size()] == ':')
            return std::atol(line.c_str() + std::string(key).size() + 1);
    return -1;
}

struct figures {
    double load_ms, index_ms;
    long load_growth_kib, index_growth_kib;
    std::size_t segments, rects;
};

// In a child of its own, so that the peak belongs to this map alone.
figures measure(const std::string& path) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::cout.rdbuf(nullptr);                      // the loader's warnings
        std::ofstream("/proc/self/clear_refs") << "5"; // peak back to the present size
        const long base = status_kib("VmRSS");
        figures f{};
        using clock = std::chrono::steady_clock;
        auto* scene = new play_scene();
        const auto t0 = clock::now();
        scene->load_map(path.c_str());
        const auto t1 = clock::now();
        f.load_growth_kib = status_kib("VmHWM") - base;
        // The first solidity query on a wall cell lit by the light builds the edge index.
        scene->collision->is_solid(15.0f, 15.0f);
        const auto t2 = clock::now();
        f.index_growth_kib = status_kib("VmHWM") - base;
        f.load_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        f.index_ms = std::chrono::duration<double, std::milli>(t2 - t1).count();
        f.segments = scene->segments.size();
        f.rects = scene->rects.size();
        const bool written = write(fds[1], &f, sizeof f) == ssize_t(sizeof f);
        _exit(written ? 0 : 1); // the scene is left to the exit: freeing it is not measured
    }
    close(fds[1]);
    figures f{};
    const bool got = read(fds[0], &f, sizeof f) == ssize_t(sizeof f);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "map_load_bench: the measuring child failed\n");
        std::exit(1);
    }
    return f;
}

} // namespace

int main() {
    lumo::set_logging(false);
    std::printf("Huge checkerboard maps: load, first solidity query, growth of the process\n");
    std::printf("%6s %9s %9s %9s %9s %9s %10s %10s %8s\n", "side", "file MiB", "segments", "rects",
                "load ms", "index ms", "load MiB", "index MiB", "B/B");
    bool ok = true;
    for (int side : {500, 1000, 2000}) {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("cindervast_checkerboard_" + std::to_string(side) + ".txt"))
                                     .string();
        std::size_t bytes = 0;
        {
            const std::string text = checkerboard(side);
            bytes = text.size();
            std::ofstream(path, std::ios::binary) << text;
        }
        const figures f = measure(path);
        std::filesystem::remove(path);
        const double per_byte = f.index_growth_kib * 1024.0 / double(bytes);
        std::printf("%6d %9.2f %9zu %9zu %9.0f %9.0f %10.1f %10.1f %8.1f\n", side,
                    bytes / 1048576.0, f.segments, f.rects, f.load_ms, f.index_ms,
                    f.load_growth_kib / 1024.0, f.index_growth_kib / 1024.0, per_byte);
        ok = ok && per_byte <= 100;
    }
    std::printf("growth per byte of map file (B/B): aim 100 or less: %s\n", ok ? "ok" : "TOO MUCH");
    return ok ? 0 : 1;
}
