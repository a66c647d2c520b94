// One drawn frame of the play scene against the bare chain that every frame ends with (the post
// pass on the 256-pixel copy, then the stretch over the window), in the same run: on every
// shipped level, on generated stress maps, on maps full of texts and on growing numbers of lights
// among ledges and over a checkerboard. The ratio says what the level's logic, lights, shadows,
// blocks and texts cost on top of that chain; for the growing lights, the frame's cost per light
// and wall edge in view too. Depends on: game play scene, map file bounds, edge grid; lumo window,
// archives, shader, frame copies; the built game folder's content.
#include "scenes/play_scene.h"

#include "scenes/map_file.h"
#include "world/edge_grid.h"

#include "file_bounds.h"
#include "archive.h"
#include "framebuffer.h"
#include "log.h"
#include "shader.h"
#include "texture.h"
#include "window.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int no_keys(int) {
    return 0;
}
void no_sound(sound&) {}

struct level_id {
    std::string episode;
    int number = 1;
    // Every light other than the exit gets this radius; below 0 the map's own stay.
    float radius = -1;
    bool generated = false;
    std::string name() const {
        return generated ? episode : episode + "/" + std::to_string(number);
    }
};

// Every level under the game folder's content/maps: each folder's 1.txt, 2.txt, ... up to the
// first gap.
std::vector<level_id> shipped_levels(const fs::path& maps) {
    std::vector<level_id> out;
    std::vector<std::string> episodes;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(maps, ec))
        if (e.is_directory()) episodes.push_back(e.path().filename().string());
    std::sort(episodes.begin(), episodes.end());
    for (const std::string& ep : episodes)
        for (int n = 1; n <= 255 && fs::exists(maps / ep / (std::to_string(n) + ".txt")); ++n)
            out.push_back({ep, n});
    return out;
}

// A fixed sequence, the same on every machine.
struct lcg {
    std::uint32_t state;
    int below(int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
    }
};

// Lights `first` to `lights` - 1 on open cells at random within `spread` cells of (sx, sy), or
// anywhere inside the border when spread is 0, lettered 'a' onward in turn.
void scatter_lights(std::vector<std::string>& g, int sx, int sy, int first, int lights, int spread,
                    lcg& r) {
    const int w = static_cast<int>(g[0].size()), h = static_cast<int>(g.size());
    for (int placed = first; placed < lights;) {
        const int x = spread ? sx - spread + r.below(2 * spread + 1) : 1 + r.below(w - 2);
        const int y = spread ? sy - spread + r.below(2 * spread + 1) : 1 + r.below(h - 2);
        if (x < 1 || y < 1 || x >= w - 1 || y >= h - 1 || g[y][x] != '.') continue;
        g[y][x] = static_cast<char>('a' + placed % 26);
        ++placed;
    }
}

std::string map_of(const std::vector<std::string>& g, const std::string& commands = "") {
    std::string map = "Stress\n";
    for (const std::string& row : g) map += row + '\n';
    return map + "--\n" + commands;
}

// A walled arena of w x h cells with the start in the middle on a short ledge, `platforms`
// random ledges of 2 to 6 cells, and `lights` lights: the first just above the start, the rest
// at random within `spread` cells of it (the whole arena when spread is 0).
std::vector<std::string> arena_grid(int w, int h, int platforms, int lights, int spread,
                                    std::uint32_t seed) {
    std::vector<std::string> g(static_cast<std::size_t>(h), std::string(w, '.'));
    for (int x = 0; x < w; ++x) g[0][x] = g[h - 1][x] = '0';
    for (int y = 0; y < h; ++y) g[y][0] = g[y][w - 1] = '0';
    lcg r{seed};
    for (int i = 0; i < platforms; ++i) {
        const int len = 2 + r.below(5);
        const int x = 1 + r.below(w - len - 2), y = 2 + r.below(h - 4);
        for (int k = 0; k < len; ++k) g[y][x + k] = '0';
    }
    const int sx = w / 2, sy = h / 2;
    for (int dy = -3; dy <= 0; ++dy)
        for (int dx = -2; dx <= 2; ++dx) g[sy + dy][sx + dx] = '.';
    for (int dx = -2; dx <= 2; ++dx) g[sy + 1][sx + dx] = '0';
    g[sy][sx] = 'S';
    g[sy - 3][sx] = 'a';
    scatter_lights(g, sx, sy, 1, lights, spread, r);
    return g;
}

std::string arena(int w, int h, int platforms, int lights, int spread, std::uint32_t seed) {
    return map_of(arena_grid(w, h, platforms, lights, spread, seed));
}

// Single wall cells on every other cell of a side x side square, the most edges a cell can
// give, with the start in the middle and `lights` lights within `spread` cells of it.
std::string checkerboard(int side, int lights, int spread, std::uint32_t seed) {
    std::vector<std::string> g(static_cast<std::size_t>(side), std::string(side, '.'));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if ((x + y) % 2 == 0) g[y][x] = '0';
    const int sx = side / 2 + 1, sy = side / 2;
    g[sy][sx] = 'S';
    lcg r{seed};
    scatter_lights(g, sx, sy, 0, lights, spread, r);
    return map_of(g);
}

// Map texts spread at random over an arena of w x h cells, fully shown from the start: `count`
// of them (each the blank after its numbers and then `words`), or as many as the map file bound
// allows.
std::string texts(int w, int h, std::size_t count, const std::string& words, std::uint32_t seed) {
    const std::vector<std::string> g = arena_grid(w, h, 4000, 4, 12, seed);
    const std::size_t room = platform::max_map_bytes - map_of(g).size();
    std::string commands;
    lcg r{seed};
    for (std::size_t i = 0; i < count; ++i) {
        const std::string line = "tx " + std::to_string(r.below(10 * w)) + " " +
                                 std::to_string(r.below(10 * h)) + " 0 " + words + "\n";
        if (commands.size() + line.size() > room) break;
        commands += line;
    }
    return map_of(g, commands);
}

struct generated {
    level_id id;
    std::string map;
};

// The stress maps; many texts over a large map; and the scale runs: 1 to 254 lights within the
// view around the start, of radius 60 and of unlimited reach, among ledges and over a
// checkerboard.
generated make_generated(std::string name, float radius, std::string map) {
    generated g;
    g.id.episode = std::move(name);
    g.id.radius = radius;
    g.id.generated = true;
    g.map = std::move(map);
    return g;
}

std::vector<generated> generated_levels() {
    std::vector<generated> out;
    out.push_back(
        make_generated("stress 26 lights r60 in 100x64", 60, arena(100, 64, 60, 26, 0, 7)));
    out.push_back(make_generated("stress 1000x1000 4000 ledges 4 lights r150", 150,
                                 arena(1000, 1000, 4000, 4, 12, 11)));
    out.push_back(
        make_generated("texts 65535 of Hi in 1000x1000", 150, texts(1000, 1000, 65535, "Hi", 11)));
    out.push_back(make_generated("texts of 255 chars to the file bound", 150,
                                 texts(1000, 1000, 65535, std::string(254, 'W'), 11)));
    for (const char* ground : {"ledges", "checkerboard"})
        for (int n : {1, 16, 64, 254})
            for (float radius : {60.0f, -1.0f}) {
                const std::string reach = radius > 0 ? "r60" : "unlimited";
                const bool ledges = ground == std::string("ledges");
                out.push_back(make_generated(
                    "scale " + std::to_string(n) + " lights " + reach + " " + ground, radius,
                    ledges ? arena(100, 64, 60, n, 12, 7) : checkerboard(200, n, 12, 7)));
            }
    // Lights all over the map throw the shadows of every edge between them and the view.
    out.push_back(make_generated("scale 254 lights unlimited checkerboard, all over", -1,
                                 checkerboard(200, 254, 0, 7)));
    return out;
}

// A folder of the benchmark's own whose content/maps holds the shipped episodes (linked) and
// the generated maps, so that the files the scene writes stay out of the game folder.
fs::path make_work_folder(const std::vector<generated>& maps) {
    char pattern[] = "/tmp/cindervast_frame_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return {};
    const fs::path dir = made;
    const fs::path game = fs::absolute(CINDERVAST_GAME_DIR);
    fs::create_directories(dir / "content/maps");
    for (const fs::directory_entry& e : fs::directory_iterator(game / "content/maps"))
        if (e.is_directory())
            fs::create_directory_symlink(e.path(), dir / "content/maps" / e.path().filename());
    for (const generated& g : maps) {
        fs::create_directories(dir / "content/maps" / g.id.episode);
        std::ofstream(dir / "content/maps" / g.id.episode / "1.txt", std::ios::binary) << g.map;
    }
    return dir;
}

std::unique_ptr<play_scene> open_level(const level_id& id) {
    // The generated maps have no exit, which the loader says on the console.
    std::ostringstream quiet;
    auto* console = std::cout.rdbuf(quiet.rdbuf());
    auto s = std::make_unique<play_scene>(
        nullptr, id.episode.c_str(), static_cast<std::uint8_t>(id.number), play_scene::stepped);
    std::cout.rdbuf(console);
    if (id.radius > 0)
        for (light& l : s->lights)
            if (!l.is_exit()) l.set_size(id.radius);
    // Past the opening noise, as most frames of a level are.
    for (int i = 0; i < 10; ++i) s->step_frame(true);
    return s;
}

// What every frame ends with, on the same 256 x 256 picture and with the same programs.
void bare_chain(const play_scene& s) {
    glViewport(0, 0, 256, 256);
    lumo::force_framebuffer_dimensions(256, 256);
    glColor4f(1, 1, 1, 1);
    s.post_shader->use(0, 100.0);
    lumo::redraw_framebuffer(false);
    lumo::basic_shader->use(0);
    lumo::save_buffer(0);
    lumo::force_framebuffer_dimensions(0, 0);
    lumo::draw_buffer(0, false);
}

double seconds_since(std::chrono::steady_clock::time_point& t) {
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(now - t).count();
    t = now;
    return s;
}

// One frame, then the bare chain, in turns: whatever else the machine does at the time weighs
// on both alike. The reported time is the frame's.
void frame(benchmark::State& state, level_id id) {
    std::unique_ptr<play_scene> s = open_level(id);
    double frames = 0, chains = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        s->step_frame(true);
        const double f = seconds_since(t);
        bare_chain(*s);
        chains += seconds_since(t);
        frames += f;
        state.SetIterationTime(f);
    }
    state.counters["lights"] = static_cast<double>(s->lights.size());
    state.counters["edges"] = static_cast<double>(s->segments.size());
    edge_grid in_view;
    state.counters["view_edges"] = static_cast<double>(
        in_view.meeting(s->segments, s->camera_x, s->camera_y, s->camera_x + 256, s->camera_y + 256)
            .size());
    state.counters["texts"] = static_cast<double>(s->map_texts.size());
    state.counters["blocks"] = static_cast<double>(s->rects.size());
    state.counters["chain_us"] = chains / static_cast<double>(state.iterations()) * 1e6;
    state.counters["ratio"] = chains > 0 ? frames / chains : 0;
}

// Keeps the figures of every run (the median when runs are repeated).
class keeping_reporter : public benchmark::ConsoleReporter {
  public:
    struct kept {
        double ratio, frame_ms, lights, view_edges;
    };
    std::map<std::string, kept> runs;
    void ReportRuns(const std::vector<Run>& reported) override {
        for (const Run& r : reported) {
            const auto c = r.counters.find("ratio");
            if (c == r.counters.end()) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            runs[r.run_name.function_name] = {c->second,
                                              r.GetAdjustedRealTime() / 1000, // µs to ms
                                              r.counters.at("lights"), r.counters.at("view_edges")};
        }
        ConsoleReporter::ReportRuns(reported);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumo::set_logging(false);
    if (!fs::exists(fs::path(CINDERVAST_GAME_DIR) / "content/maps")) {
        std::fprintf(stderr, "No game folder at %s\n", CINDERVAST_GAME_DIR);
        return 1;
    }
    const std::vector<generated> made = generated_levels();
    const fs::path dir = make_work_folder(made);
    std::error_code ec;
    fs::current_path(dir, ec);
    if (dir.empty() || ec) {
        std::fprintf(stderr, "No work folder for the generated maps\n");
        return 1;
    }
    player_key_reader = no_keys;
    player_sound_player = no_sound;
    const fs::path game = fs::absolute(CINDERVAST_GAME_DIR);
    lumo::set_image_bnd((game / "content/images.bnd").c_str());
    lumo::set_shader_bnd((game / "content/shaders.bnd").c_str());
    // The game's settings: frame copies drawn back pixel by pixel.
    lumo::set_texture_wrap(GL_CLAMP);
    lumo::set_texture_filter(GL_NEAREST);
    lumo::set_texture_mipmap(2);
    lumo::set_stencil_bits(8);
    if (!lumo::open_window(512, 512, false)) {
        std::fprintf(stderr, "No window: the frame needs an OpenGL context\n");
        fs::remove_all(dir, ec);
        return 1;
    }
    glClearColor(0, 150 / 255.0f, 75 / 255.0f, 1);

    std::vector<level_id> shipped = shipped_levels(game / "content/maps"), all = shipped;
    for (const generated& g : made) all.push_back(g.id);
    for (const level_id& id : all)
        benchmark::RegisterBenchmark(("frame/" + id.name()).c_str(), frame, id)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);

    keeping_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::string heaviest;
    double worst = 0;
    for (const level_id& id : all) {
        const auto r = reporter.runs.find("frame/" + id.name());
        if (r == reporter.runs.end()) continue;
        std::printf("%-46s frame / post and stretch: %6.2f\n", id.name().c_str(), r->second.ratio);
        if (!id.generated && r->second.ratio > worst) worst = r->second.ratio, heaviest = id.name();
    }
    if (!heaviest.empty())
        std::printf("heaviest shipped level %s: %.2f%s\n", heaviest.c_str(), worst,
                    worst <= 1.8 ? "  (at most 1.8: ok)" : "  (above 1.8)");
    // Every light casts one shadow per wall edge near it: the frame grows with their product.
    std::printf("\n%-46s %7s %13s %14s %10s %28s\n", "growing lights", "lights", "edges in view",
                "lights x edges", "frame ms", "frame us / (lights x edges)");
    for (const level_id& id : all) {
        const auto r = reporter.runs.find("frame/" + id.name());
        if (r == reporter.runs.end() || id.name().rfind("scale ", 0) != 0) continue;
        const double product = r->second.lights * r->second.view_edges;
        std::printf("%-46s %7.0f %13.0f %14.0f %10.2f %28.3f\n", id.name().c_str(),
                    r->second.lights, r->second.view_edges, product, r->second.frame_ms,
                    product > 0 ? r->second.frame_ms * 1000 / product : 0);
    }
    lumo::quit();
    fs::current_path("/", ec);
    fs::remove_all(dir, ec);
    return 0;
}
