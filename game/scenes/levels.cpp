// The levels of the episode chosen in a menu, one after another, each with its own music,
// until the player leaves the episode, finishes it or closes the window.
// Depends on: menu scene, play scene, map files, settings files, sound.
#include "scenes/levels.h"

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
