// The game's sound effects, each synthesized from a fixed seed: short one-shots that start and
// end in silence, and the seamless crackling loop "burn". All share one peak level.
// Depends on: synth.h.
#pragma once
#include "synth.h"

#include <string>
#include <vector>

namespace sound_recipes {

constexpr float peak_level = 0.89f;

const std::vector<std::string>& names();
bool is_loop(const std::string& name);
// Mono, synth::rate samples a second. Throws std::invalid_argument for an unknown name.
synth::mono render(const std::string& name);

} // namespace sound_recipes
