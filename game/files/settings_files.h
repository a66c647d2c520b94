// The game's small persistent files under content/: settings, the two switches, and one progress
// file per episode. Depends on: the framework's loggers, the platform's safe file reading and
// replacement.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>

// 255 while not loaded yet.
extern uint8_t cached_music_volume;
extern uint8_t cached_sound_volume;

// The open* functions fill the caller's stream with the file's first bytes.
bool open_settings(std::istringstream& in);
uint8_t get_music_volume();
uint8_t get_sound_volume();
bool pink_theme_unlocked();
bool pink_theme_on();
void save_settings(uint8_t music, uint8_t sound, uint8_t unlocked, uint8_t selected);
void set_music_volume(uint8_t value);
void set_sound_volume(uint8_t value);
void set_cached_music_volume(uint8_t value);
void set_cached_sound_volume(uint8_t value);
void set_pink_theme(bool on);
void unlock_pink_theme();

bool open_log_setting(std::istringstream& in);
bool log_file_enabled();
bool open_fps_setting(std::istringstream& in);
bool fps_counter_enabled();

// `episode` is the episode's folder name under content/maps.
uint8_t read_progress(const std::string& episode);
void save_progress(const std::string& episode, uint8_t count);
