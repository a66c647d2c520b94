// Runs one level of the real play scene without drawing, with the held keys given frame by
// frame: to check a stored replay or to search for one. Depends on: game play scene, player,
// replay, map file.
#include "level_run.h"

#include "scenes/play_scene.h"
#include "world/player.h"
#include "audio/sound.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Shared by step() and read_held_key(): step() sets it for one frame and clears it afterwards, so
// key reads outside a step see nothing held.
std::uint8_t held_keys = 0;

// Installed as player_key_reader while a session lives; answers 1 for each key bit set in
// held_keys.
int read_held_key(int key) {
    return replay_key_held(held_keys, key) ? 1 : 0;
}
bool always_focused() {
    return true;
}

} // namespace

// The error_code overloads make a missing or unreadable folder give an empty list instead of
// throwing.
std::vector<episode_levels> list_shipped_levels(const std::string& maps_dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(maps_dir, ec))
        if (e.is_directory(ec)) names.push_back(e.path().filename().string());
    // Episodes are sorted by name, then the challenge episode, when present, is rotated from its
    // sorted place to the end.
    std::sort(names.begin(), names.end());
    // The game lists the challenge levels last.
    const auto challenge = std::find(names.begin(), names.end(), "Challenge levels");
    if (challenge != names.end()) std::rotate(challenge, challenge + 1, names.end());
    std::vector<episode_levels> out;
    for (const std::string& name : names) {
        int n = 0;
        // Counts consecutive map files from 1.txt and stops at the first gap, at most 255 so the
        // count fits a level number: 1.txt, 2.txt and 4.txt give 2. An episode without 1.txt is
        // left out.
        while (n < 255 && fs::exists(maps_dir + "/" + name + "/" + std::to_string(n + 1) + ".txt"))
            ++n;
        if (n > 0) out.push_back({name, n});
    }
    return out;
}

// Exactly the scene and player fields that save() copies and restore() writes back; any other
// scene or player state is carried over unchanged by a restore.
struct level_session::snapshot {
    std::vector<light> lights;
    std::uint32_t frame;
    float camera_x, camera_y;
    std::vector<checkpoint> checkpoints;
    std::uint32_t anim_counter, life_frames, landing_frames;
    float shake, x, y, vx, vy, death_x, death_y;
    bool checkpoint_due, landing_toggle, jump_released, jumping;
    player_state state;
    std::uint16_t light_cooldown, shadow_cooldown;
    float shadow_x, shadow_y, light_size, shadow_size;
    bool jump_key, left_key, right_key, facing_right;
};

level_session::level_session(const std::string& episode, std::uint8_t level)
    : old_key_reader_(player_key_reader), old_window_active_(play_window_active) {
    held_keys = 0;
    player_key_reader = read_held_key;
    play_window_active = always_focused;
    // A sound built from an empty name and handed to the scene, which keeps the raw pointer.
    music_ = std::make_unique<sound>("", true, true);
    scene_ =
        std::make_unique<play_scene>(music_.get(), episode.c_str(), level, play_scene::stepped);
}

level_session::~level_session() {
    // The scene is destroyed before the sound it points to, then the hooks are put back.
    scene_.reset();
    music_.reset();
    player_key_reader = old_key_reader_;
    play_window_active = old_window_active_;
}

void level_session::step(std::uint8_t keys) {
    held_keys = keys;
    scene_->step_frame(false);
    held_keys = 0;
}

bool level_session::completed() const {
    return scene_->get_result() == static_cast<std::uint8_t>(play_result::level_completed);
}

bool level_session::failed() const {
    const std::uint8_t result = scene_->get_result();
    // Any result other than these two counts as failed; otherwise failure depends only on the
    // player being missing or not alive.
    if (result != static_cast<std::uint8_t>(play_result::window_closed) &&
        result != static_cast<std::uint8_t>(play_result::level_completed))
        return true;
    return !scene_->player || scene_->player->get_state() != player_state::alive;
}

std::uint32_t level_session::frame() const {
    return scene_->frame;
}

const player* level_session::get_player() const {
    return scene_->player;
}

bool level_session::has_light_ability() const {
    return scene_->player && scene_->player->light_ability;
}

bool level_session::has_shadow_ability() const {
    return scene_->player && scene_->player->shadow_ability;
}

bool level_session::lights_change() const {
    // The exit light is ignored; a light with more than one waypoint or a nonzero size change
    // makes time part of the search state.
    for (const light& l : scene_->lights)
        if (!l.is_exit() && (l.waypoints.size() > 1 || l.size_change != 0)) return true;
    return false;
}

std::shared_ptr<const level_session::snapshot> level_session::save() const {
    auto s = std::make_shared<snapshot>();
    s->lights = scene_->lights;
    s->frame = scene_->frame;
    s->camera_x = scene_->camera_x;
    s->camera_y = scene_->camera_y;
    // Requires a player: it is dereferenced without a test.
    const player& p = *scene_->player;
    s->checkpoints = p.checkpoints;
    s->anim_counter = p.anim_counter;
    s->life_frames = p.life_frames;
    s->landing_frames = p.landing_frames;
    s->shake = p.shake;
    s->x = p.x;
    s->y = p.y;
    s->vx = p.vx;
    s->vy = p.vy;
    s->death_x = p.death_x;
    s->death_y = p.death_y;
    s->checkpoint_due = p.checkpoint_due;
    s->landing_toggle = p.landing_toggle;
    s->jump_released = p.jump_released;
    s->jumping = p.jumping;
    s->state = p.state;
    s->light_cooldown = p.light_cooldown;
    s->shadow_cooldown = p.shadow_cooldown;
    s->shadow_x = p.shadow_x;
    s->shadow_y = p.shadow_y;
    s->light_size = p.light_size;
    s->shadow_size = p.shadow_size;
    s->jump_key = p.jump_key;
    s->left_key = p.left_key;
    s->right_key = p.right_key;
    s->facing_right = p.facing_right;
    return s;
}

void level_session::restore(const snapshot& s) {
    scene_->lights = s.lights;
    scene_->frame = s.frame;
    scene_->camera_x = s.camera_x;
    scene_->camera_y = s.camera_y;
    player& p = *scene_->player;
    p.checkpoints = s.checkpoints;
    p.anim_counter = s.anim_counter;
    p.life_frames = s.life_frames;
    p.landing_frames = s.landing_frames;
    p.shake = s.shake;
    p.x = s.x;
    p.y = s.y;
    p.vx = s.vx;
    p.vy = s.vy;
    p.death_x = s.death_x;
    p.death_y = s.death_y;
    p.checkpoint_due = s.checkpoint_due;
    p.landing_toggle = s.landing_toggle;
    p.jump_released = s.jump_released;
    p.jumping = s.jumping;
    p.state = s.state;
    p.light_cooldown = s.light_cooldown;
    p.shadow_cooldown = s.shadow_cooldown;
    p.shadow_x = s.shadow_x;
    p.shadow_y = s.shadow_y;
    p.light_size = s.light_size;
    p.shadow_size = s.shadow_size;
    p.jump_key = s.jump_key;
    p.left_key = s.left_key;
    p.right_key = s.right_key;
    p.facing_right = s.facing_right;
}

replay_check check_replay(const replay& r) {
    replay_check out;
    // A level number of 0 means the replay names none, and no scene is built.
    if (r.level == 0) {
        out.message = "the replay names no level";
        return out;
    }
    level_session run(r.episode, r.level);
    if (!run.get_player()) {
        out.message = "the map has no start point";
        return out;
    }
    for (const replay_run& keys : r.runs) {
        for (std::uint32_t i = 0; i < keys.frames; ++i) {
            const player& p = *run.get_player();
            // Cooldowns are read before and after each step; a rise marks a use in that frame,
            // which is out.frames before the increment and so 0-based.
            const std::uint16_t light = p.light_cooldown, shadow = p.shadow_cooldown;
            run.step(keys.keys);
            // A use sets the cooldown back up; nothing else raises it.
            if (p.light_cooldown > light) out.uses.push_back({out.frames, replay_keys::light});
            if (p.shadow_cooldown > shadow) out.uses.push_back({out.frames, replay_keys::shadow});
            ++out.frames;
            // Completion is tested before failure, so a frame that both completes and fails counts
            // as completed.
            if (run.completed()) {
                out.completed = true;
                return out;
            }
            if (run.failed()) {
                const player& p = *run.get_player();
                out.message = "the run failed in frame " + std::to_string(out.frames) + " at (" +
                              std::to_string(p.get_x()) + ", " + std::to_string(p.get_y()) + ")";
                return out;
            }
        }
    }
    // Reached only when every run's frames are spent with the player alive and the level not
    // completed.
    const player& p = *run.get_player();
    out.message = "the level was not completed within the replay's " + std::to_string(out.frames) +
                  " frames; the player stands at (" + std::to_string(p.get_x()) + ", " +
                  std::to_string(p.get_y()) + ")";
    return out;
}

bool read_replay_or_report(const std::string& path, replay& r) {
    std::string error;
    if (read_replay_file(path, r, error)) return true;
    std::printf("FAIL %s\n", error.c_str());
    return false;
}
