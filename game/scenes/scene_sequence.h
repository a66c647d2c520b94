// The scenes after the splash: a visit to the menus, then the levels of the episode chosen
// there one after another, each with its own music, then the menus again, until the player quits.
// Depends on: menu scene, play scene, map files, settings files, sound.
#pragma once
#include "scenes/menu_scene.h"

#include <cstdint>
#include <string>

class sound;

struct levels_outcome {
    bool quit_requested = false;
    bool episode_finished = false;
};

// Plays one level to its end with the given music; gives how it ended (a play_result).
using level_runner = std::uint8_t (*)(sound* music, const char* episode, std::uint8_t level);

// The play scene, which runs the whole level in its constructor.
std::uint8_t run_level(sound* music, const char* episode, std::uint8_t level);

// Stops the menu's music, then plays the menu's chosen episode from its chosen level on. The
// episode name stays the menu scene's, which outlives every level played here.
levels_outcome play_chosen_levels(menu_scene& menu, level_runner run = run_level);

// How a visit to the menus ended: the episode chosen there (its folder name; "" when none was)
// and how its levels went. A visit that started nothing counts as a quit.
struct menu_visit {
    std::string episode;
    levels_outcome outcome;
};

// One visit: the menu scene with this music, mode and last episode, then the levels chosen in it.
using menu_visitor = menu_visit (*)(sound* music, menu_mode mode, const char* last_episode);

// The menu scene, which runs the whole visit in its constructor, then the levels chosen there.
menu_visit visit_menus(sound* music, menu_mode mode, const char* last_episode);

// Visits to the menus until the player quits or closes the window: the first after the splash
// and every one back from a level with the menu music, the one after a finished episode with the
// completion music; each but the first shows the episode played last.
void run_scenes(sound* menu_music, sound* completion_music, menu_visitor visit = visit_menus);
