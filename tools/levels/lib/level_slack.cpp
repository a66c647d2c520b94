// How much timing error a level's replay forgives. Depends on: level run, replay.
#include "level_slack.h"

#include "level_run.h"

#include <algorithm>
#include <chrono>

namespace {

// Repeats the last run's keys for slack_tail_frames more frames; a replay without runs gets no
// tail.
void add_tail(replay& r) {
    if (!r.runs.empty()) r.append(r.runs.back().keys, slack_tail_frames);
}

} // namespace

// With `idle` at 0 this is a copy of the runs plus the tail, which with_press_moved uses as its
// base.
replay with_start_delay(const replay& r, std::uint32_t idle) {
    replay out;
    out.episode = r.episode;
    out.level = r.level;
    if (idle > 0) out.append(0, idle);
    for (const replay_run& run : r.runs) out.append(run.keys, run.frames);
    add_tail(out);
    return out;
}

// An index past the last run changes nothing, so with index 0 and delta 0 the result is the replay
// plus its tail, as trimmed_replay uses it.
replay with_run_change(const replay& r, std::size_t index, int delta) {
    replay out;
    out.episode = r.episode;
    out.level = r.level;
    for (std::size_t i = 0; i < r.runs.size(); ++i) {
        std::int64_t frames = r.runs[i].frames;
        // Summed in 64 bits so a large negative delta clamps instead of wrapping: a 3-frame run
        // with delta -4 gives max(1, -1) = 1 frame.
        if (i == index) frames = std::max<std::int64_t>(1, frames + delta);
        out.append(r.runs[i].keys, static_cast<std::uint32_t>(frames));
    }
    add_tail(out);
    return out;
}

// Each use is widened to the span of consecutive frames holding its key. With the key held in
// frames 40..45 and a use in frame 42, `first` walks back to 40, `end` forward to 46, and the
// press is 6 frames long.
std::vector<ability_press> ability_presses(const replay& r, const std::vector<ability_use>& uses) {
    std::vector<ability_press> out;
    const std::uint32_t n = r.frame_count();
    for (const ability_use& u : uses) {
        ability_press p;
        p.key = u.key;
        p.first = u.frame;
        std::uint32_t end = u.frame + 1;
        while (p.first > 0 && (r.keys_at(p.first - 1) & u.key)) --p.first;
        while (end < n && (r.keys_at(end) & u.key)) ++end;
        p.frames = end - p.first;
        out.push_back(p);
    }
    return out;
}

// Rebuilds the replay frame by frame from the tailed base: the key is cleared over the press's old
// frames and set over the shifted ones. A later shift adds `shift` frames that repeat the last
// keys. For an earlier shift, target frames below 0 are never visited, so they are lost. Shift -3
// on frames 40..45 clears 40..45 and sets 37..42.
replay with_press_moved(const replay& r, const ability_press& p, int shift) {
    const replay base = with_start_delay(r, 0);
    const std::uint32_t n = base.frame_count();
    const std::uint8_t last = base.runs.empty() ? 0 : base.runs.back().keys;
    const std::int64_t from = p.first, to = from + shift;
    replay out;
    out.episode = r.episode;
    out.level = r.level;
    for (std::int64_t f = 0; f < n + std::max(shift, 0); ++f) {
        std::uint8_t keys = f < n ? base.keys_at(static_cast<std::uint32_t>(f)) : last;
        if (f >= from && f < from + p.frames) keys &= static_cast<std::uint8_t>(~p.key);
        if (f >= to && f < to + p.frames) keys |= p.key;
        out.append(keys);
    }
    return out;
}

// Starts at 1 for the unmoved press. Each side then adds one for every shift 1, 2, ... that still
// completes, stopping at the first that fails. If -1..-3 and +1 complete but +2 fails, the width
// is 1 + 3 + 1 = 5.
int press_window(const replay& r, const ability_press& p, int reach) {
    int width = 1;
    for (int way : {-1, 1})
        for (int k = 1; k <= reach && check_replay(with_press_moved(r, p, way * k)).completed; ++k)
            ++width;
    return width;
}

std::vector<std::string> timing_faults(const replay& r, bool presses) {
    std::vector<std::string> out;
    for (std::uint32_t late = 1; late <= 5; ++late) {
        const replay_check c = check_replay(with_start_delay(r, late));
        if (!c.completed) out.push_back(std::to_string(late) + " frames late: " + c.message);
    }
    for (std::size_t run = 0; run < r.runs.size(); ++run)
        for (int change : {-1, 1}) {
            const replay_check c = check_replay(with_run_change(r, run, change));
            if (!c.completed)
                out.push_back("line " + std::to_string(run + 2) + " held " +
                              std::to_string(change) + " frame: " + c.message);
        }
    // Without `presses`, only late starts and run changes are checked.
    if (!presses) return out;
    // The reach here is min_press_window itself, so the search stops as soon as the window is wide
    // enough to pass.
    for (const ability_press& p : ability_presses(r, check_replay(r).uses)) {
        const int window = press_window(r, p, min_press_window);
        if (window < min_press_window)
            out.push_back(std::string("the ") + (p.key == replay_keys::light ? "light" : "shadow") +
                          " press of frames " + std::to_string(p.first) + ".." +
                          std::to_string(p.first + p.frames - 1) + " may move by " +
                          std::to_string(window) + " frames only");
    }
    return out;
}

// Adds up the leading runs that hold no key; a replay with no runs gives 0.
std::uint32_t first_key_frame(const replay& r) {
    std::uint32_t f = 0;
    for (const replay_run& run : r.runs) {
        if (run.keys != 0) break;
        f += run.frames;
    }
    return f;
}

// Cuts the tailed replay after the number of frames the check reports. With runs of 30, 20 and a
// 90-frame tail and completion at frame 45, it keeps 30 frames and then 15; later runs get 0
// frames and are dropped.
replay trimmed_replay(const replay& r) {
    replay with_tail = with_run_change(r, 0, 0);
    const replay_check c = check_replay(with_tail);
    replay out;
    out.episode = r.episode;
    out.level = r.level;
    if (!c.completed) return out;
    std::uint32_t left = c.frames;
    for (const replay_run& run : with_tail.runs) {
        const std::uint32_t n = std::min(left, run.frames);
        if (n > 0) out.append(run.keys, n);
        left -= n;
    }
    return out;
}

// A fresh session with the keys held throughout. Returns the 1-based frame of failure, or 0 when
// there is no player, the level completes, or the player is alive after `limit` frames.
std::uint32_t death_frame(const std::string& episode, std::uint8_t level, std::uint8_t keys,
                          std::uint32_t limit) {
    level_session run(episode, level);
    if (!run.get_player()) return 0;
    for (std::uint32_t f = 1; f <= limit; ++f) {
        run.step(keys);
        if (run.completed()) return 0;
        if (run.failed()) return f;
    }
    return 0;
}

slack_report measure_slack(const replay& r, std::uint32_t max_delay, int max_change,
                           std::uint32_t idle_limit) {
    slack_report out;
    // Delay 0 is included, so there are max_delay + 1 entries.
    for (std::uint32_t k = 0; k <= max_delay; ++k)
        out.delays.push_back(check_replay(with_start_delay(r, k)).completed);
    bool first = true;
    for (std::size_t i = 0; i < r.runs.size(); ++i) {
        int tried = 0, completed = 0;
        for (int d = -max_change; d <= max_change; ++d) {
            // A change that leaves the run as it was, or one shortened to nothing, is no variant.
            if (d == 0 || static_cast<std::int64_t>(r.runs[i].frames) + d < 1) continue;
            ++tried;
            completed += check_replay(with_run_change(r, i, d)).completed;
        }
        out.changes_tried += tried;
        out.changes_completed += completed;
        // The weakest run is the one with the smallest share of variants that complete.
        if (tried > 0 && (first || completed * out.weakest_tried < out.weakest_completed * tried)) {
            out.weakest_run = i;
            out.weakest_completed = completed;
            out.weakest_tried = tried;
            first = false;
        }
    }
    out.idle_death = death_frame(r.episode, r.level, 0, idle_limit);
    out.eager_death = death_frame(r.episode, r.level, replay_keys::right, idle_limit);
    const replay_check plain = check_replay(r);
    out.frames = plain.frames;
    out.ability_uses = static_cast<int>(plain.uses.size());
    const std::vector<ability_press> presses = ability_presses(r, plain.uses);
    // Uses the default reach. The first press sets the narrowest; a later one replaces it only
    // when strictly narrower.
    for (std::size_t i = 0; i < presses.size(); ++i) {
        const int window = press_window(r, presses[i]);
        if (i == 0 || window < out.narrowest_window) {
            out.narrowest_window = window;
            out.narrowest_use = i;
        }
    }
    return out;
}

double difficulty(const slack_report& s) {
    const double weakest_failed =
        s.weakest_tried ? 1 - static_cast<double>(s.weakest_completed) / s.weakest_tried : 0;
    const auto late_starts_failed = std::count(s.delays.begin(), s.delays.end(), false);
    // Only the challenge levels may press in a window narrower than the check wants. Each frame
    // short of it weighs lightly: their steps of nearly 1.5 points leave no room for more.
    const double narrow = s.ability_uses ? std::max(0, min_press_window - s.narrowest_window) : 0;
    // For example, 900 frames give 3, two uses give 4, a weakest run with 4 of 6 changes
    // completing gives 2, one failed late start gives 1, no deaths give 0, and a narrowest window
    // of 10 gives 0.06. The total is 10.06.
    return s.frames / 300.0 + 2.0 * s.ability_uses + 6 * weakest_failed +
           static_cast<double>(late_starts_failed) + (s.idle_death ? 2 : 0) +
           (s.eager_death ? 2 : 0) + 0.03 * narrow;
}

namespace {

// A late start of a few frames and a key held one frame off are what players do most: they
// weigh most, and so does each frame a press may move by, counted up to six either way so that
// a press the window allows on one side only is recentred.
int slack_score(const replay& r) {
    int score = 0;
    const replay_check plain = check_replay(r);
    for (const ability_press& p : ability_presses(r, plain.uses))
        score += 8 * press_window(r, p, min_press_window / 2);
    for (std::uint32_t k = 0; k <= 10; ++k)
        score += (k <= 5 ? 8 : 1) * check_replay(with_start_delay(r, k)).completed;
    for (std::size_t i = 0; i < r.runs.size(); ++i)
        for (int d = -3; d <= 3; ++d)
            if (d != 0 && static_cast<std::int64_t>(r.runs[i].frames) + d >= 1)
                score +=
                    (d == 1 || d == -1 ? 3 : 1) * check_replay(with_run_change(r, i, d)).completed;
    return score;
}

} // namespace

// Hill-climbs on slack_score and accepts only strict gains. `idle` counts rounds in a row without
// gain and resets after any gain. When the input does not complete, it is returned unchanged.
replay polish_replay(const replay& r, int passes, double seconds, std::uint32_t min_idle) {
    const auto start = std::chrono::steady_clock::now();
    const auto out_of_time = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >
               seconds;
    };
    replay best = trimmed_replay(r);
    if (best.runs.empty()) return r;
    int best_score = slack_score(best);
    for (int idle = 0; idle < passes && !out_of_time();) {
        bool gained = false;
        // The time is checked between runs only, so all six changes of a run are always tried once
        // started.
        for (std::size_t i = 0; i < best.runs.size() && !out_of_time(); ++i)
            for (int d : {-4, -2, -1, 1, 2, 4}) {
                // The size is re-read because an accepted candidate is trimmed and may hold fewer
                // runs than the replay the loop began with.
                if (i >= best.runs.size() || static_cast<std::int64_t>(best.runs[i].frames) + d < 1)
                    continue;
                replay candidate = trimmed_replay(with_run_change(best, i, d));
                // Changes that stop the replay completing are skipped, and so are those that bring
                // the first key earlier than `min_idle`.
                if (candidate.runs.empty() || first_key_frame(candidate) < min_idle) continue;
                const int score = slack_score(candidate);
                if (score > best_score) {
                    best = candidate;
                    best_score = score;
                    gained = true;
                }
            }
        idle = gained ? 0 : idle + 1;
    }
    return best;
}
