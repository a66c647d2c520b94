/* Seams for tests of the sound system's users: forced version and start failures, held output
   and loads, a count of calls, and a look at a channel. Depends on: soundsys.h. */
#ifndef SOUNDSYS_TESTING_H
#define SOUNDSYS_TESTING_H

#include "soundsys.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The version that FMOD_System_GetVersion reports; 0 restores the library's own. */
void soundsys_test_set_version(unsigned int version);
/* Makes every following FMOD_System_Create (or FMOD_System_Init) fail with this code, without
   doing anything; FMOD_OK stops it. */
void soundsys_test_fail_create(FMOD_RESULT code);
void soundsys_test_fail_init(FMOD_RESULT code);
/* While held, the output plays silence and no channel moves, so a test can look at channels
   without racing the audio device. */
void soundsys_test_hold_output(FMOD_BOOL hold);
/* While held, every load waits before it opens its file, as on a slow disk; the number waiting
   is told by soundsys_test_loads_waiting. */
void soundsys_test_hold_loads(FMOD_BOOL hold);
unsigned int soundsys_test_loads_waiting(void);
/* How many calls of the public interface have been made since the program started. */
unsigned long soundsys_test_calls(void);

typedef struct soundsys_channel_info {
    float volume;
    float frequency;
    unsigned int position_ms;
    FMOD_BOOL paused;
} soundsys_channel_info;

/* Bytes of decoded samples the sound holds, and whether it is streamed; not counted as a call. */
FMOD_RESULT soundsys_test_sound_memory(FMOD_SOUND* sound, unsigned long* bytes,
                                       FMOD_BOOL* streamed);

/* The state of a live channel; not counted as a call. */
FMOD_RESULT soundsys_test_channel_info(FMOD_CHANNEL* channel, soundsys_channel_info* info);

#ifdef __cplusplus
}
#endif

#endif
