// Searches held-key sequences that complete a level, stepping the real play scene: short
// segments of held keys (run, jump, wait, an ability), best first toward the exit, pruned by
// position, speed and time. Depends on: level run, replay.
#pragma once
#include "files/replay.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct search_options {
    std::uint32_t max_frames = 10800; // three minutes of play
    std::size_t max_nodes = 400000;
    double max_seconds = 900;
    std::uint32_t segment_frames = 5;
    // Weight of the time spent against the distance still to go: 0 is greedy.
    double time_weight = 0.05;
    // Frames without a key before the search begins, kept in the replay: a player who reads first.
    std::uint32_t idle_frames = 0;
    std::function<void(const std::string&)> progress; // a line now and then, when set
};

struct search_result {
    bool found = false;
    replay solution; // ends in the frame the level reports "completed"
    std::size_t nodes = 0;
    std::string message; // why not, when not found
};

search_result search_level(const std::string& episode, std::uint8_t level,
                           const search_options& options);
