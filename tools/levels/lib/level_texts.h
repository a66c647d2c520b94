// Whether a level's map texts and title can be read where a player meets them: each text's box
// on screen, followed through the level's replay, a player who stands still, and the title's
// flight. Depends on: level run, level elements, menu items, replay.
#pragma once
#include "files/replay.h"

#include <string>
#include <vector>

class map_text;
class menu_item;

struct text_box {
    float left, top, right, bottom;
};

// How far a text keeps from the view's edges and from the title: glyphs that touch an edge are
// cut by the picture's last pixel.
constexpr float text_spare = 2;
// How long a player may stand still to read, at the start and after a checkpoint.
constexpr std::uint32_t standing_frames = 360;
// The title counts as at rest while it lies within this far of its resting depth: from frame 99
// of its flight in until it has flown out as far again (frame 184). At rest it must be wholly in
// the view with `text_spare` to spare; it is widest on arriving, about 9.6 units a character.
constexpr float title_rest_phase = 1;

// The world box of the glyphs that show ink (blanks at either end left out), laid out as the
// play scene draws map texts.
text_box ink_box(const map_text& t);

// The standing player's picture in the world: 11 units square, feet on the line y + 4.
text_box player_box(float x, float y);

// Where the level title's ink lies in the 256-unit view as the play scene draws it now: flying
// in, at rest or flying out, its turn about its random axis left out. False while it is hidden
// or at or behind the viewer.
bool title_box(const menu_item& title, text_box& out);

// Plays the level (maps read under the working directory) and names each map text that
// - is not wholly inside the view, with `text_spare` to spare, at some frame of the replay from
//   the moment it is half faded in until two seconds later, or never gets half faded in before
//   the replay ends;
// - is not so inside the view while a player who stands still for `standing_frames` at the
//   start, or right after a checkpoint the replay takes, could read it: from the moment it is
//   half faded in, unless its two seconds were over before the player stopped, and until the
//   floor gives way under the player;
// - lies within `text_spare` of the title in a frame where both show, in any of these runs;
// - lies under the picture of a player who stands still at the start or after a checkpoint, in
//   a frame where it is half faded in or more, until the floor gives way.
// And the title, when it is not wholly inside the view with `text_spare` to spare at rest.
// Empty when all are fine.
std::vector<std::string> text_view_faults(const replay& r);
