// Runs one level of the real play scene without drawing, with the held keys given frame by
// frame: to check a stored replay or to search for one. Depends on: game play scene, player,
// replay, map file.
#pragma once
#include "world/level_elements.h"
#include "files/replay.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class play_scene;
class player;
class sound;

// Every episode under `maps_dir` (a content/maps folder) in the order the game lists them, with
// its level count: levels 1, 2, ... as long as the map file exists.
struct episode_levels {
    std::string episode;
    int levels;
};
std::vector<episode_levels> list_shipped_levels(const std::string& maps_dir);

// A play scene built in stepped mode from "content/maps/<episode>/<level>.txt" under the
// working directory. While a session lives, the player's and the scene's keys are the
// session's and the window counts as focused. One session at a time.
class level_session {
  public:
    level_session(const std::string& episode, std::uint8_t level);
    ~level_session();
    level_session(const level_session&) = delete;
    level_session& operator=(const level_session&) = delete;

    // One frame of the scene's loop with these replay keys held.
    void step(std::uint8_t keys);
    bool completed() const;
    // The run can no longer complete without a restart: no player, a dead player, or a result
    // other than a completed level.
    bool failed() const;
    std::uint32_t frame() const;
    const class player* get_player() const;
    play_scene& scene() { return *scene_; }
    bool has_light_ability() const;
    bool has_shadow_ability() const;
    // Whether any light moves or changes size: then time matters for the search.
    bool lights_change() const;

    // What the world step reads and writes, for a search that tries many futures of one frame.
    // A restored run is not guaranteed to match a run from the first frame to the last bit:
    // searches check what they find by running it again from the first frame.
    struct snapshot;
    std::shared_ptr<const snapshot> save() const;
    void restore(const snapshot& s);

  private:
    std::unique_ptr<sound> music_;
    std::unique_ptr<play_scene> scene_;
    int (*old_key_reader_)(int);
    bool (*old_window_active_)();
};

// One use of an ability in a run: the frame (0-based) and the replay key that made it.
struct ability_use {
    std::uint32_t frame;
    std::uint8_t key; // replay_keys::light or replay_keys::shadow
};

struct replay_check {
    bool completed = false;
    std::uint32_t frames = 0;      // frames run
    std::vector<ability_use> uses; // the light and the shadow ability together, in order
    std::string message;           // why not, when not
};
// Plays the replay from the level's first frame: it passes when the level reports "completed"
// within the replay's frames, without the player dying, a restart or a quit.
replay_check check_replay(const replay& r);

// Reads a replay file for a command-line tool; when it cannot, prints "FAIL <why>" on stdout.
bool read_replay_or_report(const std::string& path, replay& r);
