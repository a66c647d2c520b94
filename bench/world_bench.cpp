// The solidity test and one player step in the same local situation on a small map and on a
// 200 x 200 map full of walls: the cost must not follow the size of the map.
// Depends on: game play scene (map loading), collision map, player; lumo window and loggers.
#include "scenes/play_scene.h"

#include "log.h"
#include "window.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The player's surroundings: 20 lights, walls that stand between some of them and the player,
// the floor it stands on, and a walled-in block that no light reaches. Both maps hold it with
// two open cells around it.
// clang-format off
const char* const patch[] = {
    "....................",
    ".a....b....c....d...",
    "....................",
    "..0000......0000....",
    ".e....f....g....h...",
    "....................",
    "...i.....S.....j...E",
    "....0000000000......",
    ".k....l....m....n...",
    "..........00........",
    ".o....p....q....r...",
    "..s.....t...........",
    "..........0000000...",
    "..........0.....0...",
    "..........0.000.0...",
    "..........0.000.0...",
    "..........0.....0...",
    "..........0000000..."};
// clang-format on
constexpr int patch_w = 20, patch_h = 18, margin = 2;
// Inside the walled-in block, in patch cells.
constexpr float dark_x = 13.5f, dark_y = 15.0f;

std::string generated_map(int width, int height, int at_x, int at_y, double density) {
    std::mt19937 rng(7);
    std::bernoulli_distribution wall(density);
    std::vector<std::string> rows(height, std::string(width, '.'));
    for (auto& r : rows)
        for (char& c : r) c = wall(rng) ? '0' : '.';
    for (int y = -margin; y < patch_h + margin; ++y)
        for (int x = -margin; x < patch_w + margin; ++x) {
            const bool inside = y >= 0 && y < patch_h && x >= 0 && x < patch_w;
            rows[at_y + y][at_x + x] = inside ? patch[y][x] : '.';
        }
    std::string text = "Bench\n";
    for (const std::string& r : rows) text += r + "\n";
    return text;
}

struct bench_level {
    play_scene scene;
    float px = 0, py = 0;
    std::vector<std::pair<float, float>> player_probes, dark_probes;

    bench_level(const std::string& name, const std::string& text, int at) {
        const std::string path =
            (std::filesystem::temp_directory_path() / ("cindervast_" + name + ".txt")).string();
        std::ofstream(path, std::ios::binary) << text;
        scene.load_map(path.c_str());
        std::filesystem::remove(path);
        // Let the player settle on its floor; from then on every step is the same.
        for (int i = 0; i < 60; ++i) scene.player->update();
        px = scene.player->x;
        py = scene.player->y;
        player_probes = probes(px, py);
        dark_probes = probes(10 * (at + dark_x), 10 * (at + dark_y));
    }
    // The 44 points one movement check probes around (px, py), in its order.
    static std::vector<std::pair<float, float>> probes(float px, float py) {
        std::vector<std::pair<float, float>> out;
        auto feet = [&](int i) { out.push_back({px + i + 0.5f, py + 3.5f}); };
        auto head = [&](int i) { out.push_back({px + i + 0.5f, py - 3.5f}); };
        auto right = [&](int j) { out.push_back({px + 2.5f, py + j + 0.5f}); };
        auto left = [&](int j) { out.push_back({px - 2.5f, py + j + 0.5f}); };
        for (int i = -2; i <= 1; ++i) out.push_back({px + i + 0.5f, py + 4.5f});
        for (int i = -2; i <= 1; ++i) feet(i);
        for (int i = -2; i <= 1; ++i) head(i);
        for (int i = -2; i <= 1; ++i) feet(i), head(i);
        for (int j = -3; j <= 2; ++j) right(j);
        for (int j = -3; j <= 2; ++j) left(j);
        for (int j = -3; j <= 2; ++j) right(j), left(j);
        return out;
    }
};

std::unique_ptr<bench_level> small_level, large_level;

bench_level& level_for(const benchmark::State& state) {
    return state.range(0) == 0 ? *small_level : *large_level;
}

void solid(benchmark::State& state, bool dark) {
    bench_level& l = level_for(state);
    const auto& points = dark ? l.dark_probes : l.player_probes;
    for (auto _ : state)
        for (const auto& p : points)
            benchmark::DoNotOptimize(l.scene.collision->is_solid(p.first, p.second));
}
void is_solid(benchmark::State& state) {
    solid(state, false);
}
// Every probe tries all 20 lights and finds each blocked.
void is_solid_dark(benchmark::State& state) {
    solid(state, true);
}

void player_update(benchmark::State& state) {
    bench_level& l = level_for(state);
    player& p = *l.scene.player;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.update());
        p.x = l.px;
        p.y = l.py;
    }
}

// For comparison only: the same edge tests through the index and through the plain walk.
void edges(benchmark::State& state, bool listed) {
    bench_level& l = level_for(state);
    const auto& points = l.player_probes;
    const collision_map& map = *l.scene.collision;
    for (auto _ : state)
        for (const auto& p : points)
            for (const light& li : l.scene.lights)
                benchmark::DoNotOptimize(listed
                                             ? map.edges_block_listed(p.first, p.second, li.x, li.y)
                                             : map.edges_block(p.first, p.second, li.x, li.y));
}
void edges_indexed(benchmark::State& state) {
    edges(state, false);
}
void edges_listed(benchmark::State& state) {
    edges(state, true);
}

BENCHMARK(is_solid)->Arg(0)->Arg(1);
BENCHMARK(is_solid_dark)->Arg(0)->Arg(1);
BENCHMARK(player_update)->Arg(0)->Arg(1);
BENCHMARK(edges_indexed)->Arg(0)->Arg(1);
BENCHMARK(edges_listed)->Arg(0)->Arg(1);

// Keeps the time per iteration of every run, by name, for the ratios printed at the end.
class keeping_reporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumo::set_logging(false);
    if (!lumo::open_window(64, 64, false)) {
        std::fprintf(stderr, "No window: the player needs an OpenGL context\n");
        return 1;
    }
    small_level = std::make_unique<bench_level>(
        "small", generated_map(patch_w + 2 * margin, patch_h + 2 * margin, margin, margin, 0),
        margin);
    large_level = std::make_unique<bench_level>("large", generated_map(200, 200, 90, 90, 0.35), 90);
    std::printf("edges: small map %zu, large map %zu\n", small_level->scene.segments.size(),
                large_level->scene.segments.size());

    keeping_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bool ok = true;
    for (const char* name :
         {"is_solid", "is_solid_dark", "player_update", "edges_indexed", "edges_listed"}) {
        const auto s = reporter.times.find(std::string(name) + "/0");
        const auto l = reporter.times.find(std::string(name) + "/1");
        if (s == reporter.times.end() || l == reporter.times.end()) continue;
        const double ratio = l->second / s->second;
        const bool bound = std::string(name).rfind("edges", 0) != 0;
        std::printf("%-14s 200x200 / small: %.2f%s\n", name, ratio,
                    bound ? (ratio < 1.5 ? "  (below 1.5: ok)" : "  (1.5 or more: TOO SLOW)") : "");
        if (bound && ratio >= 1.5) ok = false;
    }
    small_level.reset();
    large_level.reset();
    lumo::quit();
    return ok ? 0 : 1;
}
