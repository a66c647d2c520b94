// Map files: their paths, title and music lines; the level loader, play_scene::load_map, is
// defined in map_file.cpp. Depends on: play scene, grid geometry, collision map, player, regular
// files, loggers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// "content/maps/<episode>/<level>.txt"
std::string map_path(const char* episode, std::uint8_t level);
std::string read_map_title(const char* episode, std::uint8_t level);
std::string read_map_music(const char* episode, std::uint8_t level);
// Whether the map file is there to be read. Only a regular file counts: anything else (a folder,
// FIFO, device or socket) counts as missing, with a warning line naming it.
bool map_file_present(const std::string& path);

// Map files are read whole up to this size; a longer one counts as missing, with an error line.
constexpr std::size_t max_map_bytes = std::size_t(64) << 20;
