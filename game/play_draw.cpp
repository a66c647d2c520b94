// One frame of the play scene's picture. Depends on: play scene.
#include "play_scene.h"

void play_scene::draw() {}
