// The levels of the episode chosen in a menu, one after another, each with its own music,
// until the player leaves the episode, finishes it or closes the window.
// Depends on: menu scene, play scene, map files, settings files, sound.
#pragma once
#include <cstdint>

class menu_scene;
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
