// Where the title header and the episode-completion scene start and stop their sounds.
// Depends on: sound.
#include "audio/scene_sound.h"

#include "audio/sound.h"

void (*scene_sound_play)(sound& s) = [](sound& s) { s.play(); };
void (*scene_sound_stop)(sound& s) = [](sound& s) { s.stop(); };
