// Our sound system against SDL_mixer on the same work: loading every sound and music file of the
// game's content, then 60 s of 44.1 kHz stereo output of one music track and 31 looping sounds
// at mixed volumes, ten of them backwards. Each side runs in a child process of its own (so that
// neither inherits the other's memory) and plays into SDL's file driver at about ten times real
// speed, which keeps every stream fed. Prints CPU, load time and resident memory, and the ratios.
// Depends on: soundsys, SDL2, SDL2_mixer (this benchmark only), POSIX.
#include "soundsys.h"
#include "soundsys_testing.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int rate = 44100;
// Enough for the 31 looping sounds plus the music, which run_ours plays from the same channel
// pool.
constexpr int channels = 32;
constexpr int looping_sounds = 31;
constexpr int load_rounds = 5; // load times are the median; memory is the first round's

// Sorted paths from content_files, so index i names the same file on both sides.
struct files {
    std::vector<std::string> sounds, music;
};

// What one side reports to the parent through a pipe.
struct result {
    // Stays false unless a side runs to its end; every early return goes through fail and leaves
    // it false.
    bool ok = false;
    // A fixed array rather than a std::string, because the whole struct crosses the pipe as raw
    // bytes and a pointer would mean nothing in the parent.
    char error[160] = {};
    int sounds = 0, music = 0;
    double load_wall_ms = 0, load_cpu_ms = 0;
    double sounds_kib = 0, music_kib = 0; // resident growth
    double mix_cpu_ms = 0, mix_wall_ms = 0, mix_kib = 0;
    // The -1 survives when the in-house side cannot read the channel's position.
    double music_position_s = -1, music_length_s = 0;
};

// Loading runs on the calling thread alone; the device's own thread is left out of it.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Takes a copy and sorts it; with five rounds it returns v[2], the third smallest, and with an
// even count the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// User plus system time of the whole process, so unlike thread_cpu_ms it includes the device's
// mixing thread; used for the mix phase.
double cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) * 1e-3;
}

// The second field of statm is resident pages; 2500 pages of 4096 bytes give 10000 KiB. A missing
// or unreadable file gives 0.
double resident_kib() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1024.0;
}

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Returns 0 while the file does not exist yet, so wait_for_output simply keeps polling.
long long file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : 0;
}

// The output file grows by 8 bytes a frame (32-bit float stereo) as the device plays.
void wait_for_output(const std::string& raw, long long from, double seconds) {
    // For 60 s: 60 × 44100 = 2,646,000 frames × 8 = 21,168,000 bytes past the size recorded before
    // playback began.
    const long long goal = from + (long long)(seconds * rate) * 8;
    while (file_size(raw) < goal) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Settles the feeder and the allocator before memory is read.
void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

float volume_of(int i) {
    // Because 7 and 31 share no factor, (i * 7) % 31 gives every step 0..30 once, spreading
    // volumes from 0.05 to 0.95; i = 5 gives 35 % 31 = 4, so 0.05 + 0.9 × 4 / 30 = 0.17.
    return 0.05f + 0.9f * float((i * 7) % looping_sounds) / float(looping_sounds - 1);
}
bool backwards(int i) {
    // The multiples of 3 below 30: 0, 3, …, 27.
    return i % 3 == 0 && i < 30; // ten of the 31
}

void fail(result& r, const std::string& what) {
    // Longer messages are cut to 159 characters plus the terminator.
    std::snprintf(r.error, sizeof r.error, "%s", what.c_str());
}

void run_ours(const files& f, double seconds, const std::string& raw, result& r) {
    FMOD_SYSTEM* system = nullptr;
    if (FMOD_System_Create(&system) != FMOD_OK ||
        FMOD_System_Init(system, channels, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
        return fail(r, "the sound system did not start");
    // Lets the device's start-up allocations finish before the first memory baseline.
    settle();
    // As the game makes them: effects once, music looping and unique, all with CreateSound.
    const FMOD_MODE effect = FMOD_LOOP_OFF | FMOD_2D | FMOD_HARDWARE;
    const FMOD_MODE music = FMOD_LOOP_NORMAL | FMOD_2D | FMOD_HARDWARE | FMOD_UNIQUE;
    std::vector<FMOD_SOUND*> sounds, tracks;
    std::vector<double> walls, cpus;
    // Every round first releases the previous round's sounds, so later rounds time a reload into
    // an already warmed process.
    for (int round = 0; round < load_rounds; ++round) {
        for (FMOD_SOUND* s : sounds) FMOD_Sound_Release(s);
        for (FMOD_SOUND* s : tracks) FMOD_Sound_Release(s);
        sounds.clear();
        tracks.clear();
        const double kib = resident_kib(), cpu = thread_cpu_ms(), wall = now_ms();
        for (const std::string& p : f.sounds) {
            FMOD_SOUND* s = nullptr;
            if (FMOD_System_CreateSound(system, p.c_str(), effect, nullptr, &s) != FMOD_OK)
                return fail(r, "could not load " + p);
            sounds.push_back(s);
        }
        const double after_sounds = resident_kib();
        for (const std::string& p : f.music) {
            FMOD_SOUND* s = nullptr;
            if (FMOD_System_CreateSound(system, p.c_str(), music, nullptr, &s) != FMOD_OK)
                return fail(r, "could not load " + p);
            tracks.push_back(s);
        }
        walls.push_back(now_ms() - wall);
        cpus.push_back(thread_cpu_ms() - cpu);
        // Memory is taken from the first round only, after settling, so that allocator reuse in
        // later rounds does not hide growth.
        if (round == 0) {
            settle();
            r.sounds_kib = after_sounds - kib;
            r.music_kib = resident_kib() - after_sounds;
        }
    }
    r.load_wall_ms = median(walls);
    r.load_cpu_ms = median(cpus);

    // Effects load once-off, as the game loads them, and only switch to looping here for the mix.
    for (FMOD_SOUND* s : sounds) FMOD_Sound_SetMode(s, FMOD_LOOP_NORMAL);
    const double kib = resident_kib();
    const long long start = file_size(raw);
    const double cpu = cpu_ms(), wall = now_ms();
    for (int i = 0; i < looping_sounds; ++i) {
        // When there are fewer than 31 effects the index wraps and the same sound plays on several
        // channels.
        FMOD_SOUND* s = sounds[size_t(i) % sounds.size()];
        FMOD_CHANNEL* c = nullptr;
        // Started paused so that volume, position and direction are set before any sample is
        // mixed; unpaused below.
        FMOD_System_PlaySound(system, FMOD_CHANNEL_FREE, s, 1, &c);
        FMOD_Channel_SetVolume(c, volume_of(i));
        if (backwards(i)) {
            unsigned int ms = 0;
            float frequency = 0;
            FMOD_Sound_GetLength(s, &ms, FMOD_TIMEUNIT_MS);
            FMOD_Channel_GetFrequency(c, &frequency);
            FMOD_Channel_SetFrequency(c, 0);
            // Seeks to the last millisecond and then sets the negated original frequency, so the
            // channel runs from the end towards the start.
            FMOD_Channel_SetPosition(c, ms - 1, FMOD_TIMEUNIT_MS);
            FMOD_Channel_SetFrequency(c, -frequency);
        }
        FMOD_Channel_SetPaused(c, 0);
    }
    FMOD_CHANNEL* m = nullptr;
    FMOD_System_PlaySound(system, FMOD_CHANNEL_FREE, tracks[0], 0, &m);
    FMOD_Channel_SetVolume(m, 0.8f);
    // start was read before any channel began, so the wait covers all the output of this phase.
    wait_for_output(raw, start, seconds);
    r.mix_cpu_ms = cpu_ms() - cpu;
    r.mix_wall_ms = now_ms() - wall;
    r.mix_kib = resident_kib() - kib;
    soundsys_channel_info info{};
    if (soundsys_test_channel_info(m, &info) == FMOD_OK)
        r.music_position_s = info.position_ms / 1e3;
    unsigned int length = 0;
    FMOD_Sound_GetLength(tracks[0], &length, FMOD_TIMEUNIT_MS);
    r.music_length_s = length / 1e3;
    // Reports a stream error that came up during the mix as the side's failure.
    if (FMOD_System_Update(system) != FMOD_OK) return fail(r, "a stream failed");
    FMOD_System_Release(system);
    r.sounds = int(sounds.size());
    r.music = int(tracks.size());
    r.ok = true;
}

void run_sdl_mixer(const files& f, double seconds, const std::string& raw, result& r) {
    if (SDL_Init(SDL_INIT_AUDIO) != 0) return fail(r, std::string("SDL: ") + SDL_GetError());
    Mix_Init(MIX_INIT_OGG);
    // 32-bit float stereo, matching the 8 bytes a frame that wait_for_output counts; SDL_mixer
    // converts loaded chunks to this format, which is why abuf is read as interleaved floats
    // below.
    if (Mix_OpenAudio(rate, AUDIO_F32SYS, 2, 512) != 0)
        return fail(r, std::string("SDL_mixer: ") + Mix_GetError());
    Mix_AllocateChannels(channels);
    settle();
    std::vector<Mix_Chunk*> chunks;
    std::vector<Mix_Music*> tracks;
    std::vector<double> walls, cpus;
    // Same round structure and measuring points as run_ours, so the two sets of figures compare
    // directly.
    for (int round = 0; round < load_rounds; ++round) {
        for (Mix_Chunk* c : chunks) Mix_FreeChunk(c);
        for (Mix_Music* m : tracks) Mix_FreeMusic(m);
        chunks.clear();
        tracks.clear();
        const double kib = resident_kib(), cpu = thread_cpu_ms(), wall = now_ms();
        for (const std::string& p : f.sounds) {
            Mix_Chunk* c = Mix_LoadWAV(p.c_str());
            if (!c) return fail(r, "could not load " + p + ": " + Mix_GetError());
            chunks.push_back(c);
        }
        const double after_sounds = resident_kib();
        for (const std::string& p : f.music) {
            Mix_Music* m = Mix_LoadMUS(p.c_str());
            if (!m) return fail(r, "could not load " + p + ": " + Mix_GetError());
            tracks.push_back(m);
        }
        walls.push_back(now_ms() - wall);
        cpus.push_back(thread_cpu_ms() - cpu);
        if (round == 0) {
            settle();
            r.sounds_kib = after_sounds - kib;
            r.music_kib = resident_kib() - after_sounds;
        }
    }
    r.load_wall_ms = median(walls);
    r.load_cpu_ms = median(cpus);

    // SDL_mixer cannot play backwards: those ten get reversed copies, the same mixing work.
    std::vector<std::vector<float>> reversed_samples(chunks.size());
    std::vector<Mix_Chunk*> reversed(chunks.size(), nullptr);
    for (size_t i = 0; i < chunks.size(); ++i) {
        const float* s = reinterpret_cast<const float*>(chunks[i]->abuf);
        // Four bytes a float times two channels; an alen of 88200 bytes is 11025 frames.
        const size_t frames = chunks[i]->alen / 8;
        std::vector<float>& v = reversed_samples[i];
        // Walks frames from the last to the first (k runs from frames - 1 down to 0) and keeps
        // left before right inside each frame.
        for (size_t k = frames; k-- > 0;) v.insert(v.end(), {s[2 * k], s[2 * k + 1]});
        reversed[i] = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(v.data()), Uint32(v.size() * 4));
    }
    const double kib = resident_kib();
    const long long start = file_size(raw);
    const double cpu = cpu_ms(), wall = now_ms();
    for (int i = 0; i < looping_sounds; ++i) {
        // Same modulo mapping and volumes as run_ours, so both sides mix the same files.
        const size_t k = size_t(i) % chunks.size();
        // Scales to 0..MIX_MAX_VOLUME; with 128, 0.17 becomes 21.76 and rounds to 22.
        Mix_Volume(i, int(std::lround(volume_of(i) * MIX_MAX_VOLUME)));
        // A loop count of -1 repeats without end; channel i is chosen explicitly so each sound
        // gets its own volume.
        Mix_PlayChannel(i, backwards(i) ? reversed[k] : chunks[k], -1);
    }
    Mix_VolumeMusic(int(std::lround(0.8 * MIX_MAX_VOLUME)));
    Mix_PlayMusic(tracks[0], -1);
    wait_for_output(raw, start, seconds);
    r.mix_cpu_ms = cpu_ms() - cpu;
    r.mix_wall_ms = now_ms() - wall;
    r.mix_kib = resident_kib() - kib;
    r.music_position_s = Mix_GetMusicPosition(tracks[0]);
    r.music_length_s = Mix_MusicDuration(tracks[0]);
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
    r.sounds = int(chunks.size());
    r.music = int(tracks.size());
    r.ok = true;
}

// Runs one side in a child process with its own output file.
result in_child(void (*side)(const files&, double, const std::string&, result&), const files& f,
                double seconds, const std::string& raw) {
    result r;
    int fds[2];
    if (pipe(fds) != 0) {
        fail(r, "no pipe");
        return r;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1); // about ten times real speed
        result mine;
        side(f, seconds, raw, mine);
        ssize_t written = write(fds[1], &mine, sizeof mine);
        _exit(written == ssize_t(sizeof mine) ? 0 : 1);
    }
    close(fds[1]);
    if (pid < 0 || read(fds[0], &r, sizeof r) != ssize_t(sizeof r)) fail(r, "the side crashed");
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    std::remove(raw.c_str());
    return r;
}

files content_files(const std::string& content) {
    files f;
    for (const char* dir : {"sound", "music"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(content + "/" + dir, ec))
            if (e.path().extension() == ".ogg")
                (std::strcmp(dir, "sound") == 0 ? f.sounds : f.music).push_back(e.path());
    }
    // Sorting fixes the order across both children and across runs.
    std::sort(f.sounds.begin(), f.sounds.end());
    std::sort(f.music.begin(), f.music.end());
    return f;
}

// The ratio is ours / theirs, printed as 0 when theirs is 0; KiB rows pass precision 0.
void row(const char* what, double ours, double theirs, int precision = 1) {
    std::printf("%-34s %12.*f %12.*f %8.2f\n", what, precision, ours, precision, theirs,
                theirs != 0 ? ours / theirs : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    // CINDERVAST_GAME_DIR is a build-time string literal joined to "/content".
    std::string content = CINDERVAST_GAME_DIR "/content";
    double seconds = 60;
    for (int i = 1; i < argc; ++i) { // other arguments belong to other benchmarks
        // atof returns 0 for text it cannot parse.
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atof(argv[i] + 10);
        if (std::strncmp(argv[i], "--content=", 10) == 0) content = argv[i] + 10;
    }
    const files f = content_files(content);
    // Both sides index sounds modulo their count and play tracks[0], so each list needs at least
    // one file.
    if (f.sounds.empty() || f.music.empty()) {
        std::fprintf(stderr, "sound_bench: no sounds or music under %s\n", content.c_str());
        return 1;
    }
    // A shared prefix; each side appends its own suffix so the two output files never mix.
    const std::string raw = (fs::temp_directory_path() / "sound_bench_").string();
    const result ours = in_child(run_ours, f, seconds, raw + "ours.raw");
    const result theirs = in_child(run_sdl_mixer, f, seconds, raw + "sdl_mixer.raw");
    // Either side's failure ends the run with its message, ours checked first.
    for (const result* r : {&ours, &theirs})
        if (!r->ok) {
            std::fprintf(stderr, "sound_bench: %s\n", r->error);
            return 1;
        }
    std::printf("Sound: %d sounds and %d music files loaded; %.0f s of %d Hz stereo mixed from "
                "one music track and %d looping sounds (10 backwards)\n",
                ours.sounds, ours.music, seconds, rate, looping_sounds);
    std::printf("%-34s %12s %12s %8s\n", "", "ours", "SDL_mixer", "ratio");
    row("load, wall time (ms, median)", ours.load_wall_ms, theirs.load_wall_ms);
    row("load, CPU (ms, median)", ours.load_cpu_ms, theirs.load_cpu_ms);
    row("resident, all sounds (KiB)", ours.sounds_kib, theirs.sounds_kib, 0);
    // Divides round-one music growth by the track count to give a per-track figure.
    row("resident, music per track (KiB)", ours.music_kib / ours.music,
        theirs.music_kib / theirs.music, 0);
    row("mix, CPU (ms)", ours.mix_cpu_ms, theirs.mix_cpu_ms);
    row("mix, resident growth (KiB)", ours.mix_kib, theirs.mix_kib, 0);
    std::printf("%-34s %12.1f %12.1f\n", "mix, wall time (ms, paced)", ours.mix_wall_ms,
                theirs.mix_wall_ms);
    // Where the music stands shows that it played the whole time, never starved.
    const double expect = std::fmod(seconds, ours.music_length_s);
    std::printf("%-34s %12.2f %12.2f   (%.2f expected)\n", "music position at the end (s)",
                ours.music_position_s, theirs.music_position_s, expect);
    return 0;
}
