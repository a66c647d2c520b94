// One level being played: the map's elements, the player and the collision map that the map
// loader fills in. Depends on: level elements, collision map, player, map file.
#include "play_scene.h"

play_scene::play_scene() = default;

play_scene::~play_scene() {
    for (map_text* t : map_texts) delete t;
    for (rect* r : rects) delete r;
    for (segment* s : segments) delete s;
    delete player;
    delete[] grid;
    delete collision;
}
