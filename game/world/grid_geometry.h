// The geometry of a level's grid of cells: the wall faces that block light and the rectangles the
// walls are drawn in. Depends on: level elements.
#pragma once
#include "world/level_elements.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The faces of wall cells ('0') towards open cells, one segment per run, border runs lengthened
// by 24 cells, in visit order; at most `limit` of them. They replace what `storage` held, made
// in one allocation that never moves, and `out` gets a pointer to each. Gives how many faces the
// grid has, counted no further than limit + 1: more than `limit` means some were left out.
std::size_t make_edge_segments(const char* grid, std::uint16_t width, std::uint16_t height,
                               std::size_t limit, std::vector<segment>& storage,
                               std::vector<segment*>& out);
// The wall cells cut into rectangles (a run, then as many full rows below it as fit), stored,
// listed and counted the same way.
std::size_t make_wall_rects(const char* grid, std::uint16_t width, std::uint16_t height,
                            std::size_t limit, std::vector<rect>& storage, std::vector<rect*>& out);
