// Where the title header and the episode-completion scene start and stop their sounds: the
// sound objects, unless a test puts its own here. Depends on: sound.
#pragma once

class sound;

extern void (*scene_sound_play)(sound& s);
extern void (*scene_sound_stop)(sound& s);
