// One drawn frame of the play scene on every shipped level against the bare chain of
// full-picture passes (post, noise fade, final stretch) that every frame ends with, in the same
// run: the ratio says what the level's lights, shadows and blocks cost on top of that chain.
// Depends on: game play scene; lumo window, archives, shader, draw, frame copies; the built game
// folder's content.
#include "scenes/play_scene.h"

#include "archive.h"
#include "draw.h"
#include "framebuffer.h"
#include "log.h"
#include "shader.h"
#include "window.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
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
    int number;
    std::string name() const { return episode + "/" + std::to_string(number); }
};

// Every level under content/maps: each folder's 1.txt, 2.txt, ... up to the first gap.
std::vector<level_id> shipped_levels() {
    std::vector<level_id> out;
    std::vector<std::string> episodes;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("content/maps", ec))
        if (e.is_directory()) episodes.push_back(e.path().filename().string());
    std::sort(episodes.begin(), episodes.end());
    for (const std::string& ep : episodes)
        for (int n = 1;
             n <= 255 && fs::exists("content/maps/" + ep + "/" + std::to_string(n) + ".txt"); ++n)
            out.push_back({ep, n});
    return out;
}

std::unique_ptr<play_scene> open_level(const level_id& id) {
    auto s = std::make_unique<play_scene>(
        nullptr, id.episode.c_str(), static_cast<std::uint8_t>(id.number), play_scene::stepped);
    // Past the opening noise, as most frames of a level are.
    for (int i = 0; i < 10; ++i) s->step_frame(true);
    return s;
}

// What every frame ends with, on the same 256 x 256 picture and with the same programs.
void full_picture_passes(const play_scene& s) {
    glViewport(0, 0, 256, 256);
    lumo::force_framebuffer_dimensions(256, 256);
    glColor4f(1, 1, 1, 1);
    s.post_shader->use(0, 100.0);
    lumo::redraw_framebuffer(false);
    s.noise_fade_shader->use(0, 5.0);
    lumo::draw_box(0, 0, 1, 1);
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
        full_picture_passes(*s);
        chains += seconds_since(t);
        frames += f;
        state.SetIterationTime(f);
    }
    state.counters["lights"] = static_cast<double>(s->lights.size());
    state.counters["edges"] = static_cast<double>(s->segments.size());
    state.counters["blocks"] = static_cast<double>(s->rects.size());
    state.counters["passes_us"] = chains / static_cast<double>(state.iterations()) * 1e6;
    state.counters["ratio"] = chains > 0 ? frames / chains : 0;
}

// Keeps the ratio of every level's run (the median when runs are repeated).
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
    std::error_code ec;
    fs::current_path(CINDERVAST_GAME_DIR, ec);
    if (ec) {
        std::fprintf(stderr, "No game folder at %s\n", CINDERVAST_GAME_DIR);
        return 1;
    }
    player_key_reader = no_keys;
    player_sound_player = no_sound;
    lumo::set_image_bnd("content/images.bnd");
    lumo::set_shader_bnd("content/shaders.bnd");
    lumo::set_stencil_bits(8);
    if (!lumo::open_window(512, 512, false)) {
        std::fprintf(stderr, "No window: the frame needs an OpenGL context\n");
        return 1;
    }
    glClearColor(0, 150 / 255.0f, 75 / 255.0f, 1);

    const std::vector<level_id> levels = shipped_levels();
    if (levels.empty()) {
        std::fprintf(stderr, "No levels under %s/content/maps\n", CINDERVAST_GAME_DIR);
        return 1;
    }
    for (const level_id& id : levels)
        benchmark::RegisterBenchmark(("frame/" + id.name()).c_str(), frame, id)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);

    keeping_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::string heaviest;
    double worst = 0;
    for (const level_id& id : levels) {
        const auto r = reporter.ratios.find("frame/" + id.name());
        if (r == reporter.ratios.end()) continue;
        std::printf("%-28s frame / full-picture passes: %.2f\n", id.name().c_str(), r->second);
        if (r->second > worst) worst = r->second, heaviest = id.name();
    }
    if (!heaviest.empty())
        std::printf("heaviest level %s: %.2f%s\n", heaviest.c_str(), worst,
                    worst < 2.0 ? "  (below 2.0: ok)" : "  (2.0 or more)");
    lumo::quit();
    return 0;
}
