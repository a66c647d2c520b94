// The character the user steers: input, running, jumping, landing, push-out from lit walls,
// death, the light and shadow abilities, checkpoints. Depends on: collision map, key reader,
// maths, texture, shader, sound.
#include "world/player.h"

#include "world/collision_map.h"
#include "world/key_reader.h"
#include "maths.h"
#include "shader.h"
#include "audio/sound.h"
#include "texture.h"

#include <cmath>
#include <cstdio>

namespace {

// Codes as passed to player_key_reader; any key of a list held counts as the action.
const int jump_keys[] = {283, 'W', 310, ' ', 287, 288, 289, 290};
const int left_keys[] = {285, 'A', 306};
const int right_keys[] = {286, 'D', 308};
const int light_keys[] = {'1', 'Z'};
const int shadow_keys[] = {'2', 'X'};

// Steps after creation or a hard landing in which the player can neither run nor jump.
constexpr std::uint32_t lockout = 24;

// Default of player_sound_player; as a plain function pointer it can be swapped to silence or
// record sounds.
void play_sound_object(sound& s) {
    s.play();
}

template <std::size_t n> void load_frames(lumo::texture* (&frames)[n], const char* pattern) {
    // snprintf cuts a longer name instead of writing past the 32 bytes.
    char name[32];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, pattern, static_cast<int>(i));
        frames[i] = new lumo::texture(name, true, true);
    }
}

// Each frame's texture is owned here; nulling leaves no dangling pointer.
template <std::size_t n> void delete_frames(lumo::texture* (&frames)[n]) {
    for (lumo::texture*& t : frames) {
        delete t;
        t = nullptr;
    }
}

// Both regen shaders share the vertex program and a time uniform at slot 0.
lumo::shader* regen_program(const char* fragment) {
    lumo::shader* s = new lumo::shader("no_color.vrt", fragment, true);
    s->add_uniform(0, "time");
    return s;
}

} // namespace

void (*player_sound_player)(sound& s) = play_sound_object;

// The closing save_checkpoint means load_checkpoint always has at least one entry to return to.
player::player(float x, float y) : x(x), y(y) {
    light_icon = new lumo::texture("1.imf", true, true);
    shadow_icon = new lumo::texture("2.imf", true, true);
    regen_shader = regen_program("spec_regen.frag");
    regen2_shader = regen_program("spec_regen2.frag");
    load_frames(run_frames, "run%02i.imf");
    load_frames(jump_frames, "jump%02i.imf");
    load_frames(stand_frames, "stand%02i.imf");
    load_frames(fall_frames, "fall%02i.imf");
    load_frames(land_frames, "land%02i.imf");
    jump_sound = new sound("content/sound/jump.ogg", false, false);
    fall_sound = new sound("content/sound/fall.ogg", false, false);
    fall1_sound = new sound("content/sound/fall1.ogg", false, false);
    fall2_sound = new sound("content/sound/fall2.ogg", false, false);
    fall3_sound = new sound("content/sound/fall3.ogg", false, false);
    light_sound = new sound("content/sound/light.ogg", false, false);
    shadow_sound = new sound("content/sound/shadow.ogg", false, false);
    ready_sound = new sound("content/sound/ready.ogg", false, false);
    death_sound = new sound("content/sound/death.ogg", false, false);
    save_checkpoint();
}

player::~player() {
    delete light_icon;
    delete shadow_icon;
    delete regen_shader;
    delete regen2_shader;
    delete_frames(run_frames);
    delete_frames(jump_frames);
    delete_frames(stand_frames);
    delete_frames(fall_frames);
    delete_frames(land_frames);
    for (sound* s : {jump_sound, fall_sound, fall1_sound, fall2_sound, fall3_sound, light_sound,
                     shadow_sound, ready_sound, death_sound})
        delete s;
}

// Must come before update: solid dereferences collision without a check. 10 * height is the level
// bottom used for falling deaths.
void player::set_collision_map(collision_map& map, std::uint16_t height) {
    collision = &map;
    map_height = height;
}

bool player::solid(float px, float py) const {
    return collision->is_solid(px, py);
}

void player::play(sound* s) const {
    if (s) player_sound_player(*s);
}

// Fields are single precision; the decimal constants written without a suffix are double, so
// each expression that uses one is worked out in double before it is stored.
bool player::update() {
    life_frames += 1;
    shake -= 0.1;
    // The sound plays in the step a cooldown goes from 1 to 0, just before the key works again.
    if (light_cooldown == 1 || shadow_cooldown == 1) play(ready_sound);
    if (light_ability && light_cooldown > 0) light_cooldown -= 1;
    if (shadow_ability && shadow_cooldown > 0) shadow_cooldown -= 1;
    // Each size moves halfway to its target per step, so from 0 it reaches T/2, 3T/4 and so on.
    light_size = (mix(500, 320, 50, 0, light_cooldown) + light_size) * 0.5f;
    const float target =
        shadow_cooldown <= 319
            ? -0.5f
            : static_cast<float>(std::pow(mix(500, 320, 23000, 1, shadow_cooldown), 0.3));
    shadow_size = (target + shadow_size) * 0.5f;

    // Only the cooldown and size easing above runs here: no motion and no checkpoint.
    if (state == player_state::petrified) {
        checkpoint_due = false;
        return false;
    }
    anim_counter += 1;
    // Fallen: drift damped by 0.92 per step, no input and no collision.
    if (state == player_state::fallen) {
        const float h = static_cast<float>(10 * map_height);
        vx = vx * 0.92;
        // The whole expression is in double, the sum included.
        vy = 0.92 * (static_cast<double>(vy) + mix(h + 20, h + 150, 0.09f, 0, y));
        x += vx;
        y += vy;
        checkpoint_due = false;
        return false;
    }

    landing_frames += 1;
    jump_key = any_key_held(jump_keys);
    // Running stays off until landing_frames passes lockout; collide zeroes it on a hard landing.
    left_key = landing_frames > lockout && any_key_held(left_keys);
    right_key = landing_frames > lockout && any_key_held(right_keys);
    if (left_key && !right_key) facing_right = false;
    if (right_key && !left_key) facing_right = true;

    // Each ability starts a 500-step cooldown. The light one resets light_size; the shadow one
    // pins the shadow at the player.
    if (light_cooldown == 0 && any_key_held(light_keys)) {
        light_cooldown = 500;
        light_size = 0;
        play(light_sound);
    }
    if (shadow_cooldown == 0 && any_key_held(shadow_keys)) {
        shadow_cooldown = 500;
        shadow_x = x;
        shadow_y = y;
        shadow_size = 0;
        play(shadow_sound);
    }

    // collide(true) applies gravity, landing and jumping, then pushes out of walls. If push-out
    // cannot free the body, the player is petrified where it stands.
    if (!collide(true)) {
        state = player_state::petrified;
        death_x = x;
        death_y = y;
        play(death_sound);
        return false;
    }
    // Releasing jump halves upward speed each step, which shortens hops. jump_released stops a
    // held key from jumping again.
    if (!jump_key) {
        if (vy < 0) vy *= 0.5f;
        jump_released = true;
    }
    if (left_key) vx -= 0.23;
    if (right_key) vx += 0.23;
    // Holding one direction settles where v = 0.8(v + 0.23), that is v = 0.92.
    vx *= 0.8;

    // The move is cut into unit steps so each position is checked. For n = 2.5, steps t = 0 and 1
    // are whole and t = 2 is scaled by 0.5. A step that collide rejects is undone, but velocity is
    // kept.
    const float n = std::sqrt(vx * vx + vy * vy);
    for (int t = 0; t < n; ++t) {
        float step_x = vx / n;
        float step_y = vy / n;
        if (n - t < 1) {
            step_x *= n - t;
            step_y *= n - t;
        }
        x += step_x;
        y += step_y;
        if (!collide(false)) {
            x -= step_x;
            y -= step_y;
        }
    }

    if (y > 10 * map_height + 20) {
        state = player_state::fallen;
        death_x = x;
        death_y = y;
        play(death_sound);
    }
    // A checkpoint flagged by a landing this step is saved only while alive with both cooldowns
    // under 250. Otherwise the flag is dropped, and true tells the caller one was taken.
    if (state == player_state::alive && checkpoint_due && light_cooldown < 250 &&
        shadow_cooldown < 250) {
        save_checkpoint();
        checkpoint_due = false;
        return true;
    }
    checkpoint_due = false;
    return false;
}

// Probes: feet and head rows at y ± 3.5 over x - 1.5 .. x + 1.5, ground one unit lower, sides at x
// ± 2.5 over y - 2.5 .. y + 2.5.
bool player::collide(bool with_ground) {
    if (with_ground) {
        bool ground = false;
        for (int i = -2; i <= 1 && !ground; ++i) ground = solid(x + i + 0.5f, y + 4.5f);
        if (!ground) {
            vy += 0.09;
        } else {
            // A hard landing restarts the lockout, stops running and sets shake. vy = 3.0 gives
            // shake 0.6.
            if (vy > 2.6) {
                landing_frames = 0;
                shake = vy - 2.4;
                vx = 0;
            }
            if (vy > 0.5f) {
                if (vy < 3.0f)
                    play(fall_sound);
                else if (vy < 4.2)
                    play(fall1_sound);
                else if (vy < 5.8)
                    play(fall2_sound);
                else
                    play(fall3_sound);
            }
            // A jump's landing always flags a checkpoint; other landings faster than 0.5
            // alternate, so every second one flags.
            if (jumping) {
                checkpoint_due = true;
                jumping = false;
            } else if (vy > 0.5f) {
                landing_toggle = !landing_toggle;
                checkpoint_due = landing_toggle;
            }
            vy = 0;
            if (jump_key && jump_released && landing_frames > lockout) {
                vy = -2.5f;
                jump_released = false;
                jumping = true;
                anim_counter = 0;
                play(jump_sound);
            }
        }
    }

    // Push out by at most one unit up for the feet and one unit down for the head; both together
    // leave dy = 0.
    int dy = 0;
    for (int i = -2; i <= 1; ++i) {
        if (solid(x + i + 0.5f, y + 3.5f)) {
            y -= 1;
            dy = -1;
            break;
        }
    }
    for (int i = -2; i <= 1; ++i) {
        if (solid(x + i + 0.5f, y - 3.5f)) {
            y += 1;
            dy += 1;
            break;
        }
    }
    // Still inside after the vertical push: it is undone and the move fails.
    for (int i = -2; i <= 1; ++i) {
        if (solid(x + i + 0.5f, y + 3.5f) || solid(x + i + 0.5f, y - 3.5f)) {
            y -= dy;
            return false;
        }
    }

    int dx = 0;
    for (int j = -3; j <= 2; ++j) {
        if (solid(x + 2.5f, y + j + 0.5f)) {
            x -= 1;
            dx = -1;
            break;
        }
    }
    for (int j = -3; j <= 2; ++j) {
        if (solid(x - 2.5f, y + j + 0.5f)) {
            x += 1;
            dx += 1;
            break;
        }
    }
    // Both pushes are undone, leaving the position as it was before push-out (velocity changes
    // stay).
    for (int j = -3; j <= 2; ++j) {
        if (solid(x + 2.5f, y + j + 0.5f) || solid(x - 2.5f, y + j + 0.5f)) {
            y -= dy;
            x -= dx;
            return false;
        }
    }

    // Being pushed down from a ceiling ends the rise.
    if (dy > 0 && vy < 0) vy = 0;
    return true;
}

void player::save_checkpoint() {
    // At most three checkpoints are kept, the oldest dropped first.
    if (checkpoints.size() >= 3) checkpoints.erase(checkpoints.begin());
    checkpoints.push_back(checkpoint{life_frames, x, y, light_cooldown, shadow_cooldown, shadow_x,
                                     shadow_y, light_size, shadow_size});
}

void player::load_checkpoint() {
    if (checkpoints.empty()) return;
    // Loading returns to the oldest kept checkpoint and forgets the newer ones.
    checkpoints.resize(1);
    const checkpoint& c = checkpoints.front();
    life_frames = c.life_frames;
    x = c.x;
    y = c.y;
    light_cooldown = c.light_cooldown;
    shadow_cooldown = c.shadow_cooldown;
    shadow_x = c.shadow_x;
    shadow_y = c.shadow_y;
    light_size = c.light_size;
    shadow_size = c.shadow_size;
    // Motion and jump state are cleared so the player starts at rest and alive.
    vx = vy = 0;
    checkpoint_due = false;
    jump_released = true;
    jumping = false;
    state = player_state::alive;
}

float player::get_shake() const {
    // shake falls by 0.1 per update and is scaled by 1.5, with bounds 0 and 4. A shake of 0.6
    // reads 0.9.
    return clampf(1.5f * shake, 0, 4);
}

// Reads keys directly, ignoring lockout and cooldowns.
bool player::any_control_key_down() const {
    return any_key_held(jump_keys) || any_key_held(left_keys) || any_key_held(right_keys) ||
           any_key_held(light_keys) || any_key_held(shadow_keys);
}
