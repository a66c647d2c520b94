// level_slack: how much timing error each level's replay forgives and how hard the level is, as
// a table. Depends on: level slack, level run, replay.
//
//   level_slack [--polish] <game folder> <maps folder | replay file>...
//
// --polish rewrites each replay with one of the same level that forgives more (see
// polish_replay) and prints the table for the new one; a reader's replay keeps its idle start.
// A maps folder (assets/maps) stands for every level in it, in the game's order. Columns:
// "start" marks for 0..10 idle frames added at the start ('o' completes, 'x' fails) and their
// count; "runs" the changes of one key run by 1..3 frames either way that complete; "weakest"
// the run (1-based, as its line in the replay) that forgives least; "idle" and "eager" the frame
// a player dies in who holds no key or Right from the start ("-": alive after ten seconds);
// "secs" and "uses" the replay's length and ability uses; "reader" the replay a player who reads
// first finishes with ("delayed": the stored one started 180 frames late, "second": the level's
// <n>.reader.replay, "FAIL" with the reasons below the row, "-" for a challenge level) and its
// length in seconds; "hard" the difficulty figure. A reader's replay given by name is measured
// itself, against the stored replay beside it.
#include "level_reader.h"
#include "level_run.h"
#include "level_slack.h"

#include "log.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The reader column, and the reasons when the level has no reader's replay that passes.
struct reader_cell {
    std::string text = "-";
    std::vector<std::string> faults;
};
reader_cell measure_reader(const std::string& path, const replay& r) {
    reader_cell out;
    if (r.episode == "Challenge levels") return out;
    reader_check c;
    const std::string stored_path = stored_replay_path(path);
    if (!stored_path.empty()) {
        replay stored;
        std::string error;
        if (read_replay_file(stored_path, stored, error))
            c = check_reader(stored, &r);
        else
            c.faults.push_back(error);
    } else {
        c = check_reader_beside(path, r);
    }
    char text[32] = "FAIL";
    if (c.passed)
        std::snprintf(text, sizeof text, "%-7s %4.1f", c.second ? "second" : "delayed",
                      c.frames / 60.0);
    out.text = text;
    out.faults = c.faults;
    return out;
}

void print_row(const replay& r, const slack_report& s, const reader_cell& reader) {
    std::string marks;
    int delays_ok = 0;
    for (bool ok : s.delays) {
        marks += ok ? 'o' : 'x';
        delays_ok += ok;
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s %u", r.episode.c_str(), r.level);
    char idle[16] = "-", eager[16] = "-";
    if (s.idle_death) std::snprintf(idle, sizeof idle, "%u", s.idle_death);
    if (s.eager_death) std::snprintf(eager, sizeof eager, "%u", s.eager_death);
    char window[16] = "-";
    if (s.ability_uses)
        std::snprintf(window, sizeof window, "%zu:%d%s", s.narrowest_use + 1, s.narrowest_window,
                      s.narrowest_window < min_press_window ? "!" : "");
    std::printf(
        "%-20s %s %2d/%-2zu  %3d/%-3d  run %2zu %d/%d  %-4s %-5s %4.1f %-12s %4d %-7s %5.1f\n",
        name, marks.c_str(), delays_ok, s.delays.size(), s.changes_completed, s.changes_tried,
        s.weakest_run + 1, s.weakest_completed, s.weakest_tried, idle, eager, s.frames / 60.0,
        reader.text.c_str(), s.ability_uses, window, difficulty(s));
    for (const std::string& fault : reader.faults) std::printf("     reader: %s\n", fault.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    lumo::set_logging(false); // no window: the scene's images and programs are left out
    const bool polish = argc > 1 && std::string(argv[1]) == "--polish";
    if (polish) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(
            stderr, "usage: level_slack [--polish] <game folder> <maps folder | replay file>...\n");
        return 2;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 1;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        std::string path = argv[i];
        if (path[0] != '/') path = std::string(cwd) + "/" + path;
        if (!std::filesystem::is_directory(path)) {
            files.push_back(path);
            continue;
        }
        for (const episode_levels& e : list_shipped_levels(path))
            for (int n = 1; n <= e.levels; ++n)
                files.push_back(path + "/" + e.episode + "/" + std::to_string(n) + ".replay");
    }
    std::printf("%-20s %-11s %-5s  %-7s  %-11s  %-4s %-5s %4s %-12s %4s %-7s %5s\n", "level",
                "start+0..10", "", "runs±3", "weakest", "idle", "eager", "secs", "reader", "uses",
                "window", "hard");
    int failed = 0;
    for (const std::string& path : files) {
        replay r;
        if (!read_replay_or_report(path, r)) {
            ++failed;
            continue;
        }
        if (chdir(argv[1]) != 0) {
            std::fprintf(stderr, "level_slack: cannot enter %s\n", argv[1]);
            return 1;
        }
        // A reader's replay stays idle for as long as a reader reads.
        if (polish)
            r = polish_replay(r, 3, 60, stored_replay_path(path).empty() ? 0 : reader_idle_frames);
        print_row(r, measure_slack(r), measure_reader(path, r));
        if (chdir(cwd) != 0) return 1;
        std::string error;
        if (polish && !write_replay_file(path, r, error)) {
            std::printf("FAIL %s\n", error.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
