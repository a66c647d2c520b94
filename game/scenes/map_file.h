// Map files: the level title and music lines, and the wall edges and wall rectangles made from a
// grid of cells (the level loader itself is play_scene::load_map). Depends on: level elements,
// collision map, player, regular files, loggers.
#pragma once
#include "world/level_elements.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// "content/maps/<episode>/<level>.txt"
std::string map_path(const char* episode, std::uint8_t level);
std::string read_map_title(const char* episode, std::uint8_t level);
std::string read_map_music(const char* episode, std::uint8_t level);
// Whether the map file is there to be read. Only a regular file counts: anything else (a folder,
// FIFO, device or socket) counts as missing, with a warning line naming it.
bool map_file_present(const std::string& path);

// Map files are read whole up to this size; a longer one counts as missing, with an error line.
constexpr std::size_t max_map_bytes = std::size_t(64) << 20;

// The faces of wall cells ('0') towards open cells, one segment per run, border runs lengthened
// by 24 cells, in visit order; at most `limit` of them. They replace what `storage` held, made
// in one allocation that never moves, and `out` gets a pointer to each. Gives how many faces the
// grid has in all.
std::size_t make_edge_segments(const char* grid, std::uint16_t width, std::uint16_t height,
                               std::size_t limit, std::vector<segment>& storage,
                               std::vector<segment*>& out);
// The wall cells cut into rectangles (a run, then as many full rows below it as fit), stored and
// listed the same way.
void make_wall_rects(const char* grid, std::uint16_t width, std::uint16_t height,
                     std::vector<rect>& storage, std::vector<rect*>& out);
