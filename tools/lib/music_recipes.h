// The game's music, composed by rule from fixed seeds: each track is a seamless stereo loop of
// sections with harmony (pads), bass, rhythm (drums) and a melody built from repeated motifs.
// Depends on: synth.h.
#pragma once
#include "synth.h"

#include <string>
#include <vector>

namespace music_recipes {

constexpr float peak_level = 0.89f;

// "menu", "completion" and "level1" to "level9".
const std::vector<std::string>& roles();
// Where each section of a track begins, in seconds; the last entry is the loop length.
std::vector<double> section_starts(const std::string& role);
// Throws std::invalid_argument for an unknown role.
synth::stereo render(const std::string& role);

} // namespace music_recipes
