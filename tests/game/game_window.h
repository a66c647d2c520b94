// Windows for the game's drawing tests: the built game's archives and settings, or a plain white
// font. Depends on: lumo window, textures and archives; the content tools' imf writer; test paths.
#pragma once
#include "archive.h"
#include "bnd_writer.h"
#include "imf_writer.h"
#include "test_paths.h"
#include "texture.h"
#include "window.h"

#include <GL/glew.h>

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

// The program's window: its archives, texture settings (clamped, nearest, no mipmaps, so frame
// copies draw back pixel by pixel), no multisampling (with samples, scissored draws spill into
// the next pixel row or column), a stencil for the lights and its green clear colour. False
// when it cannot open. Samples and stencil go back to the framework's defaults afterwards.
inline bool open_like_the_program() {
    use_game_archives();
    lumo::set_texture_wrap(GL_CLAMP);
    lumo::set_texture_filter(GL_NEAREST);
    lumo::set_texture_mipmap(2);
    lumo::set_antialiasing(0);
    lumo::set_stencil_bits(8);
    const bool opened = lumo::open_window(512, 512, false);
    lumo::set_stencil_bits(0);
    lumo::set_antialiasing(4);
    if (opened) glClearColor(0, 150 / 255.0f, 75 / 255.0f, 1);
    return opened;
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
