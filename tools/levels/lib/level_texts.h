// Whether a level's map texts can be read where a player meets them: each text's box on screen,
// followed through the level's replay. Depends on: level run, level elements, replay.
#pragma once
#include "files/replay.h"

#include <string>
#include <vector>

class map_text;

struct text_box {
    float left, top, right, bottom;
};

// The world box of the glyphs that show ink (blanks at either end left out), laid out as the
// play scene draws map texts.
text_box ink_box(const map_text& t);

// Plays the replay (maps read under the working directory) and names each map text that is not
// wholly inside the view at some frame from the moment it is half faded in until two seconds
// later, or that never gets half faded in before the replay ends. Empty when all are fine.
std::vector<std::string> text_view_faults(const replay& r);
