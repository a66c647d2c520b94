// One drawn frame of the play scene against the bare chain that every frame ends with (the post
// pass on the 256-pixel copy, then the stretch over the window), in the same run: on every
// shipped level, on three generated stress maps and on growing numbers of lights. The ratio says
// what the level's logic, lights, shadows and blocks cost on top of that chain.
// Depends on: game play scene; lumo window, archives, shader, frame copies; the built game
// folder's content.
#include "scenes/play_scene.h"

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

// A walled arena of w x h cells with the start in the middle on a short ledge, `platforms`
// random ledges of 2 to 6 cells, and `lights` lights: the first just above the start, the rest
// at random within `spread` cells of it (the whole arena when spread is 0).
std::string arena(int w, int h, int platforms, int lights, int spread, std::uint32_t seed) {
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
    for (int placed = 1; placed < lights;) {
        const int x = spread ? sx - spread + r.below(2 * spread + 1) : 1 + r.below(w - 2);
        const int y = spread ? sy - spread + r.below(2 * spread + 1) : 1 + r.below(h - 2);
        if (x < 1 || y < 1 || x >= w - 1 || y >= h - 1 || g[y][x] != '.') continue;
        g[y][x] = static_cast<char>('a' + placed % 26);
        ++placed;
    }
    std::string map = "Stress\n";
    for (const std::string& row : g) map += row + '\n';
    map += "--\n";
    return map;
}

struct generated {
    level_id id;
    std::string map;
};

// The stress maps, and the scale runs: 1 to 254 lights within the view around the start, of
// radius 60 and of unlimited reach.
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
    for (int n : {1, 16, 64, 254})
        for (float radius : {60.0f, -1.0f}) {
            const std::string reach = radius > 0 ? "r60" : "unlimited";
            out.push_back(make_generated("scale " + std::to_string(n) + " lights " + reach, radius,
                                         arena(100, 64, 60, n, 12, 7)));
        }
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
    state.counters["blocks"] = static_cast<double>(s->rects.size());
    state.counters["chain_us"] = chains / static_cast<double>(state.iterations()) * 1e6;
    state.counters["ratio"] = chains > 0 ? frames / chains : 0;
}

// Keeps the ratio of every run (the median when runs are repeated).
class keeping_reporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> ratios;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const auto c = r.counters.find("ratio");
            if (c == r.counters.end()) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            ratios[r.run_name.function_name] = c->second;
        }
        ConsoleReporter::ReportRuns(runs);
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
        const auto r = reporter.ratios.find("frame/" + id.name());
        if (r == reporter.ratios.end()) continue;
        std::printf("%-46s frame / post and stretch: %6.2f\n", id.name().c_str(), r->second);
        if (!id.generated && r->second > worst) worst = r->second, heaviest = id.name();
    }
    if (!heaviest.empty())
        std::printf("heaviest shipped level %s: %.2f%s\n", heaviest.c_str(), worst,
                    worst <= 1.8 ? "  (at most 1.8: ok)" : "  (above 1.8)");
    lumo::quit();
    fs::current_path("/", ec);
    fs::remove_all(dir, ec);
    return 0;
}
