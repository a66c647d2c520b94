// One level being played from its first frame to its result: the frame loop, the pause menu and
// the dead player's menu, checkpoints with matching light states, the exit and the ending fade.
// Depends on: menu, level elements, collision map, player, key reader, map file, sound, settings
// files, window, frame clock, shader, texture.
#include "scenes/play_scene.h"

#include "fps.h"
#include "world/key_reader.h"
#include "scenes/map_file.h"
#include "maths.h"
#include "files/settings_files.h"
#include "shader.h"
#include "audio/sound.h"
#include "texture.h"
#include "window.h"

#include <string>

namespace {

bool window_has_focus() {
    return !lumo::window_opened() || lumo::window_active();
}

const int up_keys[] = {lumo::key::up, 'W', lumo::key::kp_0 + 8};
const int down_keys[] = {lumo::key::down, 'S', lumo::key::kp_0 + 2};
const int action_keys[] = {lumo::key::enter, lumo::key::kp_enter, lumo::key::space, lumo::key::esc,
                           'P'};

bool held(int key) {
    return player_key_reader(key) != 0;
}

void play(sound* s) {
    if (s) player_sound_player(*s);
}

lumo::shader* program(const char* vertex, const char* fragment, bool random) {
    return new lumo::shader(vertex, fragment, random);
}

} // namespace

bool (*play_window_active)() = window_has_focus;
bool (*play_window_opened)() = lumo::window_opened;

play_scene::play_scene() = default;

play_scene::play_scene(sound* music, const char* episode, std::uint8_t level) {
    build(music, episode, level);
    // As in build: a throw leaves the constructor without the destructor running.
    try {
        run();
    } catch (...) {
        release();
        throw;
    }
}

play_scene::play_scene(sound* music, const char* episode, std::uint8_t level, stepped_t) {
    build(music, episode, level);
}

void play_scene::build(sound* music_, const char* episode, std::uint8_t level) {
    // A throw from here skips the destructor: free what was built on the way out.
    try {
        music = music_;
        pink_theme = pink_theme_on();
        load_map(map_path(episode, level).c_str());

        // Without a window there is nothing to build programs in; such a scene is never drawn.
        if (lumo::window_opened()) {
            post_shader = program("no_color.vrt", "post.frag", true);
            post_shader->add_uniform(0, "time");
            noise_fade_shader = program("no_color.vrt", "noise_fade.frag", true);
            noise_fade_shader->add_uniform(0, "time");
            pinkie_shader = program("no_color.vrt", "pinkie.frag", false);
            pinkie_shader->add_uniform(0, "amount");
            block_shader = program("block.vrt", "block.frag", false);
            block_shader->add_uniform(0, "pit_pos");
            light_shader = program("light.vrt", "light.frag", false);
            light_shader->add_uniform(1, "light_position");
            light_shader->add_uniform(0, "light_size");
            shadow_shader = program("no_color.vrt", "shadow.frag", false);
            pause_shader = program("no_color.vrt", "pause.frag", false);
            text_shader = program("text.vrt", "text.frag", true);
            light_texture = new lumo::texture("light.imf", true, true);
        }

        title_item =
            new menu_item(read_map_title(episode, level).c_str(), 0, -2.0f, 12, false, 1.0f);
        paused_item = new menu_item("PAUSED", 0, -3.5f, 12, false, 2.0f);
        petrified_item = new menu_item("PETRIFIED", 0, -3.0f, 12, false, 2.0f);
        fallen_item = new menu_item("FALLEN", 0, -3.0f, 12, false, 2.0f);
        completed_item = new menu_item("COMPLETED", 0, 0, 12, false, 2.0f);

        win_sound = new sound("content/sound/win.ogg", false, false);
        move_sound = new sound("content/sound/move.ogg", false, false);
        select_sound = new sound("content/sound/select.ogg", false, false);
        select2_sound = new sound("content/sound/select2.ogg", false, false);
    } catch (...) {
        release();
        throw;
    }
    frame = 0;
    ending = false;
    fade = 70;
    selection = 0;
    result = play_result::window_closed;
    paused = false;
    waiting_for_key = false;
    action_latch = true;
    navigation_latch = true;
}

play_scene::~play_scene() {
    release();
}

void play_scene::release() {
    for (map_text* t : map_texts) delete t;
    std::vector<map_text*>().swap(map_texts);
    std::vector<rect*>().swap(rects);
    std::vector<rect>().swap(rect_storage);
    std::vector<segment*>().swap(segments);
    std::vector<segment>().swap(segment_storage);
    delete player;
    player = nullptr;
    delete[] grid;
    grid = nullptr;
    delete collision;
    collision = nullptr;
    for (lumo::shader** s : {&post_shader, &noise_fade_shader, &pinkie_shader, &block_shader,
                             &light_shader, &shadow_shader, &pause_shader, &text_shader}) {
        delete *s;
        *s = nullptr;
    }
    delete light_texture;
    light_texture = nullptr;
    for (menu_item** m :
         {&title_item, &paused_item, &petrified_item, &fallen_item, &completed_item}) {
        delete *m;
        *m = nullptr;
    }
    for (sound** s : {&win_sound, &move_sound, &select_sound, &select2_sound}) {
        delete *s;
        *s = nullptr;
    }
    // Normally gone already: the frame loop frees the disc in the frame that made it.
    delete shadow_caster;
    shadow_caster = nullptr;
    std::vector<light>().swap(lights);
}

void play_scene::run() {
    lumo::fps clock(60.0);
    for (;;) {
        // A scene built without a window has no programs to draw with.
        const bool drawn = clock.draw_frame() && post_shader;
        bool done = step_frame(drawn);
        if (drawn) {
            clock.draw();
            lumo::swap_frame();
        } else {
            lumo::poll_events();
        }
        done = finish_frame(done);
        audio_update();
        clock.wait();
        if (done) break;
    }
}

bool play_scene::finish_frame(bool done) {
    if (play_window_opened()) return done;
    result = play_result::window_closed;
    return true;
}

bool play_scene::step_frame(bool drawing) {
    ++frame;
    if (ending) {
        if (fade > 0) --fade;
        // On a restart the same music goes on playing for the next run.
        if (result != play_result::restart_level && music)
            music->set_volume(mix(60, 0, 1, 0, fade));
    }
    const bool done = fade == 0;
    pause_menu.update(2.0f);

    if (!ending && paused)
        paused_item->update();
    else
        paused_item->update_leaving(2.0f);
    if (player) {
        const player_state state = player->get_state();
        if (!ending && state == player_state::petrified)
            petrified_item->update();
        else
            petrified_item->update_leaving(2.0f);
        if (!ending && state == player_state::fallen)
            fallen_item->update();
        else
            fallen_item->update_leaving(2.0f);
    }
    if (result == play_result::level_completed) {
        // Twice: it flies in at double speed.
        completed_item->update();
        completed_item->update();
    }
    if (frame <= 179)
        title_item->update();
    else
        title_item->update_leaving(1.0f);

    // The ability objects, made from the player's state after the previous frame; everything
    // below sees them (the collision test in the player's step included).
    shadow_caster = nullptr;
    float light_size = -1;
    if (player) {
        light_size = player->get_light_size();
        if (light_size > 0) {
            lights.emplace_back(player->get_x(), player->get_y(), false);
            lights.back().set_size(light_size);
            ability_light_listed = true;
        }
        const float shadow_size = player->get_shadow_size();
        if (shadow_size > 0) {
            shadow_caster = new light(player->get_shadow_x(), player->get_shadow_y(), false);
            shadow_caster->set_size(shadow_size);
        }
    }

    if (!ending) step_input_and_world();

    if (drawing) draw();

    if (ability_light_listed) lights.pop_back();
    ability_light_listed = false;
    delete shadow_caster;
    shadow_caster = nullptr;
    return done;
}

void play_scene::step_input_and_world() {
    if (!paused) {
        bool world = true;
        if (waiting_for_key) {
            if (!action_latch && player && player->any_control_key_down())
                waiting_for_key = false;
            else
                world = false;
        }
        if (world) {
            for (light& l : lights) l.update();
            if (player) {
                // Before the player's step: the one-line menu shows from the frame after death.
                if (player->get_state() != player_state::alive && pause_menu.count() == 0) {
                    open_pause_menu(false);
                    navigation_latch = true;
                }
                if (player->update())
                    for (light& l : lights) l.save_state();
                if (calc_distance_fast(player->get_x(), player->get_y(), exit_x, exit_y) < 50) {
                    result = play_result::level_completed;
                    ending = true;
                    play(win_sound);
                }
            }
        }
        if (player) {
            camera_x = (23 * camera_x + player->get_x() - 128) / 24;
            camera_y = (23 * camera_y + player->get_y() - 128) / 24;
        }
    }
    // From the frame the exit is reached the keys are frozen: nothing may pause the fade.
    if (ending) return;

    if (pause_menu.count() == 0 && !play_window_active()) open_pause_menu(true);

    if (navigation_latch) {
        if (!any_key_held(up_keys) && !any_key_held(down_keys)) navigation_latch = false;
    } else if (pause_menu.count() > 0 && (any_key_held(up_keys) || any_key_held(down_keys))) {
        const std::uint8_t count = pause_menu.count();
        if (any_key_held(up_keys))
            selection = static_cast<std::uint8_t>((selection == 0 ? count : selection) - 1);
        else
            selection = static_cast<std::uint8_t>((selection + 1) % count);
        pause_menu.select(selection);
        play(move_sound);
        navigation_latch = true;
    }

    if (action_latch) {
        if (!any_key_held(action_keys)) action_latch = false;
        return;
    }
    if (!any_key_held(action_keys)) return;
    const bool was_paused = paused;
    close_pause_menu();
    const bool dead = player && player->get_state() != player_state::alive;
    if (held(lumo::key::enter) || held(lumo::key::space) || held(lumo::key::kp_enter)) {
        if (was_paused || dead) {
            // The dead player's menu has one line, "Load checkpoint", whatever selection an
            // earlier menu left behind (it may not have opened yet in the frame of death).
            const std::uint8_t choice = was_paused ? selection : 1;
            play(select_sound);
            if (choice == 1) {
                load_checkpoint();
            } else if (choice == 2) {
                result = play_result::restart_level;
                ending = true;
            } else if (choice == 3) {
                result = play_result::quit_to_menu;
                ending = true;
            }
        } else if (held(lumo::key::enter) || held(lumo::key::kp_enter)) {
            // SPACE is a jump key as well: it confirms lines but never opens the menu.
            open_pause_menu(true);
            play(select_sound);
        }
    } else {
        play(select2_sound);
        if (dead)
            load_checkpoint();
        else if (!was_paused)
            open_pause_menu(true);
    }
    action_latch = true;
    navigation_latch = true;
}

void play_scene::open_pause_menu(bool full) {
    if (full) {
        if (music) music->set_paused(true);
        pause_menu.add_item("Resume game", 0, -1.5f, true);
        pause_menu.add_item("Load checkpoint", 0, 0, true);
        pause_menu.add_item("Restart level", 0, 1.5f, true);
        pause_menu.add_item("Quit to menu", 0, 3.0f, true);
    } else {
        pause_menu.add_item("Load checkpoint", 0, -1.0f, true);
    }
    paused = full;
    selection = 0;
}

void play_scene::close_pause_menu() {
    if (music) music->set_paused(false);
    pause_menu.clear();
    paused = false;
}

void play_scene::load_checkpoint() {
    if (player) {
        player->load_checkpoint();
        waiting_for_key = true;
    }
    for (light& l : lights) l.restore_state();
}
