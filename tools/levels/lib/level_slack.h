// How much timing error a level's replay forgives: the replay played with idle frames added at
// the start, and with one key run at a time held a few frames longer or shorter. Depends on:
// level run, replay.
#pragma once
#include "files/replay.h"

#include <cstdint>
#include <string>
#include <vector>

// Frames of the last run's keys added after every variant, so a run that arrives a little later
// than the stored one still has time to reach the exit.
constexpr std::uint32_t slack_tail_frames = 90;

// The replay with `idle` frames of no keys before its first frame.
replay with_start_delay(const replay& r, std::uint32_t idle);
// The replay with run `index` held `delta` frames longer (shorter when negative; never below one
// frame). Both add the tail.
replay with_run_change(const replay& r, std::size_t index, int delta);

struct slack_report {
    // Start delays 0..max_delay: whether each completes.
    std::vector<bool> delays;
    // Run changes: tried and completed, and the run (0-based) that forgives least with the
    // number of its changes that complete.
    int changes_tried = 0;
    int changes_completed = 0;
    std::size_t weakest_run = 0;
    int weakest_completed = 0;
    int weakest_tried = 0;
    // The frame an idle player dies in, and one who holds Right from the first frame (0: alive
    // after `idle_limit` frames).
    std::uint32_t idle_death = 0;
    std::uint32_t eager_death = 0;
    // The replay itself: its frames up to the exit and its ability uses.
    std::uint32_t frames = 0;
    int ability_uses = 0;
};

// How hard the level is, one figure from what the measure found, higher is harder: a point for
// every five seconds of the replay, two for each ability use, one for each of the weakest run's
// six changes that fails (in proportion when it has fewer), one for each late start that fails,
// and two each when an idle or an eager player dies within the limit.
double difficulty(const slack_report& s);

// Measures the replay's level (maps read under the working directory). Run changes of
// 1..max_change frames either way.
slack_report measure_slack(const replay& r, std::uint32_t max_delay = 10, int max_change = 3,
                           std::uint32_t idle_limit = 600);

// The frame a player dies in who holds these keys from the first frame (none: an idle player;
// Right: an eager one), 0 when alive after `limit` frames or when the level ends.
std::uint32_t death_frame(const std::string& episode, std::uint8_t level, std::uint8_t keys,
                          std::uint32_t limit);

// A replay of the same level that forgives more: runs lengthened or shortened one at a time
// while each change keeps the replay completing and raises its slack (start delays of up to
// five frames and changes of one frame weigh most).
// Stops after `passes` rounds without gain or when `seconds` run out. The result is trimmed to
// the frame the level completes in.
replay polish_replay(const replay& r, int passes = 3, double seconds = 60);
