// The game's images, drawn by rule at the size each is shown: the font atlas, the player's 76
// animation frames, the ability icons, the light sprite, the title header's pictures and the
// key hints. Warm embers on dark: the look of a game about light and shadow.
// Depends on: canvas.h (FreeType fonts from the given folder).
#pragma once
#include "canvas.h"

#include <string>
#include <vector>

namespace image_recipes {

struct image {
    std::string name; // the name the game loads, e.g. "run00.imf"
    canvas_art::canvas picture;
};

// font_dir holds DejaVuSansMono-Bold.ttf and DejaVuSans-Bold.ttf. Throws std::runtime_error when a
// font cannot be opened.
std::vector<image> render_all(const std::string& font_dir);

// The atlas cell of a character code: 39 x 76 pixels, 52 a row, row 0 at the picture's top
// (which is the last 76 rows of the bottom-row-first image the game reads).
constexpr int cell_width = 39, cell_height = 76, cells_per_row = 52;

// The atlas glyphs: the bold monospaced face, every stroke thickened by this part of the em
// across and down, so that strokes still catch a sample when the game draws text small.
constexpr const char* atlas_face = "DejaVuSansMono-Bold.ttf";
constexpr float atlas_embolden = 1.0f / 16;

} // namespace image_recipes
