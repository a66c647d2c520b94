// The scenes after the splash: a visit to the menus, then the levels of the episode chosen
// there one after another, each with its own music, then the menus again, until the player quits.
// Depends on: menu scene, play scene, map files, settings files, sound.
#include "scenes/scene_sequence.h"

#include "files/settings_files.h"
#include "scenes/map_file.h"
#include "scenes/menu_scene.h"
#include "scenes/play_scene.h"
#include "audio/sound.h"

std::uint8_t run_level(sound* music, const char* episode, std::uint8_t level) {
    play_scene scene(music, episode, level);
    return scene.get_result();
}

levels_outcome play_chosen_levels(menu_scene& menu, level_runner run) {
    menu.stop_music();
    levels_outcome outcome;
    const char* episode = menu.chosen_episode();
    std::uint8_t level = menu.chosen_level();
    sound* level_music = nullptr;
    auto result = play_result::quit_to_menu;
    do {
        // A restart keeps the same music playing on from where it was.
        if (result != play_result::restart_level) {
            delete level_music;
            level_music = new_music(read_map_music(episode, level));
            level_music->play();
        }
        result = static_cast<play_result>(run(level_music, episode, level));
        if (result == play_result::window_closed) {
            outcome.quit_requested = true;
        } else if (result == play_result::level_completed) {
            // The level after the last one is saved too: the episode counts as done.
            const bool past_end = level >= menu.level_count();
            if (level < 255) ++level;
            save_progress(episode, level);
            if (past_end) {
                result = play_result::quit_to_menu;
                outcome.episode_finished = true;
            }
        }
    } while (result == play_result::restart_level || result == play_result::level_completed);
    delete level_music;
    return outcome;
}

menu_visit visit_menus(sound* music, menu_mode mode, const char* last_episode) {
    menu_scene menu(music, mode, last_episode);
    menu_visit visit{menu.chosen_episode(), {}};
    if (menu.start_requested())
        visit.outcome = play_chosen_levels(menu);
    else
        visit.outcome.quit_requested = true;
    return visit;
}

void run_scenes(sound* menu_music, sound* completion_music, menu_visitor visit) {
    std::string last_episode;
    menu_mode mode = menu_mode::first_start;
    sound* music = menu_music;
    for (;;) {
        const menu_visit v = visit(music, mode, last_episode.c_str());
        last_episode = v.episode;
        if (v.outcome.quit_requested) return;
        mode =
            v.outcome.episode_finished ? menu_mode::episode_completed : menu_mode::back_from_level;
        music = v.outcome.episode_finished ? completion_music : menu_music;
    }
}
