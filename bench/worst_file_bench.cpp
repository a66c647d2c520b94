// Start-up of the real game with the worst file a player's disk can hold in place of each kind of
// file it reads (sparse files far past any bound, Ogg data with a long hole after it, inside it or
// between chained streams), against starts with the shipped files in turns in the same run: the
// time to the main menu's first frame (to the first level's, for the files only a level reads) and
// the program's peak resident memory. Then the open of the largest shipped track against a plain
// read of its bytes. Depends on: the runs of game_start.h (the built game folder, the start-up
// probe); the shader sources in assets/; the sound system's Ogg reader, libogg.
#include "game_start.h"

#include "decode.h"

#include <ogg/ogg.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t gib = std::uintmax_t(1) << 30;
constexpr std::uintmax_t mib = std::uintmax_t(1) << 20;
// The goal: no worst file takes more than this over the shipped start, nor more memory.
constexpr double goal_seconds = 2;
constexpr double goal_kib = 1 << 20;
// Each program may map no more than this, so that a read that tries to hold many GiB fails at
// once instead of pressing on the memory of a shared machine; anything near it is far past the
// goal anyway.
constexpr rlim_t address_space_cap = 6 * gib;

const fs::path first_episode = "content/maps/First light";

// Each worst file is the shipped file, or an empty one, grown by a hole (fs::resize_file): what a
// partly downloaded or preallocated file looks like.
void make_sparse(const fs::path& file, std::uintmax_t size) {
    std::ofstream{file};
    fs::resize_file(file, size);
}

std::vector<unsigned char> bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `head`, a hole of `gap` bytes, then `tail`.
void write_with_hole(const fs::path& file, const std::vector<unsigned char>& head,
                     std::uintmax_t gap, const std::vector<unsigned char>& tail) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    out.seekp(std::streamoff(head.size() + gap));
    out.write(reinterpret_cast<const char*>(tail.data()), std::streamsize(tail.size()));
}

// The menu's music with a hole before the page that begins its last tenth.
void hole_inside(const fs::path& dir, std::uintmax_t gap) {
    const fs::path f = dir / "content/music/embers.ogg";
    const std::vector<unsigned char> data = bytes_of(f);
    const std::string capture = "OggS";
    const auto at = std::search(data.begin() + std::ptrdiff_t(data.size() * 9 / 10), data.end(),
                                capture.begin(), capture.end());
    write_with_hole(f, {data.begin(), at}, gap, {at, data.end()});
}

// The menu's music twice as a chained file, the second stream under a serial number of its own,
// with a hole between them.
void chained_with_hole(const fs::path& dir, std::uintmax_t gap) {
    const fs::path f = dir / "content/music/embers.ogg";
    const std::vector<unsigned char> data = bytes_of(f);
    std::vector<unsigned char> second;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(data.size()));
    std::copy(data.begin(), data.end(), buffer);
    ogg_sync_wrote(&sync, long(data.size()));
    for (ogg_page page; ogg_sync_pageout(&sync, &page) == 1;) {
        page.header[14] ^= 1; // the serial number's lowest byte
        ogg_page_checksum_set(&page);
        second.insert(second.end(), page.header, page.header + page.header_len);
        second.insert(second.end(), page.body, page.body + page.body_len);
    }
    ogg_sync_clear(&sync);
    write_with_hole(f, data, gap, second);
}

// The second theme on: the menu plays its music backwards.
void theme_on(const fs::path& dir) {
    std::ofstream(dir / "content/settings.dat", std::ios::binary)
        << std::string("\x50\x64\x01\x01");
}

struct worst_case {
    const char* kind;
    const char* file;
    bool level; // read only once a level is chosen: timed to the level's first frame
    std::function<void(const fs::path& dir)> make;
    bool backwards = false; // the menu's music played backwards, in the shipped start too
};

const worst_case cases[] = {
    {"archive images.bnd", "content/images.bnd grown to 4 GiB - 1", false,
     [](const fs::path& d) { fs::resize_file(d / "content/images.bnd", 4 * gib - 1); }},
    {"archive shaders.bnd", "content/shaders.bnd grown to 4 GiB - 1", false,
     [](const fs::path& d) { fs::resize_file(d / "content/shaders.bnd", 4 * gib - 1); }},
    {"loose image", "no images.bnd, font.imf of 100 GiB", false,
     [](const fs::path& d) {
         fs::remove(d / "content/images.bnd");
         make_sparse(d / "font.imf", 100 * gib);
     }},
    {"shader source", "no shaders.bnd, the sources, post.frag of 100 GiB", false,
     [](const fs::path& d) {
         fs::remove(d / "content/shaders.bnd");
         for (const auto& e : fs::directory_iterator(CINDERVAST_SHADER_SOURCES))
             fs::copy_file(e.path(), d / e.path().filename());
         fs::resize_file(d / "post.frag", 100 * gib);
     }},
    {"map", "First light/1.txt grown to 16 MiB + 1", true,
     [](const fs::path& d) { fs::resize_file(d / first_episode / "1.txt", 16 * mib + 1); }},
    {"music", "the menu's embers.ogg and a 2 GiB hole", false,
     [](const fs::path& d) {
         const fs::path f = d / "content/music/embers.ogg";
         fs::resize_file(f, fs::file_size(f) + 2 * gib);
     }},
    {"sound", "the menu's move.ogg and a 2 GiB hole", false,
     [](const fs::path& d) {
         const fs::path f = d / "content/sound/move.ogg";
         fs::resize_file(f, fs::file_size(f) + 2 * gib);
     }},
    {"music", "embers.ogg, 200 MiB hole before its last tenth", false,
     [](const fs::path& d) { hole_inside(d, 200 * mib); }},
    {"music backwards", "embers.ogg, 200 MiB hole before its last tenth", false,
     [](const fs::path& d) { hole_inside(d, 200 * mib); }, true},
    {"music", "embers.ogg chained to itself, 64 MiB hole between", false,
     [](const fs::path& d) { chained_with_hole(d, 64 * mib); }},
    {"music backwards", "embers.ogg chained to itself, 64 MiB hole between", false,
     [](const fs::path& d) { chained_with_hole(d, 64 * mib); }, true},
    {"settings", "content/settings.dat of 100 GiB", false,
     [](const fs::path& d) { make_sparse(d / "content/settings.dat", 100 * gib); }},
    {"progress", "First light/progress.dat of 100 GiB", true,
     [](const fs::path& d) { make_sparse(d / first_episode / "progress.dat", 100 * gib); }},
};

// The time to the frame the case is measured at; -1 when it never came.
double reached(const game_start::run_times& t, bool level) {
    return level ? t.level_frame : t.menu_frame;
}

// The open of the largest shipped track against a plain read of its bytes, the part of the open's
// pass over the file that no way of finding its pages can spare: milliseconds, the medians of
// runs in turns.
void time_largest_track_open() {
    fs::path largest;
    for (const auto& e : fs::directory_iterator(fs::path(CINDERVAST_GAME_DIR) / "content/music"))
        if (largest.empty() || e.file_size() > fs::file_size(largest)) largest = e.path();
    if (largest.empty()) return;
    std::vector<double> opens, reads;
    std::vector<char> buffer(std::size_t(1) << 16);
    for (int run = 0; run < 200; ++run) {
        double t = game_start::now();
        {
            soundsys::ogg_reader reader;
            if (reader.open(largest.c_str()) != FMOD_OK) return;
        }
        opens.push_back(game_start::now() - t);
        t = game_start::now();
        std::ifstream in(largest, std::ios::binary);
        while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
        }
        reads.push_back(game_start::now() - t);
    }
    const double open_ms = game_start::median(opens) * 1e3;
    const double read_ms = game_start::median(reads) * 1e3;
    std::printf("Open of the largest shipped track, %s (%.1f MiB): %.3f ms; a plain read of its "
                "bytes: %.3f ms; ratio %.2f\n",
                largest.filename().c_str(), double(fs::file_size(largest)) / mib, open_ms, read_ms,
                open_ms / read_ms);
}

std::string outcome(const game_start::run_times& t, bool level) {
    char after[32];
    std::snprintf(after, sizeof after, " after %.1f s", t.ended);
    if (t.timed_out) return std::string("timed out") + after;
    if (t.fatal) return std::string("failed: fatal error") + after;
    if (WIFSIGNALED(t.status))
        return "failed: signal " + std::to_string(WTERMSIG(t.status)) + after;
    if (reached(t, level) < 0) return std::string("failed: no frame") + after;
    return "";
}

} // namespace

int main(int argc, char** argv) {
    double limit = 30;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--limit=", 8) == 0)
            limit = std::max(1.0, std::atof(argv[i] + 8));

    rlimit as{};
    getrlimit(RLIMIT_AS, &as);
    if (as.rlim_max == RLIM_INFINITY || as.rlim_max > address_space_cap) {
        as.rlim_cur = address_space_cap;
        setrlimit(RLIMIT_AS, &as); // inherited by every program started below
    }

    const fs::path shipped = game_start::copy_game_folder();
    if (shipped.empty() || !fs::exists(shipped / "cindervast")) {
        std::fprintf(stderr, "worst_file_bench: no game program in %s\n", CINDERVAST_GAME_DIR);
        return 1;
    }
    std::printf("Start-up with the worst file of each kind against the shipped files, one run\n"
                "each in turns (limit %.0f s a run, %.0f GiB of address space a program)\n",
                limit, double(address_space_cap) / gib);
    std::printf("%-20s %-50s %-5s %9s %9s %8s %7s %11s %11s %8s  %s\n", "kind", "worst file", "to",
                "shipped s", "worst s", "+s", "x", "shipped MiB", "worst MiB", "x", "");

    bool shipped_ok = true;
    for (const worst_case& c : cases) {
        // The shipped start first, so that it is settled (settings and progress made) and measured
        // beside the worst one; with the theme of the worst one.
        const fs::path reference = c.backwards ? game_start::copy_game_folder() : shipped;
        if (c.backwards) theme_on(reference);
        const game_start::run_times ref = game_start::run_program(
            reference, (reference / "cindervast").string(), true, limit, c.level);
        if (reference != shipped) fs::remove_all(reference);
        const fs::path dir = game_start::copy_game_folder();
        if (c.backwards) theme_on(dir);
        c.make(dir);
        const game_start::run_times worst =
            game_start::run_program(dir, (dir / "cindervast").string(), true, limit, c.level);
        fs::remove_all(dir);

        const double ref_s = reached(ref, c.level), worst_s = reached(worst, c.level);
        const double ref_kib = double(ref.peak_kib), worst_kib = double(worst.peak_kib);
        std::string verdict = outcome(worst, c.level);
        if (!outcome(ref, c.level).empty()) {
            shipped_ok = false;
            verdict = "shipped start " + outcome(ref, c.level);
        } else if (verdict.empty()) {
            verdict =
                worst_s - ref_s <= goal_seconds && worst_kib <= goal_kib ? "ok" : "over the goal";
        }
        std::printf("%-20s %-50s %-5s %9.2f ", c.kind, c.file, c.level ? "level" : "menu", ref_s);
        if (worst_s >= 0)
            std::printf("%9.2f %8.2f %7.2f ", worst_s, worst_s - ref_s, worst_s / ref_s);
        else
            std::printf("%9s %8s %7s ", "-", "-", "-");
        std::printf("%11.1f %11.1f %8.2f  %s\n", ref_kib / 1024, worst_kib / 1024,
                    worst_kib / ref_kib, verdict.c_str());
        std::fflush(stdout);
    }
    fs::remove_all(shipped);
    std::printf("Goal: every worst file within %.0f s of the shipped start and at most %.0f MiB "
                "at its peak.\n",
                goal_seconds, goal_kib / 1024);
    time_largest_track_open();
    return shipped_ok ? 0 : 1;
}
