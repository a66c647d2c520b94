// Loading the worst maps the bounds let in, beside a 4 MB checkerboard in the same run: the
// loader, the first solidity query (which builds the collision map's index) and the first
// drawing's edge grid, the peak resident memory of the process that loaded the map and the log
// it wrote.
// Depends on: game play scene (map loading), map file bounds, collision map, edge grid; Linux
// /proc for memory figures.
#include "scenes/map_file.h"
#include "scenes/play_scene.h"
#include "world/edge_grid.h"

#include "file_bounds.h"
#include "log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string title = "Bench\n";

// Rows of cells as (row, column) -> character, start, exit and a light in the first open cells
// of the top row.
std::string make_map(int width, int height, const std::function<char(int, int)>& cell) {
    std::string text = title;
    text.reserve(title.size() + std::size_t(width + 1) * height);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) text += cell(r, c);
        text += '\n';
    }
    int placed = 0;
    for (std::size_t i = title.size(); placed < 3 && text[i] != '\n'; ++i)
        if (text[i] == '.') text[i] = "SEa"[placed++];
    return text;
}

// Single wall cells: four edges and a rectangle for every other cell, the most a byte can give.
std::string checkerboard(int side) {
    return make_map(side, side, [](int r, int c) { return (r + c) % 2 == 0 ? '0' : '.'; });
}

// The largest checkerboard the file bound lets in.
std::string checkerboard_at_file_bound() {
    int side = 1;
    while (title.size() + std::size_t(side + 2) * (side + 1) <= platform::max_map_bytes) ++side;
    return checkerboard(side);
}

// Walls one cell wide in bands, each band cut from the next by an open row: just enough bands
// for the edges to pass the cap, each as tall as the file bound allows, so that the edges are as
// long as a map holding the most edges can have them and take the most room in the collision
// map's index and the edge grid.
std::string stripes_at_edge_cap() {
    const int width = 4094;
    // Each band's wall columns have two long sides, a top and a bottom.
    const int bands = int(max_wall_edges / (4 * (width / 2))) + 1;
    const int rows = int((platform::max_map_bytes - title.size()) / (width + 1));
    const int band = rows / bands - 1;
    return make_map(width, bands * (band + 1), [band](int r, int c) {
        return r % (band + 1) < band && c % 2 == 0 ? '0' : '.';
    });
}

// A file full of one grid character, in rows as long as the file bound allows: every cell a
// start, or every cell an exit.
std::string filled_with(char cell) {
    const int side = int(std::sqrt(double(platform::max_map_bytes - title.size())));
    return make_map(side - 1, side, [cell](int, int) { return cell; });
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
    double load_ms, index_ms, grid_ms;
    long peak_kib, log_bytes;
    long width, height;
    std::size_t segments, rects;
    double total_ms() const { return load_ms + index_ms + grid_ms; }
};

// In a child of its own, so that the peak belongs to this map alone.
figures measure_once(const std::string& path) {
    const std::string log_path = path + ".log";
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The loader's warnings go where the game with its log switch on sends them: to a file
        // and to the console.
        if (!std::freopen("/dev/null", "w", stdout)) _exit(1);
        lumo::set_log_file(log_path.c_str());
        std::ofstream("/proc/self/clear_refs") << "5"; // peak back to the present size
        figures f{};
        using clock = std::chrono::steady_clock;
        auto* scene = new play_scene();
        const auto t0 = clock::now();
        scene->load_map(path.c_str());
        const auto t1 = clock::now();
        // The first solidity query on a wall cell in reach of a light builds the edge index.
        const std::size_t cells = std::size_t(scene->width) * scene->height;
        const std::size_t wall = std::find(scene->grid, scene->grid + cells, '0') - scene->grid;
        scene->collision->is_solid(10.0f * (wall % scene->width) + 5,
                                   10.0f * (wall / scene->width) + 5);
        const auto t2 = clock::now();
        // The first frame's drawing builds its edge grid, then asks for the edges near the view.
        edge_grid drawn;
        drawn.meeting(scene->segments, scene->camera_x, scene->camera_y, scene->camera_x + 256,
                      scene->camera_y + 256);
        const auto t3 = clock::now();
        using ms = std::chrono::duration<double, std::milli>;
        f.load_ms = ms(t1 - t0).count();
        f.index_ms = ms(t2 - t1).count();
        f.grid_ms = ms(t3 - t2).count();
        f.peak_kib = status_kib("VmHWM");
        lumo::set_log_file(nullptr); // flushed and closed
        std::error_code none;
        const auto logged = std::filesystem::file_size(log_path, none);
        f.log_bytes = none ? 0 : long(logged);
        f.width = scene->width;
        f.height = scene->height;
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
    std::filesystem::remove(log_path);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "map_load_bench: the measuring child failed\n");
        std::exit(1);
    }
    return f;
}

// The fastest of a few loads (the machine may be busy); the peak is the same each time.
figures measure(const std::string& name, const std::string& text) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("cindervast_map_load_" + name + ".txt"))
            .string();
    std::ofstream(path, std::ios::binary) << text;
    figures best = measure_once(path);
    for (int i = 0; i < 2; ++i) {
        const figures f = measure_once(path);
        if (f.total_ms() < best.total_ms()) best = f;
    }
    std::filesystem::remove(path);
    return best;
}

} // namespace

int main() {
    lumo::set_logging(false);
    struct row {
        const char* name;
        std::function<std::string()> make;
    };
    const row rows[] = {
        {"4 MB checkerboard", [] { return checkerboard(2000); }},
        {"checkerboard at file bound", checkerboard_at_file_bound},
        {"stripes at edge cap", stripes_at_edge_cap},
        {"every cell a start", [] { return filled_with('S'); }},
        {"every cell an exit", [] { return filled_with('E'); }},
    };
    std::printf("Map loading at the bounds (file %zu MiB, %ld cells, %zu edges, %zu rectangles)\n",
                platform::max_map_bytes >> 20, max_map_cells, max_wall_edges, max_wall_rects);
    std::printf("%-27s %8s %11s %8s %8s %8s %8s %8s %8s %7s %9s %10s\n", "map", "file MiB", "grid",
                "edges", "rects", "load ms", "index ms", "grid ms", "total ms", "x 4 MB",
                "peak MiB", "log bytes");
    double reference_ms = 0;
    for (const row& r : rows) {
        std::size_t bytes = 0;
        figures f{};
        {
            const std::string text = r.make();
            bytes = text.size();
            f = measure(std::to_string(&r - rows), text);
        }
        if (reference_ms == 0) reference_ms = f.total_ms();
        const std::string grid = std::to_string(f.width) + "x" + std::to_string(f.height);
        std::printf("%-27s %8.2f %11s %8zu %8zu %8.0f %8.0f %8.0f %8.0f %7.2f %9.1f %10ld\n",
                    r.name, bytes / 1048576.0, grid.c_str(), f.segments, f.rects, f.load_ms,
                    f.index_ms, f.grid_ms, f.total_ms(), f.total_ms() / reference_ms,
                    f.peak_kib / 1024.0, f.log_bytes);
    }
    return 0;
}
