// The character the user steers: input, running, jumping, landing, push-out from lit walls,
// death, the light and shadow abilities, checkpoints, and its drawing (player_draw.cpp).
// Depends on: collision map, key reader, maths, texture, shader, sound, draw.
#pragma once
#include "world/key_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumo {
class texture;
class shader;
} // namespace lumo
class collision_map;
class sound;

enum class player_state : std::uint8_t { alive = 0, petrified = 1, fallen = 2 };

// Where and how an ability icon is drawn at a given cooldown: the program (0 the plain texture
// program, 1 the recharge effect, 2 the just-used effect), the value handed to an effect, the
// alpha, the place in the icon space and the turn about the axis (1, 2, 0) in degrees.
struct icon_pose {
    int program;
    float time;
    float alpha;
    float x, y, z;
    float angle;
};
icon_pose ability_icon_pose(std::uint16_t cooldown, float rest_x, float out_x);

struct checkpoint {
    std::uint32_t life_frames;
    float x;
    float y;
    std::uint16_t light_cooldown;
    std::uint16_t shadow_cooldown;
    float shadow_x;
    float shadow_y;
    float light_size;
    float shadow_size;
};

// How the player plays its sounds: through the sound objects, unless a test puts its own here.
extern void (*player_sound_player)(sound& s);

class player {
  public:
    static constexpr int run_frame_count = 12;
    static constexpr int jump_frame_count = 19;
    static constexpr int stand_frame_count = 4;
    static constexpr int fall_frame_count = 33;
    static constexpr int land_frame_count = 8;

    std::vector<checkpoint> checkpoints;
    std::uint32_t anim_counter = 0;
    std::uint32_t life_frames = 0;
    std::uint32_t landing_frames = 0;
    float shake = 0;
    float x, y;
    float vx = 0, vy = 0;
    float death_x = 0, death_y = 0;
    bool checkpoint_due = false;
    bool landing_toggle = true;
    bool jump_released = true;
    bool jumping = false;
    collision_map* collision = nullptr;
    std::uint16_t map_height = 0;
    player_state state = player_state::alive;
    bool light_ability = false, shadow_ability = false;
    std::uint16_t light_cooldown = 200, shadow_cooldown = 200;
    lumo::texture* light_icon = nullptr;
    lumo::texture* shadow_icon = nullptr;
    float shadow_x = 0, shadow_y = 0;
    float light_size = -1;
    float shadow_size = -1;
    lumo::shader* regen_shader = nullptr;
    lumo::shader* regen2_shader = nullptr;
    bool jump_key = false, left_key = false, right_key = false;
    bool facing_right = true;
    lumo::texture* run_frames[run_frame_count] = {};
    lumo::texture* jump_frames[jump_frame_count] = {};
    lumo::texture* stand_frames[stand_frame_count] = {};
    lumo::texture* fall_frames[fall_frame_count] = {};
    lumo::texture* land_frames[land_frame_count] = {};
    sound* jump_sound = nullptr;
    sound* fall_sound = nullptr;
    sound* fall1_sound = nullptr;
    sound* fall2_sound = nullptr;
    sound* fall3_sound = nullptr;
    sound* light_sound = nullptr;
    sound* shadow_sound = nullptr;
    sound* ready_sound = nullptr;
    sound* death_sound = nullptr;
    lumo::texture* current_frame = nullptr;
    float current_bob = 0;

    player(float x, float y);
    ~player();
    player(const player&) = delete;
    player& operator=(const player&) = delete;

    void set_collision_map(collision_map& map, std::uint16_t height);
    void enable_light_ability() { light_ability = true; }
    void enable_shadow_ability() { shadow_ability = true; }

    bool update();
    bool collide(bool with_ground);
    void save_checkpoint();
    void load_checkpoint();

    float get_x() const { return state == player_state::alive ? x : death_x; }
    float get_y() const { return state == player_state::alive ? y : death_y; }
    float get_shadow_x() const { return shadow_x; }
    float get_shadow_y() const { return shadow_y; }
    float get_light_size() const { return light_size; }
    float get_shadow_size() const { return shadow_size; }
    float get_shake() const;
    player_state get_state() const { return state; }
    std::uint32_t get_life_frames() const { return life_frames; }
    bool any_control_key_down() const;

    // The silhouette's visible height, for the shadow the body casts.
    float get_height() const;
    // The silhouette and the two ability icons; leaves the colour-only program in use.
    void draw();
    // The frame and bob an alive player shows now.
    void choose_frame(lumo::texture*& frame, float& bob) const;

  private:
    bool solid(float px, float py) const;
    void play(sound* s) const;
};
