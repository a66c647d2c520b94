/* The sound system's C interface: Ogg Vorbis sounds, held in memory or streamed from their
   files, mixed on a fixed number of channels into an SDL2 audio device.
   Depends on: only C (the library: libvorbisfile, SDL2). */
#ifndef SOUNDSYS_H
#define SOUNDSYS_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FMOD_SYSTEM FMOD_SYSTEM;
typedef struct FMOD_SOUND FMOD_SOUND;
typedef struct FMOD_CHANNEL FMOD_CHANNEL;
/* Extra creation information; none is understood, so only null is accepted. */
typedef struct FMOD_CREATESOUNDEXINFO FMOD_CREATESOUNDEXINFO;

typedef int FMOD_RESULT;
typedef int FMOD_BOOL;
typedef int FMOD_CHANNELINDEX;
typedef unsigned int FMOD_MODE;
typedef unsigned int FMOD_TIMEUNIT;
typedef unsigned int FMOD_INITFLAGS;

/* Result codes. */
enum {
    FMOD_OK = 0,
    FMOD_ERR_INVALID_PARAM = 1,
    FMOD_ERR_INVALID_HANDLE = 2,
    FMOD_ERR_CHANNEL_STALE = 3,
    FMOD_ERR_UNINITIALIZED = 4,
    FMOD_ERR_INITIALIZED = 5,
    FMOD_ERR_FILE_NOTFOUND = 6,
    FMOD_ERR_FORMAT = 7,
    FMOD_ERR_MEMORY = 8,
    FMOD_ERR_OUTPUT_INIT = 9,
    FMOD_ERR_INVALID_POSITION = 10,
    FMOD_ERR_UNSUPPORTED = 11,
    FMOD_ERR_FILE_BAD = 12
};

/* Sound modes. Only looping and uniqueness change anything; the rest are accepted. */
#define FMOD_LOOP_OFF 0x00000001u
#define FMOD_LOOP_NORMAL 0x00000002u
#define FMOD_2D 0x00000008u
#define FMOD_HARDWARE 0x00000020u
#define FMOD_UNIQUE 0x00020000u

#define FMOD_TIMEUNIT_MS 0x00000001u
#define FMOD_INIT_NORMAL 0x00000000u
#define FMOD_CHANNEL_FREE (-1)

/* The longest sound held in memory; longer ones are streamed. */
#define SOUNDSYS_MEMORY_SECONDS 10

/* The library's version: newer versions are larger numbers. */
#define SOUNDSYS_VERSION 0x00050000u

/* A short text for a result code; "Unknown error." for codes the library does not have. */
const char* FMOD_ErrorString(FMOD_RESULT result);

FMOD_RESULT FMOD_System_Create(FMOD_SYSTEM** system);
FMOD_RESULT FMOD_System_GetVersion(FMOD_SYSTEM* system, unsigned int* version);
FMOD_RESULT FMOD_System_Init(FMOD_SYSTEM* system, int maxchannels, FMOD_INITFLAGS flags,
                             void* extradriverdata);
/* Reports, once, a streamed file that could not be read on (FMOD_ERR_FILE_BAD): its play has
   stopped, the other channels play on. */
FMOD_RESULT FMOD_System_Update(FMOD_SYSTEM* system);
/* Stops the output and frees every sound of the system; it can be initialised again. */
FMOD_RESULT FMOD_System_Close(FMOD_SYSTEM* system);
FMOD_RESULT FMOD_System_Release(FMOD_SYSTEM* system);

/* A sound is decoded into memory when it lasts at most SOUNDSYS_MEMORY_SECONDS, else it is
   streamed like one made by FMOD_System_CreateStream: decoded from its file as it plays, in a
   bounded ring. A streamed sound plays on one channel at a time. Neither trusts the length the
   file states beyond what decodes: a file that ends early stops its play (FMOD_ERR_FILE_BAD). */
FMOD_RESULT FMOD_System_CreateSound(FMOD_SYSTEM* system, const char* name, FMOD_MODE mode,
                                    FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound);
FMOD_RESULT FMOD_System_CreateStream(FMOD_SYSTEM* system, const char* name, FMOD_MODE mode,
                                     FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound);
FMOD_RESULT FMOD_System_PlaySound(FMOD_SYSTEM* system, FMOD_CHANNELINDEX channelid,
                                  FMOD_SOUND* sound, FMOD_BOOL paused, FMOD_CHANNEL** channel);

FMOD_RESULT FMOD_Sound_GetLength(FMOD_SOUND* sound, unsigned int* length, FMOD_TIMEUNIT lengthtype);
/* Stops the channels that play the sound, then frees it. */
FMOD_RESULT FMOD_Sound_Release(FMOD_SOUND* sound);
/* Applies to later plays. A mode without a loop flag keeps the sound's looping. */
FMOD_RESULT FMOD_Sound_SetMode(FMOD_SOUND* sound, FMOD_MODE mode);

/* A channel handle goes stale when its play ends, is stopped or is taken over; every
   operation on a stale or null handle returns an error and does nothing. */
FMOD_RESULT FMOD_Channel_GetFrequency(FMOD_CHANNEL* channel, float* frequency);
/* A negative frequency plays backwards at that speed; 0 holds the channel still. */
FMOD_RESULT FMOD_Channel_SetFrequency(FMOD_CHANNEL* channel, float frequency);
FMOD_RESULT FMOD_Channel_SetPosition(FMOD_CHANNEL* channel, unsigned int position,
                                     FMOD_TIMEUNIT postype);
/* Linear, clamped to 0..1. */
FMOD_RESULT FMOD_Channel_SetVolume(FMOD_CHANNEL* channel, float volume);
FMOD_RESULT FMOD_Channel_SetPaused(FMOD_CHANNEL* channel, FMOD_BOOL paused);
FMOD_RESULT FMOD_Channel_Stop(FMOD_CHANNEL* channel);

#ifdef __cplusplus
}
#endif

#endif
