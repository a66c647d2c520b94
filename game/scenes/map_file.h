// Map files: their paths, title and music lines and the bounds on what a map may cost; the level
// loader, play_scene::load_map, is defined in map_file.cpp. Depends on: play scene, grid
// geometry, collision map, player, regular files, loggers.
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

// Bounds on what one map may cost, whoever made its file: together they keep the worst map the
// game takes to some 150 MiB and under a second from loading to its first frame. A file longer
// than platform::max_map_bytes (file_bounds.h, 16 MiB) counts as missing, with an error line;
// past any other bound the map is cut, with a warning. Nothing else a map holds grows with its
// file: lights and their paths have bounds of their own.
// As many cells as a full file draws as one block; a far larger grid comes from a few long lines
// among short ones and would only ask for memory no level needs.
constexpr long max_map_cells = 1L << 24;
// Levels are drawn by hand: the shipped ones have at most 43 wall edges, and a maze of one-cell
// walls and corridors reaches this many only at some 1740 x 1740 cells, 4,600 screens. An edge
// costs about 100 bytes with its share of the collision map's index and the drawing's edge
// grid; a checkerboard of single wall cells would have two a byte of its file.
constexpr std::size_t max_wall_edges = std::size_t(1) << 20;
// Hand-drawn levels have fewer wall rectangles than edges (that maze 40% as many).
constexpr std::size_t max_wall_rects = max_wall_edges;
// A level has a handful; the drawing still looks at every one in every frame.
constexpr std::size_t max_map_texts = 65535;
