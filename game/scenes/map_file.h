// Map files: the level title and music lines, and the wall edges and wall rectangles made from a
// grid of cells (the level loader itself is play_scene::load_map). Depends on: level elements,
// collision map, player, loggers.
#pragma once
#include "world/level_elements.h"

#include <cstdint>
#include <string>
#include <vector>

// "content/maps/<episode>/<level>.txt"
std::string map_path(const char* episode, std::uint8_t level);
std::string read_map_title(const char* episode, std::uint8_t level);
std::string read_map_music(const char* episode, std::uint8_t level);

// The faces of wall cells ('0') towards open cells, one segment per run, border runs lengthened
// by 24 cells; appended in visit order.
void append_edge_segments(const char* grid, std::uint16_t width, std::uint16_t height,
                          std::vector<segment*>& out);
// The wall cells cut into rectangles (a run, then as many full rows below it as fit).
void append_wall_rects(const char* grid, std::uint16_t width, std::uint16_t height,
                       std::vector<rect*>& out);
