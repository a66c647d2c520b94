// How much timing error a level's replay forgives: the replay played with idle frames added at
// the start, with one key run at a time held a few frames longer or shorter, and with one
// ability press at a time moved earlier or later. Depends on: level run, replay.
#pragma once
#include "level_run.h"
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

// The frames in which a replay holds one ability key, around one use of it.
struct ability_press {
    std::uint32_t first = 0; // 0-based
    std::uint32_t frames = 0;
    std::uint8_t key = 0; // replay_keys::light or replay_keys::shadow
};
// The press behind each use, in the order of the uses.
std::vector<ability_press> ability_presses(const replay& r, const std::vector<ability_use>& uses);
// The replay with the press's key held `shift` frames later (earlier when negative) and every
// other key as it was; frames moved before the first are dropped. Adds the tail.
replay with_press_moved(const replay& r, const ability_press& p, int shift);

// How far a press is moved either way at most: a window counts up to 2 * reach + 1 frames.
constexpr int press_reach = 30;
// Outside the challenge levels, each press must forgive this many frames: players time an
// ability by eye, about a fifth of a second either way.
constexpr int min_press_window = 12;
// The press's window: the frames by which it can move, earlier and later, with the rest of the
// replay as it is, and the replay still completes; counted as the moves that complete, the
// unmoved press included, up to `reach` frames either way.
int press_window(const replay& r, const ability_press& p, int reach = press_reach);

// What the level check wants of a replay a player is to follow, one line per fault: it
// completes when started 1..5 frames late and with any one run held a frame longer or shorter,
// and, with `presses`, each ability press has a window of `min_press_window` frames or more.
std::vector<std::string> timing_faults(const replay& r, bool presses);

// The frame of the replay's first key, its length when it holds none.
std::uint32_t first_key_frame(const replay& r);
// The replay cut at the frame it completes in (the tail's keys added when it needs them), or
// one without runs when it does not complete.
replay trimmed_replay(const replay& r);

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
    // The narrowest press window and its use (0-based); 0 when the replay uses no ability.
    int narrowest_window = 0;
    std::size_t narrowest_use = 0;
};

// How hard the level is, one figure from what the measure found, higher is harder: a point for
// every five seconds of the replay, two for each ability use, one for each of the weakest run's
// six changes that fails (in proportion when it has fewer), one for each late start that fails,
// two each when an idle or an eager player dies within the limit, and 0.03 for each frame the
// narrowest press window falls short of `min_press_window`.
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
// the frame the level completes in. No change brings the first key before frame `min_idle`.
replay polish_replay(const replay& r, int passes = 3, double seconds = 60,
                     std::uint32_t min_idle = 0);
