// solve_level: searches a replay that completes one level and writes it.
// Depends on: level search, level run, replay.
//
//   solve_level [--seconds N] [--frames N] [--states N] [--segment N] [--weight N] [--idle N]
//               <game folder> <episode> <level> <out>
//
// --segment: frames a choice of keys is held (5); --weight: hundredths of a unit of distance
// that each frame spent weighs against the distance still to go (5). A larger weight finds
// shorter replays and searches longer. --idle: frames without a key before the search begins,
// kept at the start of the replay (a reader's replay: --idle 180).
//
// The game folder is the one that holds content/ (the built game). The replay written is
// checked from the first frame before it is written.
#include "level_search.h"

#include "log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

int usage() {
    std::fprintf(stderr, "usage: solve_level [--seconds N] [--frames N] [--states N] "
                         "[--segment N] [--weight N] [--idle N] <game folder> <episode> "
                         "<level> <replay file>\n");
    return 2;
}

bool number(const char* text, unsigned long& out) {
    char* end = nullptr;
    out = std::strtoul(text, &end, 10);
    return *text && *end == 0 && out > 0;
}

} // namespace

int main(int argc, char** argv) {
    // The scene's images and programs are missing without a window, and that is expected.
    lumo::set_logging(false);
    search_options options;
    options.progress = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    int i = 1;
    for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        unsigned long v;
        if (!number(argv[i + 1], v)) return usage();
        if (std::strcmp(argv[i], "--seconds") == 0)
            options.max_seconds = static_cast<double>(v);
        else if (std::strcmp(argv[i], "--frames") == 0)
            options.max_frames = static_cast<std::uint32_t>(std::min(v, 1000000ul));
        else if (std::strcmp(argv[i], "--states") == 0)
            options.max_nodes = v;
        else if (std::strcmp(argv[i], "--segment") == 0)
            options.segment_frames = static_cast<std::uint32_t>(std::min(v, 600ul));
        else if (std::strcmp(argv[i], "--weight") == 0) // in hundredths
            options.time_weight = static_cast<double>(v) / 100;
        else if (std::strcmp(argv[i], "--idle") == 0)
            options.idle_frames = static_cast<std::uint32_t>(std::min(v, 100000ul));
        else
            return usage();
    }
    if (argc - i != 4) return usage();
    unsigned long level;
    if (!number(argv[i + 2], level) || level > 255) return usage();
    // Relative paths are taken from where the tool was started, maps from the game folder.
    std::string out = argv[i + 3];
    if (out[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return 1;
        out = std::string(cwd) + "/" + out;
    }
    if (chdir(argv[i]) != 0) {
        std::fprintf(stderr, "solve_level: cannot enter %s\n", argv[i]);
        return 1;
    }
    const search_result result =
        search_level(argv[i + 1], static_cast<std::uint8_t>(level), options);
    if (!result.found) {
        std::fprintf(stderr, "solve_level: %s/%lu: %s\n", argv[i + 1], level,
                     result.message.c_str());
        return 1;
    }
    std::string error;
    if (!write_replay_file(out, result.solution, error)) {
        std::fprintf(stderr, "solve_level: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s/%lu: %u frames after %zu states, written to %s\n", argv[i + 1], level,
                result.solution.frame_count(), result.nodes, out.c_str());
    return 0;
}
