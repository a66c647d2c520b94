// The game's audio: starting, pumping and closing the sound system, the backwards switch, the
// result check and the `sound` objects. Depends on: soundsys, window, maths, log, settings files.
#pragma once
#include "soundsys.h"

#include <string>
#include <vector>

extern FMOD_SYSTEM* fmod_system;
extern bool audio_ok;
extern bool reverse_sounds;

void audio_init();
void audio_update();
void audio_close();
void set_reverse_sounds(bool on);
bool fmod_ok(FMOD_RESULT code);

// Made while audio is off, or from a file that did not load, it does nothing for its whole life.
class sound {
  public:
    sound(const std::string& file, bool loop, bool music);
    ~sound();
    sound(const sound&) = delete;
    sound& operator=(const sound&) = delete;

    void play();
    void apply_frequency();
    void apply_volume();
    void set_volume(float factor);
    void set_position(float seconds);
    void set_paused(bool paused);
    void stop();
    void add_variant(const std::string& file);
    void set_unique();

    std::vector<FMOD_SOUND*> variants;
    std::vector<unsigned int> lengths; // milliseconds
    FMOD_CHANNEL* channel = nullptr;   // of the latest play; may have gone stale since
    bool loaded = false;
    float volume_factor = 1.0f;
    double last_play_time = 0.0;
    bool loop;
    bool music;
    bool unique;
    float base_frequency = 0.0f;

  private:
    FMOD_MODE mode() const;
};

// A piece of music: it loops, at the music volume. The caller deletes it.
sound* new_music(const std::string& file);
