// Searches held-key sequences that complete a level, stepping the real play scene: short
// segments of held keys (run, jump, wait, an ability), best first toward the exit, pruned by
// position, speed and time. Depends on: level run, replay, play scene, player.
#include "level_search.h"

#include "level_run.h"
#include "scenes/play_scene.h"
#include "world/player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <queue>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// A segment of one key set held for some frames; the snapshot is the world at its end, and parent
// indices chain back to the root at index 0.
struct node {
    std::shared_ptr<const level_session::snapshot> state;
    std::int64_t parent; // -1 for the first frame
    std::uint8_t keys;
    std::uint32_t frames; // of this segment
    std::uint32_t time;   // frames from the start to the end of this segment
};

struct queued {
    double priority;
    std::size_t index;
    // Reversed so std::priority_queue, a max-heap, pops the smallest priority first.
    bool operator<(const queued& o) const { return priority > o.priority; }
};

// Floors rather than truncates, so -0.5 and 0.5 with size 2 fall into buckets -1 and 0 instead of
// sharing 0.
std::int64_t bucket(double v, double size) {
    return static_cast<std::int64_t>(std::floor(v / size));
}

// Two states in one bucket are taken to have the same future.
std::uint64_t state_key(const player& p, std::uint32_t time, bool timed) {
    // Each bucketed value is folded into h in turn, so the order of the mix calls is part of the
    // key.
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::int64_t v) {
        h ^= static_cast<std::uint64_t>(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 1099511628211ull;
    };
    mix(bucket(p.x, 2.0));
    mix(bucket(p.y, 2.0));
    mix(bucket(p.vx, 0.3));
    mix(bucket(p.vy, 0.5));
    mix(p.jump_released);
    // Landing frames above 25 share one value; cooldowns share buckets 40 frames wide, and are 0
    // when the ability is not held.
    mix(std::min<std::uint32_t>(p.landing_frames, 25));
    mix(p.light_ability ? bucket(p.light_cooldown, 40) : 0);
    mix(p.shadow_ability ? bucket(p.shadow_cooldown, 40) : 0);
    // Time counts only when lights change: 45 frames then gives 2, so states 20 frames apart stay
    // distinct.
    mix(timed ? time / 20 : 0);
    return h;
}

search_result search(const std::string& episode, std::uint8_t level,
                     const search_options& options) {
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    search_result out;
    level_session run(episode, level);
    if (!run.get_player()) {
        out.message = "the map has no start point";
        return out;
    }
    const float exit_x = run.scene().exit_x, exit_y = run.scene().exit_y;
    // The exit coordinate below -100 is how this code tells that the map has no exit.
    if (exit_x < -100) {
        out.message = "the map has no exit";
        return out;
    }
    std::uint32_t idle = 0;
    // The player first stands still for idle_frames; dying while waiting ends the search before
    // any node exists.
    for (; idle < options.idle_frames; ++idle) {
        run.step(0);
        if (run.failed()) {
            out.message = "the player dies in frame " + std::to_string(idle + 1) + " while waiting";
            return out;
        }
    }
    const bool timed = run.lights_change();
    using replay_keys::jump, replay_keys::left, replay_keys::right;
    const std::uint8_t moves[] = {0, left, right, jump, left | jump, right | jump};

    std::vector<node> nodes;
    std::priority_queue<queued> open;
    std::unordered_set<std::uint64_t> seen;
    // The root node stands for the idle frames: parent -1, and its time begins the count for every
    // later node.
    nodes.push_back({run.save(), -1, 0, idle, idle});
    open.push({0, 0});

    auto finish = [&](std::size_t last, std::uint8_t keys, std::uint32_t frames) {
        std::vector<std::size_t> chain;
        // Walks parents from the last expanded node down to index 1; the root is skipped because
        // its idle frames are appended as key 0 before the chain.
        for (std::int64_t i = static_cast<std::int64_t>(last); i > 0; i = nodes[i].parent)
            chain.push_back(static_cast<std::size_t>(i));
        replay r;
        r.episode = episode;
        r.level = level;
        if (idle > 0) r.append(0, idle);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            r.append(nodes[*it].keys, nodes[*it].frames);
        // The final segment may stop early at completion, so its own frame count is appended
        // rather than the full length.
        r.append(keys, frames);
        return r;
    };

    // Keys and how long they are held; a long wait lets an ability or a light come back.
    std::vector<std::pair<std::uint8_t, std::uint32_t>> choices;
    // Example: with segment_frames 10, each node tries the six moves for 10 frames and a 80-frame
    // wait.
    const std::uint32_t segment = options.segment_frames, long_wait = 8 * segment;
    std::size_t expanded = 0;
    while (!open.empty()) {
        const std::size_t index = open.top().index;
        open.pop();
        // The node cap and the time limit are checked before expanding, and either one ends the
        // loop with its message.
        if (nodes.size() >= options.max_nodes) {
            out.message = "gave up after " + std::to_string(nodes.size()) + " states";
            break;
        }
        const double seconds = std::chrono::duration<double>(clock::now() - started).count();
        if (seconds > options.max_seconds) {
            out.message = "gave up after " + std::to_string(static_cast<int>(seconds)) + " s";
            break;
        }
        if (options.progress && ++expanded % 5000 == 0) {
            run.restore(*nodes[index].state);
            const player& p = *run.get_player();
            options.progress(std::to_string(nodes.size()) + " states, at (" +
                             std::to_string(static_cast<int>(p.x)) + ", " +
                             std::to_string(static_cast<int>(p.y)) + ") in frame " +
                             std::to_string(nodes[index].time));
        }
        run.restore(*nodes[index].state);
        const player& here = *run.get_player();
        choices.clear();
        for (std::uint8_t m : moves) choices.push_back({m, segment});
        choices.push_back({0, long_wait});
        // Ability keys are offered only when the ability is held and its cooldown is 0, each
        // paired with no move, Left or Right.
        for (std::uint8_t m : {std::uint8_t(0), replay_keys::left, replay_keys::right}) {
            if (here.light_ability && here.light_cooldown == 0)
                choices.push_back({static_cast<std::uint8_t>(m | replay_keys::light), segment});
            if (here.shadow_ability && here.shadow_cooldown == 0)
                choices.push_back({static_cast<std::uint8_t>(m | replay_keys::shadow), segment});
        }
        const auto from = nodes[index].state;
        const std::uint32_t time = nodes[index].time;
        for (const auto& [keys, length] : choices) {
            // Every choice starts again from the same snapshot, so choices do not affect one
            // another.
            run.restore(*from);
            std::uint32_t frames = 0;
            bool dead = false;
            while (frames < length) {
                run.step(keys);
                ++frames;
                if (run.completed()) {
                    out.found = true;
                    out.nodes = nodes.size();
                    out.solution = finish(index, keys, frames);
                    return out;
                }
                if (run.failed()) {
                    dead = true;
                    break;
                }
            }
            const std::uint32_t now = time + frames;
            // Dead branches and those past max_frames are dropped without a node.
            if (dead || now > options.max_frames) continue;
            const player& p = *run.get_player();
            // Below the last row nothing can hold the player any more.
            if (p.y > 10.0f * run.scene().height) continue;
            // The first state to reach a key wins: a later arrival in the same buckets is dropped
            // even if it got there sooner.
            if (!seen.insert(state_key(p, now, timed)).second) continue;
            const double dx = p.x - exit_x, dy = p.y - exit_y;
            nodes.push_back({run.save(), static_cast<std::int64_t>(index), keys, frames, now});
            // Distance to the exit plus weighted time: dx 30 and dy 40 give 50, plus time_weight
            // times the frame count.
            open.push({std::sqrt(dx * dx + dy * dy) + options.time_weight * now, nodes.size() - 1});
        }
    }
    // A message set by the node cap or the time limit is kept; an empty one means the queue ran
    // out.
    if (out.message.empty())
        out.message = "no way found within " + std::to_string(options.max_frames) + " frames";
    out.nodes = nodes.size();
    return out;
}

} // namespace

search_result search_level(const std::string& episode, std::uint8_t level,
                           const search_options& options) {
    search_result out = search(episode, level, options);
    if (!out.found) return out;
    // A restored state may differ from a played one in what it leaves out: only a run from
    // the first frame counts.
    const replay_check check = check_replay(out.solution);
    // The search replays restored snapshots, so a found way is accepted only if check_replay
    // completes it from the level's first frame.
    if (!check.completed) {
        out.found = false;
        out.message = "found a way, but it fails from the first frame: " + check.message;
    }
    return out;
}
