// Whether a player who reads the title and the hint before moving can still finish a level: a
// replay that idles through the reading time, checked as the stored replays are.
// Depends on: level run, level slack, replay.
#pragma once
#include "files/replay.h"

#include <cstdint>
#include <string>
#include <vector>

// A reader's first key comes this late (the title rests until about frame 180)...
constexpr std::uint32_t reader_idle_frames = 180;
// ...and the level is completed no more than this many frames after the stored replay does.
constexpr std::uint32_t reader_extra_frames = 600;

// Where a level keeps its reader's replay, beside the stored one: "3.reader.replay" beside
// "3.replay".
std::string reader_replay_path(const std::string& stored_path);
// The other way round: the stored replay's path beside a reader's replay, "" when `path` names no
// reader's replay.
std::string stored_replay_path(const std::string& path);

struct reader_check {
    bool passed = false;
    bool second = false;             // the level's own reader's replay, not the stored one late
    std::uint32_t frames = 0;        // the reader's replay, up to the exit (0: not completed)
    std::uint32_t stored_frames = 0; // the stored replay, up to the exit
    std::vector<std::string> faults; // why not, one line each
};
// Checks a level's reader's replay: `second` when the level has one, else the stored replay
// with `reader_idle_frames` idle frames before it. It must complete within
// `reader_extra_frames` of the stored replay and pass the stored replays' timing check, press
// windows included.
reader_check check_reader(const replay& stored, const replay* second);
// The same for the level whose stored replay was read from `stored_path`: its reader's replay is
// the file beside it when there is one (one that cannot be read is a fault).
reader_check check_reader_beside(const std::string& stored_path, const replay& stored);
