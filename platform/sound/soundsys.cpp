// The sound system's C interface: handles, their checks, loading (never under the interface's
// lock), the feeder of streams, and the SDL2 output that runs the mixer in its audio callback.
// Depends on: mixer.h, decode.h, stream.h, SDL2.
#include "soundsys.h"
#include "soundsys_testing.h"

#include "decode.h"
#include "mixer.h"
#include "stream.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct FMOD_SYSTEM {
    uint32_t serial = 0;
    std::unique_ptr<soundsys::mixer> mixer;   // set while initialised
    std::unique_ptr<soundsys::feeder> feeder; // likewise
    SDL_AudioDeviceID device = 0;
    std::vector<FMOD_SOUND*> sounds;
};

struct FMOD_SOUND {
    FMOD_SYSTEM* system = nullptr;
    soundsys::sound_data data;                  // the samples, unless streamed
    std::shared_ptr<soundsys::stream> streamed; // shared with the feeder

    FMOD_MODE mode() const { return streamed ? streamed->mode : data.mode; }
    void set_mode(FMOD_MODE m) { (streamed ? streamed->mode : data.mode) = m; }
    uint32_t length_ms() const {
        if (!streamed) return data.length_ms();
        return uint32_t(
            std::min<uint64_t>(streamed->frames() * 1000 / uint64_t(streamed->rate()), UINT32_MAX));
    }
};

namespace {

constexpr int output_rate = 44100;
constexpr int max_channel_count = 4095; // the slot index must fit a channel handle's 12 bits
constexpr uint32_t serial_mask = 0xFFFFF;

static_assert(sizeof(uintptr_t) >= 8, "channel handles pack 64 bits");

// One call of the interface at a time; the audio callback takes only the mixer's own lock (and
// a stream's ring lock, which the feeder never holds while it decodes). Loading a file happens
// outside this lock.
std::mutex api_lock;
std::unordered_set<FMOD_SYSTEM*> systems;
std::unordered_map<uint32_t, FMOD_SYSTEM*> initialised; // by serial, for channel handles
std::unordered_set<FMOD_SOUND*> sounds;
uint32_t last_serial = 0;

std::atomic<unsigned long> calls{0};
std::atomic<unsigned int> forced_version{0};
std::atomic<int> create_failure{FMOD_OK};
std::atomic<int> init_failure{FMOD_OK};
std::atomic<bool> output_held{false};

// Loads held back before they open their file, as a slow disk would hold them (tests).
std::mutex load_hold_lock;
std::condition_variable load_hold_changed;
bool loads_held = false;
unsigned int loads_waiting = 0;

void wait_while_loads_held() {
    std::unique_lock<std::mutex> lock(load_hold_lock);
    ++loads_waiting;
    load_hold_changed.wait(lock, [] { return !loads_held; });
    --loads_waiting;
}

struct call_guard {
    call_guard() { ++calls; }
    std::lock_guard<std::mutex> lock{api_lock};
};

bool live(FMOD_SYSTEM* s) {
    return s && systems.count(s);
}
bool live(FMOD_SOUND* s) {
    return s && sounds.count(s);
}

// A channel handle packs the play's generation, the system's serial and the slot index + 1,
// so that it is never null and a stale one can be told from a live one.
FMOD_CHANNEL* make_handle(uint32_t serial, soundsys::channel_id id) {
    uintptr_t v = (uintptr_t(id.generation) << 32) | (uintptr_t(serial & serial_mask) << 12) |
                  uintptr_t(id.index + 1);
    return reinterpret_cast<FMOD_CHANNEL*>(v);
}

// The initialised system that owns the channel, or null for a null or foreign handle.
FMOD_SYSTEM* resolve(FMOD_CHANNEL* channel, soundsys::channel_id* id) {
    uintptr_t v = reinterpret_cast<uintptr_t>(channel);
    uint32_t slot = uint32_t(v & 0xFFF);
    if (slot == 0) return nullptr;
    auto it = initialised.find(uint32_t((v >> 12) & serial_mask));
    if (it == initialised.end()) return nullptr;
    id->index = slot - 1;
    id->generation = uint32_t(v >> 32);
    return it->second;
}

template <class F> FMOD_RESULT with_channel(FMOD_CHANNEL* channel, F f) {
    call_guard guard;
    soundsys::channel_id id;
    FMOD_SYSTEM* s = resolve(channel, &id);
    if (!s) return FMOD_ERR_INVALID_HANDLE;
    return f(*s->mixer, id);
}

void audio_callback(void* userdata, Uint8* stream, int len) {
    if (output_held) {
        std::fill(stream, stream + len, Uint8(0));
        return;
    }
    static_cast<soundsys::mixer*>(userdata)->mix(reinterpret_cast<float*>(stream),
                                                 uint32_t(len / int(2 * sizeof(float))));
}

bool open_device(FMOD_SYSTEM* s) {
    // SDL's audio brings up its event part, which would otherwise catch SIGINT and SIGTERM and
    // turn them into quit events nobody reads here: the program could no longer be stopped.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = output_rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = audio_callback;
    want.userdata = s->mixer.get();
    SDL_AudioSpec have{};
    s->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (s->device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(s->device, 0);
    return true;
}

// Without a sound card SDL's silent driver still calls back in real time, so channels advance
// and end as they would on speakers.
FMOD_RESULT open_output(FMOD_SYSTEM* s) {
    if (open_device(s)) return FMOD_OK;
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    bool opened = open_device(s);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    return opened ? FMOD_OK : FMOD_ERR_OUTPUT_INIT;
}

void close_output(FMOD_SYSTEM* s) {
    if (s->device) {
        SDL_CloseAudioDevice(s->device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s->device = 0;
    }
}

void close_system(FMOD_SYSTEM* s) {
    close_output(s); // the callback no longer runs after this
    s->feeder.reset();
    for (FMOD_SOUND* sound : s->sounds) {
        sounds.erase(sound);
        delete sound;
    }
    s->sounds.clear();
    if (s->mixer) initialised.erase(s->serial);
    s->mixer.reset();
}

// Decodes the file whole when it is short enough, else opens it as a stream.
FMOD_RESULT load(const char* name, FMOD_MODE mode, bool streaming, FMOD_SOUND* out) {
    wait_while_loads_held();
    auto reader = std::make_unique<soundsys::ogg_reader>();
    FMOD_RESULT r = reader->open(name);
    if (r != FMOD_OK) return r;
    const uint64_t limit = uint64_t(reader->rate()) * SOUNDSYS_MEMORY_SECONDS;
    if (!streaming && uint64_t(reader->stated_frames()) <= limit) {
        bool too_long = false;
        soundsys::sound_data& d = out->data;
        r = reader->read_all(limit, &d.samples, &too_long);
        if (r != FMOD_OK) return r;
        if (!too_long) {
            d.channels = reader->channels();
            d.rate = reader->rate();
            d.frames = uint32_t(d.samples.size() / size_t(d.channels));
            d.mode = mode;
            return d.frames == 0 ? FMOD_ERR_FORMAT : FMOD_OK;
        }
    }
    if (reader->stated_frames() <= 0) return FMOD_ERR_FORMAT;
    // Nothing is decoded yet: the feeder starts on the first play, which waits for it (in
    // silence, a few milliseconds) rather than cost every load a block.
    auto s = std::make_shared<soundsys::stream>(std::move(reader));
    s->mode = mode;
    out->streamed = std::move(s);
    return FMOD_OK;
}

FMOD_RESULT create_sound(FMOD_SYSTEM* system, const char* name, FMOD_MODE mode,
                         FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound, bool streaming) {
    uint32_t serial = 0;
    {
        call_guard guard;
        if (sound) *sound = nullptr;
        if (!live(system)) return FMOD_ERR_INVALID_HANDLE;
        if (!name || exinfo || !sound) return FMOD_ERR_INVALID_PARAM;
        if (!system->mixer) return FMOD_ERR_UNINITIALIZED;
        serial = system->serial;
    }
    // Reading the file takes as long as it takes; the other calls go on meanwhile.
    std::unique_ptr<FMOD_SOUND> s;
    try {
        s.reset(new FMOD_SOUND);
        FMOD_RESULT r = load(name, mode, streaming, s.get());
        if (r != FMOD_OK) return r;
    } catch (const std::bad_alloc&) {
        return FMOD_ERR_MEMORY;
    }
    std::lock_guard<std::mutex> lock(api_lock);
    // The system may have been closed, or released, while the file loaded.
    if (!live(system)) return FMOD_ERR_INVALID_HANDLE;
    if (!system->mixer || system->serial != serial) return FMOD_ERR_UNINITIALIZED;
    try {
        system->sounds.reserve(system->sounds.size() + 1);
        sounds.insert(s.get());
    } catch (const std::bad_alloc&) {
        return FMOD_ERR_MEMORY;
    }
    if (s->streamed && !system->feeder->add(s->streamed)) {
        sounds.erase(s.get());
        return FMOD_ERR_MEMORY;
    }
    s->system = system;
    system->sounds.push_back(s.get());
    *sound = s.release();
    return FMOD_OK;
}

} // namespace

extern "C" {

const char* FMOD_ErrorString(FMOD_RESULT result) {
    switch (result) {
    case FMOD_OK:
        return "No error.";
    case FMOD_ERR_INVALID_PARAM:
        return "An argument was out of range or missing.";
    case FMOD_ERR_INVALID_HANDLE:
        return "The handle is null or was never valid.";
    case FMOD_ERR_CHANNEL_STALE:
        return "The channel has ended or was taken over.";
    case FMOD_ERR_UNINITIALIZED:
        return "The sound system has not been initialised.";
    case FMOD_ERR_INITIALIZED:
        return "The sound system is already initialised.";
    case FMOD_ERR_FILE_NOTFOUND:
        return "The file could not be opened.";
    case FMOD_ERR_FORMAT:
        return "The file is not an Ogg Vorbis sound.";
    case FMOD_ERR_MEMORY:
        return "Out of memory.";
    case FMOD_ERR_OUTPUT_INIT:
        return "No audio output could be opened.";
    case FMOD_ERR_INVALID_POSITION:
        return "The position lies beyond the end of the sound.";
    case FMOD_ERR_UNSUPPORTED:
        return "The operation is not supported.";
    case FMOD_ERR_FILE_BAD:
        return "The file could not be read on while it played.";
    default:
        return "Unknown error.";
    }
}

FMOD_RESULT FMOD_System_Create(FMOD_SYSTEM** system) {
    call_guard guard;
    if (!system) return FMOD_ERR_INVALID_PARAM;
    *system = nullptr;
    if (int forced = create_failure.load()) return forced;
    try {
        std::unique_ptr<FMOD_SYSTEM> s(new FMOD_SYSTEM);
        systems.insert(s.get());
        *system = s.release();
    } catch (const std::bad_alloc&) {
        return FMOD_ERR_MEMORY;
    }
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_GetVersion(FMOD_SYSTEM* system, unsigned int* version) {
    call_guard guard;
    if (!live(system)) return FMOD_ERR_INVALID_HANDLE;
    if (!version) return FMOD_ERR_INVALID_PARAM;
    unsigned int forced = forced_version.load();
    *version = forced ? forced : SOUNDSYS_VERSION;
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_Init(FMOD_SYSTEM* system, int maxchannels, FMOD_INITFLAGS, void*) {
    call_guard guard;
    if (!live(system)) return FMOD_ERR_INVALID_HANDLE;
    if (maxchannels < 1 || maxchannels > max_channel_count) return FMOD_ERR_INVALID_PARAM;
    if (system->mixer) return FMOD_ERR_INITIALIZED;
    if (int forced = init_failure.load()) return forced;
    try {
        system->mixer.reset(new soundsys::mixer(maxchannels, output_rate));
        system->feeder.reset(new soundsys::feeder);
    } catch (const std::exception&) { // no memory, or no thread
        system->mixer.reset();
        system->feeder.reset();
        return FMOD_ERR_MEMORY;
    }
    FMOD_RESULT r = open_output(system);
    if (r != FMOD_OK) {
        system->feeder.reset();
        system->mixer.reset();
        return r;
    }
    // A fresh serial for every start, so handles from before a close stay stale.
    do {
        last_serial = (last_serial + 1) & serial_mask;
    } while (last_serial == 0 || initialised.count(last_serial));
    system->serial = last_serial;
    initialised[last_serial] = system;
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_Update(FMOD_SYSTEM* system) {
    call_guard guard;
    if (!live(system)) return FMOD_ERR_INVALID_HANDLE;
    // The mixer runs in the audio callback and the feeder on its own thread; what is left once
    // a frame is to tell of streams that failed, each once.
    FMOD_RESULT r = FMOD_OK;
    for (FMOD_SOUND* sound : system->sounds)
        if (sound->streamed) {
            FMOD_RESULT e = sound->streamed->take_error_report();
            if (r == FMOD_OK) r = e;
        }
    return r;
}

FMOD_RESULT FMOD_System_Close(FMOD_SYSTEM* system) {
    call_guard guard;
    if (!live(system)) return FMOD_ERR_INVALID_HANDLE;
    close_system(system);
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_Release(FMOD_SYSTEM* system) {
    call_guard guard;
    if (!live(system)) return FMOD_ERR_INVALID_HANDLE;
    close_system(system);
    systems.erase(system);
    delete system;
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_CreateSound(FMOD_SYSTEM* system, const char* name, FMOD_MODE mode,
                                    FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound) {
    return create_sound(system, name, mode, exinfo, sound, false);
}

FMOD_RESULT FMOD_System_CreateStream(FMOD_SYSTEM* system, const char* name, FMOD_MODE mode,
                                     FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound) {
    return create_sound(system, name, mode, exinfo, sound, true);
}

FMOD_RESULT FMOD_System_PlaySound(FMOD_SYSTEM* system, FMOD_CHANNELINDEX channelid,
                                  FMOD_SOUND* sound, FMOD_BOOL paused, FMOD_CHANNEL** channel) {
    call_guard guard;
    if (channel) *channel = nullptr;
    if (!live(system) || !live(sound)) return FMOD_ERR_INVALID_HANDLE;
    if (sound->system != system || channelid != FMOD_CHANNEL_FREE) return FMOD_ERR_INVALID_PARAM;
    if (!system->mixer) return FMOD_ERR_UNINITIALIZED;
    soundsys::channel_id id;
    FMOD_RESULT r = sound->streamed ? system->mixer->play(sound->streamed.get(), paused != 0, &id)
                                    : system->mixer->play(&sound->data, paused != 0, &id);
    if (sound->streamed) system->feeder->wake();
    if (r == FMOD_OK && channel) *channel = make_handle(system->serial, id);
    return r;
}

FMOD_RESULT FMOD_Sound_GetLength(FMOD_SOUND* sound, unsigned int* length,
                                 FMOD_TIMEUNIT lengthtype) {
    call_guard guard;
    if (!live(sound)) return FMOD_ERR_INVALID_HANDLE;
    if (!length) return FMOD_ERR_INVALID_PARAM;
    if (lengthtype != FMOD_TIMEUNIT_MS) return FMOD_ERR_UNSUPPORTED;
    *length = sound->length_ms();
    return FMOD_OK;
}

FMOD_RESULT FMOD_Sound_Release(FMOD_SOUND* sound) {
    call_guard guard;
    if (!live(sound)) return FMOD_ERR_INVALID_HANDLE;
    FMOD_SYSTEM* s = sound->system;
    if (s->mixer) {
        if (sound->streamed) {
            s->mixer->stop_sound(sound->streamed.get());
            s->feeder->remove(sound->streamed.get());
        } else {
            s->mixer->stop_sound(&sound->data);
        }
    }
    for (size_t i = 0; i < s->sounds.size(); ++i)
        if (s->sounds[i] == sound) {
            s->sounds.erase(s->sounds.begin() + long(i));
            break;
        }
    sounds.erase(sound);
    delete sound;
    return FMOD_OK;
}

FMOD_RESULT FMOD_Sound_SetMode(FMOD_SOUND* sound, FMOD_MODE mode) {
    call_guard guard;
    if (!live(sound)) return FMOD_ERR_INVALID_HANDLE;
    // The mixer reads the mode only when a play starts.
    const FMOD_MODE loop_bits = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL;
    if (!(mode & loop_bits)) mode |= sound->mode() & loop_bits;
    sound->set_mode(mode);
    return FMOD_OK;
}

FMOD_RESULT FMOD_Channel_GetFrequency(FMOD_CHANNEL* channel, float* frequency) {
    return with_channel(channel, [&](soundsys::mixer& m, soundsys::channel_id id) {
        return m.get_frequency(id, frequency);
    });
}

// A new direction or place may want other blocks of a stream: the feeder hears of it at once.
FMOD_RESULT FMOD_Channel_SetFrequency(FMOD_CHANNEL* channel, float frequency) {
    call_guard guard;
    soundsys::channel_id id;
    FMOD_SYSTEM* s = resolve(channel, &id);
    if (!s) return FMOD_ERR_INVALID_HANDLE;
    FMOD_RESULT r = s->mixer->set_frequency(id, frequency);
    s->feeder->wake();
    return r;
}

FMOD_RESULT FMOD_Channel_SetPosition(FMOD_CHANNEL* channel, unsigned int position,
                                     FMOD_TIMEUNIT postype) {
    call_guard guard;
    soundsys::channel_id id;
    FMOD_SYSTEM* s = resolve(channel, &id);
    if (!s) return FMOD_ERR_INVALID_HANDLE;
    if (postype != FMOD_TIMEUNIT_MS) return FMOD_ERR_UNSUPPORTED;
    FMOD_RESULT r = s->mixer->set_position(id, position);
    s->feeder->wake();
    return r;
}

FMOD_RESULT FMOD_Channel_SetVolume(FMOD_CHANNEL* channel, float volume) {
    return with_channel(channel, [&](soundsys::mixer& m, soundsys::channel_id id) {
        return m.set_volume(id, volume);
    });
}

FMOD_RESULT FMOD_Channel_SetPaused(FMOD_CHANNEL* channel, FMOD_BOOL paused) {
    return with_channel(channel, [&](soundsys::mixer& m, soundsys::channel_id id) {
        return m.set_paused(id, paused != 0);
    });
}

FMOD_RESULT FMOD_Channel_Stop(FMOD_CHANNEL* channel) {
    return with_channel(channel,
                        [&](soundsys::mixer& m, soundsys::channel_id id) { return m.stop(id); });
}

void soundsys_test_set_version(unsigned int version) {
    forced_version = version;
}
void soundsys_test_fail_create(FMOD_RESULT code) {
    create_failure = code;
}
void soundsys_test_fail_init(FMOD_RESULT code) {
    init_failure = code;
}
void soundsys_test_hold_output(FMOD_BOOL hold) {
    output_held = hold != 0;
}
void soundsys_test_hold_loads(FMOD_BOOL hold) {
    std::lock_guard<std::mutex> lock(load_hold_lock);
    loads_held = hold != 0;
    load_hold_changed.notify_all();
}
unsigned int soundsys_test_loads_waiting(void) {
    std::lock_guard<std::mutex> lock(load_hold_lock);
    return loads_waiting;
}
unsigned long soundsys_test_calls(void) {
    return calls.load();
}

FMOD_RESULT soundsys_test_channel_info(FMOD_CHANNEL* channel, soundsys_channel_info* info) {
    std::lock_guard<std::mutex> lock(api_lock);
    soundsys::channel_id id;
    FMOD_SYSTEM* s = resolve(channel, &id);
    return s ? s->mixer->info(id, info) : FMOD_ERR_INVALID_HANDLE;
}

FMOD_RESULT soundsys_test_sound_memory(FMOD_SOUND* sound, unsigned long* bytes,
                                       FMOD_BOOL* streamed) {
    std::lock_guard<std::mutex> lock(api_lock);
    if (!live(sound)) return FMOD_ERR_INVALID_HANDLE;
    if (!bytes || !streamed) return FMOD_ERR_INVALID_PARAM;
    *streamed = sound->streamed != nullptr;
    *bytes = sound->streamed ? sound->streamed->memory()
                             : sound->data.samples.capacity() * sizeof(float);
    return FMOD_OK;
}

} // extern "C"
