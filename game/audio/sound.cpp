// The game's audio: starting, pumping and closing the sound system, the backwards switch, the
// result check and the `sound` objects. Depends on: soundsys, window, maths, log, settings files.
#include "audio/sound.h"

#include "log.h"
#include "maths.h"
#include "files/settings_files.h"
#include "window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ios>

// audio_ok is true only after a complete audio_init, and a sound made while it is false stays
// unloaded.
FMOD_SYSTEM* fmod_system = nullptr;
bool audio_ok = false;
bool reverse_sounds = false;

namespace {

// Versions below this are refused by audio_init.
const unsigned int oldest_version = 0x44004;
// Seconds that must pass between two plays of one sound object.
const double play_interval = 0.05;

// Truncates toward zero like a plain conversion, without the undefined results out of range.
int32_t truncate_to_int32(double v) {
    // NaN gives 0 and values past either end give the nearest limit, so 3e9 gives 2147483647.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

} // namespace

// Logs the code with its text and leaves the decision to the caller; most callers here ignore the
// result.
bool fmod_ok(FMOD_RESULT code) {
    if (code == FMOD_OK) return true;
    lumo::log << "FMOD error! (" << code << ") " << FMOD_ErrorString(code) << lumo::endl;
    return false;
}

void audio_init() {
    audio_ok = false;
    if (!fmod_ok(FMOD_System_Create(&fmod_system))) return;
    // A version that cannot be read stays 0 and is refused like an old one.
    unsigned int version = 0;
    fmod_ok(FMOD_System_GetVersion(fmod_system, &version));
    if (version < oldest_version) {
        lumo::log_error << std::hex << "Error!  You are using an old version of FMOD " << version
                        << ".  This program requires " << oldest_version << "." << lumo::endl
                        << std::dec;
        return;
    }
    // Up to 32 channels may play at once.
    if (!fmod_ok(FMOD_System_Init(fmod_system, 32, FMOD_INIT_NORMAL, nullptr))) return;
    audio_ok = true;
    lumo::log << "FMOD initialized correctly" << lumo::endl;
}

void audio_update() {
    fmod_ok(FMOD_System_Update(fmod_system));
}

void audio_close() {
    fmod_ok(FMOD_System_Close(fmod_system));
    fmod_ok(FMOD_System_Release(fmod_system));
}

void set_reverse_sounds(bool on) {
    reverse_sounds = on;
}

sound::sound(const std::string& file, bool loop_, bool music_)
    : loop(loop_), music(music_), unique(loop_ || music_) {
    if (!audio_ok) return;
    // The slot is pushed first so the handle is written straight into the vector; on failure it is
    // removed, so the destructor releases nothing.
    variants.push_back(nullptr);
    if (!fmod_ok(
            FMOD_System_CreateSound(fmod_system, file.c_str(), mode(), nullptr, &variants[0]))) {
        variants.clear();
        return;
    }
    loaded = true;
    // lengths stays parallel to variants: lengths[i] is the length of variants[i] in milliseconds,
    // which reverse play seeks to.
    lengths.push_back(0);
    fmod_ok(FMOD_Sound_GetLength(variants[0], &lengths[0], FMOD_TIMEUNIT_MS));
}

sound* new_music(const std::string& file) {
    return new sound(file, true, true);
}

sound::~sound() {
    for (FMOD_SOUND* v : variants) fmod_ok(FMOD_Sound_Release(v));
}

FMOD_MODE sound::mode() const {
    return (loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF) | FMOD_2D | FMOD_HARDWARE |
           (unique ? FMOD_UNIQUE : 0);
}

void sound::play() {
    if (!loaded) return;
    double t = lumo::get_time();
    // With the last play at 1.00 s, a play at 1.03 s does nothing, while one at 1.06 s plays.
    if (!(t - last_play_time > play_interval)) return; // dropped, not delayed
    // Each play picks one of the loaded variants at random.
    uint8_t i = uint8_t(randomi(0, int(variants.size()) - 1));
    fmod_ok(FMOD_System_PlaySound(fmod_system, FMOD_CHANNEL_FREE, variants[i], false, &channel));
    // The channel's own frequency is kept so that reversing can negate it, 44100 becoming -44100.
    fmod_ok(FMOD_Channel_GetFrequency(channel, &base_frequency));
    if (reverse_sounds) {
        // Held still while it moves to its last millisecond, then run backwards from there.
        fmod_ok(FMOD_Channel_SetFrequency(channel, 0));
        fmod_ok(FMOD_Channel_SetPosition(channel, lengths[i] - 1, FMOD_TIMEUNIT_MS));
    }
    apply_frequency();
    apply_volume();
    last_play_time = t;
}

void sound::apply_frequency() {
    if (!loaded) return;
    fmod_ok(FMOD_Channel_SetFrequency(channel, reverse_sounds ? -base_frequency : base_frequency));
}

void sound::apply_volume() {
    if (!loaded) return;
    float setting = music ? get_music_volume() : get_sound_volume();
    // The settings volume is a percentage scaled by the factor: music volume 80 with factor 0.5
    // gives 0.4.
    fmod_ok(FMOD_Channel_SetVolume(channel, setting / 100.0f * volume_factor));
}

void sound::set_volume(float factor) {
    if (!loaded) return;
    volume_factor = std::clamp(factor, 0.0f, 1.0f);
    apply_volume();
}

void sound::set_position(float seconds) {
    if (!loaded) return;
    // In double, so that 87.67f, slightly below 87.67, seeks 87669 and not 87670.
    int32_t ms = truncate_to_int32(double(seconds) * 1000.0);
    fmod_ok(FMOD_Channel_SetPosition(channel, unsigned(ms), FMOD_TIMEUNIT_MS));
}

void sound::set_paused(bool paused) {
    if (!loaded) return;
    fmod_ok(FMOD_Channel_SetPaused(channel, paused ? 1 : 0));
}

void sound::stop() {
    if (!loaded) return;
    fmod_ok(FMOD_Channel_Stop(channel));
}

// Only a sound that loaded takes variants; a file that fails is released and dropped, so variants
// and lengths stay aligned.
void sound::add_variant(const std::string& file) {
    if (!loaded) return;
    variants.push_back(nullptr);
    FMOD_RESULT r =
        music
            ? FMOD_System_CreateStream(fmod_system, file.c_str(), mode(), nullptr, &variants.back())
            : FMOD_System_CreateSound(fmod_system, file.c_str(), mode(), nullptr, &variants.back());
    if (!fmod_ok(r)) {
        fmod_ok(FMOD_Sound_Release(variants.back()));
        variants.pop_back();
        return;
    }
    lengths.push_back(0);
    fmod_ok(FMOD_Sound_GetLength(variants.back(), &lengths.back(), FMOD_TIMEUNIT_MS));
}

// Variants added later become unique through mode(); the existing ones are switched here.
void sound::set_unique() {
    if (!loaded) return;
    unique = true;
    for (FMOD_SOUND* v : variants) fmod_ok(FMOD_Sound_SetMode(v, FMOD_UNIQUE));
}
