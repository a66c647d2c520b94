// Which wall edges have a box that meets a rectangle: a uniform grid of edge numbers, so that a
// frame draws only the shadows that can land in view. Depends on: level elements.
#pragma once
#include "world/level_elements.h"

#include <cstdint>
#include <vector>

class edge_grid {
  public:
    // The numbers (positions in `edges`, rising) of every edge whose bounding box meets the
    // rectangle, edges on its border included, and of every edge too odd to place (coordinates
    // not finite or beyond reach of the grid). Edges do not move; the grid is rebuilt first when
    // the list was swapped or resized.
    const std::vector<std::uint32_t>& meeting(const std::vector<segment*>& edges, float left,
                                              float top, float right, float bottom);

  private:
    void build(const std::vector<segment*>& edges);

    const segment* const* built_from = nullptr;
    std::size_t built_size = 0;
    double left_ = 0, top_ = 0, cell_ = 1;
    int columns_ = 0, rows_ = 0;
    std::vector<std::uint32_t> cell_start_; // columns * rows + 1 offsets into cell_edges_
    std::vector<std::uint32_t> cell_edges_;
    std::vector<std::uint32_t> odd_edges_;
    // Per edge, the query that last took it, so that an edge over several cells comes once.
    std::vector<std::uint32_t> seen_;
    std::uint32_t query_ = 0;
    std::vector<std::uint32_t> found_;
};
