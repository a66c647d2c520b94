// A contact sheet of every shipped level: each level's opening picture drawn by the real play
// scene in a window, under its episode, number and title, in one PNG for review.
// Depends on: level run, play scene drawing, lumo window and archives, the content tools'
// canvas (PNG and fonts).
#pragma once
#include "canvas.h"

#include <string>
#include <vector>

struct level_picture {
    std::string caption; // "<episode> <level>: <title>"
    canvas_art::canvas picture;
};

// Every shipped level's first frame, drawn as it looks once the opening noise has gone, in
// the order the game lists them. Works in the game folder (the working directory must hold
// content/) and opens and closes its own window, so it needs a display (Xvfb will do).
bool draw_level_pictures(std::vector<level_picture>& out, std::string& error);
// The pictures in rows under their captions, set in the given TrueType file.
bool write_level_sheet(const std::vector<level_picture>& pictures, const std::string& font_file,
                       const std::string& png_path, std::string& error);
