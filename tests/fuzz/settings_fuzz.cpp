// Fuzzing the settings, switch and progress files: every getter over fuzzed files (or none),
// then the savers, then the getters again to see the saved values come back, or, when the saves
// are made to fail, the old ones stay.
// Depends on: the game's settings files, the scratch folder.
#include "fuzz_support.h"
#include "files/settings_files.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <csignal>
#include <sstream>
#include <string>

#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

void expect(bool ok) {
    if (!ok) std::abort();
}

// Byte `i` as the readers see it: a missing byte reads as 255.
std::uint8_t byte_at(const std::string& file, std::size_t i) {
    return i < file.size() ? std::uint8_t(file[i]) : 255;
}

// A volume as the getters give it: above 100 is damage and reads as 100.
std::uint8_t volume(std::uint8_t stored) {
    return stored <= 100 ? stored : 100;
}
// A stored volume; a missing one reads as its default.
std::uint8_t volume_at(const std::string& file, std::size_t i, std::uint8_t fallback) {
    return i < file.size() ? volume(std::uint8_t(file[i])) : fallback;
}

void reset_caches() {
    cached_music_volume = 255;
    cached_sound_volume = 255;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_log_echo();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enter_scratch_folder();
    FuzzedDataProvider in(data, size);
    std::uint8_t present = in.ConsumeIntegral<std::uint8_t>();
    std::string settings = in.ConsumeRandomLengthString(8);
    std::string log_switch = in.ConsumeRandomLengthString(48);
    std::string fps_switch = in.ConsumeRandomLengthString(48);
    std::string progress = in.ConsumeRandomLengthString(4);
    // Any file name the folder can hold: no slash (it could leave the scratch folder), no null.
    std::string episode = in.ConsumeRandomLengthString(80);
    episode.erase(std::remove_if(episode.begin(), episode.end(),
                                 [](char c) { return c == '/' || c == '\0'; }),
                  episode.end());
    std::uint8_t music = in.ConsumeIntegral<std::uint8_t>();
    std::uint8_t sound = in.ConsumeIntegral<std::uint8_t>();
    bool pink = in.ConsumeBool();
    bool unlock = in.ConsumeBool();
    std::uint8_t count = in.ConsumeIntegral<std::uint8_t>();

    std::error_code ignored;
    fs::remove_all("content", ignored);
    fs::create_directories("content/maps", ignored);
    bool long_name = episode.size() > 73;
    std::string folder = "content/maps/" + episode;
    if (!long_name) fs::create_directories(folder, ignored);
    if (present & 1) fuzz::write_file("content/settings.dat", settings.data(), settings.size());
    if (present & 2) fuzz::write_file("content/log.dat", log_switch.data(), log_switch.size());
    if (present & 4) fuzz::write_file("content/fps.dat", fps_switch.data(), fps_switch.size());
    if (present & 8 && !long_name)
        fuzz::write_file(folder + "/progress.dat", progress.data(), progress.size());
    if (!(present & 1)) settings = std::string("\x50\x64\0\0", 4); // the defaults it creates
    if (!(present & 2)) log_switch = "0";
    if (!(present & 4)) fps_switch = "0";
    if (!(present & 8)) progress = "\x01";
    // Saves that fail, as on a full disk: no file may grow. They must leave the stored values
    // as they were. (Only where the files are there: a file that cannot be made reads as the
    // defaults.)
    const bool saves_fail = present & 16 && present & 1 && (present & 8 || long_name);

    reset_caches();
    std::istringstream opened;
    expect(open_settings(opened));
    const std::uint8_t old_music = volume_at(settings, 0, 80);
    const std::uint8_t old_sound = volume_at(settings, 1, 100);
    expect(get_music_volume() == old_music);
    expect(get_sound_volume() == old_sound);
    bool was_unlocked = byte_at(settings, 2) != 0;
    expect(pink_theme_unlocked() == was_unlocked);
    expect(pink_theme_on() == (was_unlocked && byte_at(settings, 3) != 0));
    expect(open_log_setting(opened));
    expect(open_fps_setting(opened));
    expect(log_file_enabled() == (byte_at(log_switch, 0) != '0'));
    expect(fps_counter_enabled() == (byte_at(fps_switch, 0) != '0'));
    std::uint8_t old_progress = long_name ? 255 : byte_at(progress, 0);
    if (old_progress == 0) old_progress = 1; // level 1 is always open
    expect(read_progress(episode) == old_progress);

    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    // A write past the limit then fails instead of signalling (libFuzzer would take the signal
    // for a finding).
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    if (saves_fail) {
        const rlimit none{0, old_limit.rlim_max};
        expect(setrlimit(RLIMIT_FSIZE, &none) == 0);
    }
    set_music_volume(music);
    set_sound_volume(sound);
    set_pink_theme(pink);
    if (unlock) unlock_pink_theme();
    save_progress(episode, count);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    reset_caches();
    if (saves_fail) {
        expect(get_music_volume() == old_music);
        expect(get_sound_volume() == old_sound);
        expect(pink_theme_unlocked() == was_unlocked);
        expect(pink_theme_on() == (was_unlocked && byte_at(settings, 3) != 0));
        expect(read_progress(episode) == old_progress);
    } else {
        expect(get_music_volume() == volume(music));
        expect(get_sound_volume() == volume(sound));
        expect(pink_theme_unlocked() == (was_unlocked || pink || unlock));
        expect(pink_theme_on() == pink);
        expect(read_progress(episode) == (long_name ? 255 : std::max(old_progress, count)));
    }
    reset_caches();
    return 0;
}
