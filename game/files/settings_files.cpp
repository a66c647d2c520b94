// The game's small persistent files under content/: settings, the two switches, and one progress
// file per episode. Depends on: the framework's loggers, the platform's safe file reading, bounds
// and replacement.
#include "files/settings_files.h"

#include "file_bounds.h"
#include "log.h"
#include "regular_file.h"

#include <cstdio>

uint8_t cached_music_volume = 255;
uint8_t cached_sound_volume = 255;

namespace {

const char* const settings_path = "content/settings.dat";
// The longest episode folder name whose progress path still fits 99 characters.
const size_t max_episode_length = 73;

// Saves through a new file put in place by a rename (see replace_file). A link is replaced, not
// written through: its target may be anything anywhere, a downloaded episode's for one.
bool save_file(const std::string& path, const std::string& bytes) {
    const platform::file_write result = platform::replace_file(path, bytes);
    if (result == platform::file_write::replaced_link)
        lumo::log_error << "Replaced the symbolic link " << path << " with a plain file"
                        << lumo::endl;
    return result != platform::file_write::failed;
}

enum class opened { yes, missing, refused };

// Only a regular file is read, and never in a way that can wait: a folder would read as a stream
// of end-of-file values and a FIFO would wait for a writer forever. The stream holds the file's
// first `count` bytes, all that the file is read for.
opened open_regular(const std::string& path, std::size_t count, std::istringstream& in) {
    std::string bytes;
    const platform::file_read status = platform::read_regular_prefix(path, count, bytes);
    if (status == platform::file_read::not_a_file)
        lumo::log_error << "Not a regular file: " << path << lumo::endl;
    in.str(bytes);
    in.clear();
    if (status == platform::file_read::ok) return opened::yes;
    return status == platform::file_read::missing ? opened::missing : opened::refused;
}

// Opens the file, making it with `text` first when nothing has its name; each failure is logged
// with the caller's own message. A file that is there but cannot be read (no permission, an I/O
// error) is left as it is: made anew, it would lose the player's values to a passing fault.
bool open_or_make(const std::string& path, std::size_t count, const std::string& text,
                  const std::string& created, const std::string& cannot_create,
                  const std::string& cannot_open, std::istringstream& in,
                  opened* outcome = nullptr) {
    const opened first = open_regular(path, count, in);
    if (outcome) *outcome = first;
    if (first == opened::yes) return true;
    if (first == opened::missing) {
        if (save_file(path, text))
            lumo::log << created << lumo::endl;
        else
            lumo::log_error << cannot_create << lumo::endl;
        if (open_regular(path, count, in) == opened::yes) return true;
    }
    lumo::log_error << cannot_open << lumo::endl;
    return false;
}

// A missing byte reads as the end-of-file value, which becomes 255.
uint8_t read_byte(std::istringstream& in) {
    return uint8_t(in.get());
}

// Zero levels unlocked would lock the episode for good: level 1 is always open.
uint8_t progress_at_least_one(uint8_t count, const std::string& episode) {
    if (count != 0) return count;
    lumo::log_error << "Progress file for episode: " << episode << " holds 0, using 1"
                    << lumo::endl;
    return 1;
}

struct switch_file {
    const char* path;
    const char* text;
    const char* created;
    const char* cannot_create;
    const char* cannot_open;
};

const switch_file log_switch{
    "content/log.dat", "0\nChange the 0 to 1 to enable log file", "Created new log setting file",
    "Couldn't create new log setting file!", "Couldn't open log setting file!"};
const switch_file fps_switch{
    "content/fps.dat", "0\nChange the 0 to 1 to enable fps counter", "Created new fps setting file",
    "Couldn't create new fps setting file!", "Couldn't open fps setting file!"};

bool open_switch(const switch_file& f, std::istringstream& in) {
    // Written as text: the line feed is this platform's line end.
    return open_or_make(f.path, platform::switch_file_bytes, f.text, f.created, f.cannot_create,
                        f.cannot_open, in);
}

bool switch_enabled(const switch_file& f) {
    std::istringstream in;
    if (!open_switch(f, in)) return false;
    return in.get() != '0';
}

// Refuses names whose path would not fit, rather than cutting them into another episode's path.
bool progress_path(const std::string& episode, std::string* path) {
    if (episode.size() > max_episode_length) {
        lumo::log_error << "Episode folder name too long for a progress file: " << episode
                        << lumo::endl;
        return false;
    }
    *path = "content/maps/" + episode + "/progress.dat";
    return true;
}

} // namespace

namespace {
// Whether the last look at the settings file found it there but unreadable. Every saver reads the
// file while it gathers the values it keeps, so this tells whether those values are the player's.
bool settings_unreadable = false;
} // namespace

bool open_settings(std::istringstream& in) {
    const char defaults[4] = {80, 100, 0, 0};
    opened first = opened::yes;
    const bool ok =
        open_or_make(settings_path, platform::settings_file_bytes, std::string(defaults, 4),
                     "Created new settings file", "Couldn't create new settings file!",
                     "Couldn't open settings file!", in, &first);
    settings_unreadable = first == opened::refused;
    return ok;
}

namespace {
// A volume is 0 to 100. A stored one above that is damage: it would show as such in the menu,
// play louder than full and never be reachable again with the arrow keys. A missing one (a short
// or empty file) takes its default.
uint8_t stored_volume(int byte, const char* which, uint8_t fallback) {
    if (byte == EOF) {
        lumo::log_error << "Settings file has no " << which << " volume, using " << int(fallback)
                        << lumo::endl;
        return fallback;
    }
    if (byte <= 100) return uint8_t(byte);
    lumo::log_error << "Settings file holds " << which << " volume " << byte << ", using 100"
                    << lumo::endl;
    return 100;
}
} // namespace

uint8_t get_music_volume() {
    if (cached_music_volume != 255) return cached_music_volume;
    cached_music_volume = 100;
    std::istringstream in;
    if (open_settings(in)) cached_music_volume = stored_volume(in.get(), "music", 80);
    return cached_music_volume;
}

uint8_t get_sound_volume() {
    if (cached_sound_volume != 255) return cached_sound_volume;
    cached_sound_volume = 100;
    std::istringstream in;
    if (open_settings(in)) {
        in.ignore(1);
        cached_sound_volume = stored_volume(in.get(), "sound", 100);
    }
    return cached_sound_volume;
}

bool pink_theme_unlocked() {
    std::istringstream in;
    if (!open_settings(in)) return false;
    in.ignore(2);
    return read_byte(in) != 0;
}

bool pink_theme_on() {
    std::istringstream in;
    if (!open_settings(in)) return false;
    in.ignore(2);
    if (read_byte(in) == 0) return false;
    return read_byte(in) != 0;
}

void save_settings(uint8_t music, uint8_t sound, uint8_t unlocked, uint8_t selected) {
    const char bytes[4] = {char(music), char(sound), char(unlocked), char(selected)};
    if (!save_file(settings_path, std::string(bytes, 4)))
        lumo::log_error << "Cannot save settings!" << lumo::endl;
}

namespace {
// A saver's values stand in for bytes it could not read; written, they would wipe the theme the
// player unlocked over a passing fault. The file stays as it is.
void save_gathered(uint8_t music, uint8_t sound, uint8_t unlocked, uint8_t selected) {
    if (settings_unreadable)
        lumo::log_error << "Cannot save settings!" << lumo::endl;
    else
        save_settings(music, sound, unlocked, selected);
}
} // namespace

void set_music_volume(uint8_t value) {
    uint8_t sound = get_sound_volume();
    uint8_t unlocked = pink_theme_unlocked();
    uint8_t selected = pink_theme_on();
    save_gathered(value, sound, unlocked, selected);
    cached_music_volume = value;
}

void set_sound_volume(uint8_t value) {
    uint8_t music = get_music_volume();
    uint8_t unlocked = pink_theme_unlocked();
    uint8_t selected = pink_theme_on();
    save_gathered(music, value, unlocked, selected);
    cached_sound_volume = value;
}

void set_cached_music_volume(uint8_t value) {
    cached_music_volume = value;
}
void set_cached_sound_volume(uint8_t value) {
    cached_sound_volume = value;
}

void set_pink_theme(bool on) {
    uint8_t music = get_music_volume();
    uint8_t sound = get_sound_volume();
    uint8_t unlocked = pink_theme_unlocked() ? 1 : on;
    save_gathered(music, sound, unlocked, on);
}

void unlock_pink_theme() {
    uint8_t music = get_music_volume();
    uint8_t sound = get_sound_volume();
    uint8_t selected = pink_theme_on();
    save_gathered(music, sound, 1, selected);
    lumo::log << "Pink theme unlocked!" << lumo::endl;
}

bool open_log_setting(std::istringstream& in) {
    return open_switch(log_switch, in);
}
bool log_file_enabled() {
    return switch_enabled(log_switch);
}
bool open_fps_setting(std::istringstream& in) {
    return open_switch(fps_switch, in);
}
bool fps_counter_enabled() {
    return switch_enabled(fps_switch);
}

uint8_t read_progress(const std::string& episode) {
    std::string path;
    if (!progress_path(episode, &path)) return 255;
    std::istringstream in;
    if (!open_or_make(path, platform::progress_file_bytes, std::string(1, '\x01'),
                      "Created new progress file for episode: " + episode,
                      "Couldn't create progress file for episode: " + episode + "!",
                      "Couldn't open progress file for episode: " + episode + "!", in))
        return 255;
    return progress_at_least_one(read_byte(in), episode);
}

void save_progress(const std::string& episode, uint8_t count) {
    std::string path;
    if (!progress_path(episode, &path)) return;
    if (count < read_progress(episode)) return; // progress never goes down
    if (save_file(path, std::string(1, char(count))))
        lumo::log << "Saved progress: " << episode << ": " << int(count) << " maps unlocked"
                  << lumo::endl;
    else
        lumo::log_error << "Couldn't create progress file for episode: " << episode << "!"
                        << lumo::endl;
}
