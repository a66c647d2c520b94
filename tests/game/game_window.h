// Windows for the game's drawing tests: the built game's archives, or a plain white font.
// Depends on: lumo window and archives; the content tools' imf writer; test paths.
#pragma once
#include "archive.h"
#include "bnd_writer.h"
#include "imf_writer.h"
#include "test_paths.h"

#include <string>
#include <unistd.h>
#include <vector>

namespace game_window {

// Images and shaders come from the built game folder's archives, as in the game. Set before a
// window opens: opening it loads the font.
inline void use_game_archives() {
    lumo::set_image_bnd(test_paths::game("content/images.bnd").c_str());
    lumo::set_shader_bnd(test_paths::game("content/shaders.bnd").c_str());
}

// A fresh scratch folder holding an all-white font atlas becomes the working folder, so text
// draws as solid glyph boxes whose place and size a test can measure. False when it cannot.
inline bool use_white_font(const std::string& scratch_name) {
    const std::string dir = test_paths::scratch_dir(scratch_name);
    const int w = 2048, h = 512;
    std::vector<unsigned char> white(static_cast<std::size_t>(w) * h * 4, 255);
    lumo_tools::write_file(dir + "/font.imf", lumo_tools::encode_imf(w, h, white.data()));
    return chdir(dir.c_str()) == 0;
}

} // namespace game_window
