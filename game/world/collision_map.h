// The solidity rule: a wall cell is solid only where some light reaches the point with neither
// the shadow disc nor a wall edge in the way. Depends on: level elements, maths.
#pragma once
#include "world/level_elements.h"

#include <cstdint>
#include <vector>

class collision_map {
  public:
    const std::vector<segment*>& segments;
    const std::vector<light>& lights;
    light* const& shadow_caster;
    const char* grid;
    std::uint16_t width;
    std::uint16_t height;

    collision_map(const std::vector<segment*>& segments, const std::vector<light>& lights,
                  light* const& shadow_caster, const char* grid, std::uint16_t width,
                  std::uint16_t height);

    bool is_solid(float x, float y) const;

    // Whether any edge blocks the path from (px, py) to the light (lx, ly): through the cell
    // index, and by trying every edge in list order (the plain form, kept for comparison).
    bool edges_block(float px, float py, float lx, float ly) const;
    bool edges_block_listed(float px, float py, float lx, float ly) const;

  private:
    // A uniform grid over the edges: each cell lists the axis-aligned edges whose box meets it;
    // any other edge is tried for every path. Built on the first query, and again when the
    // edge list changes size.
    struct edge_index {
        const segment* const* built_from = nullptr;
        std::size_t built_size = 0;
        double left = 0, top = 0, cell = 0;
        int columns = 0, rows = 0;
        std::vector<std::uint32_t> cell_start; // columns * rows + 1 offsets into cell_edges
        // The edges, cell after cell. An edge that spans several cells may be tried more than
        // once on one path, which is harmless. (Pointers, not copies: a huge map's edges would
        // otherwise be held twice over.)
        std::vector<const segment*> cell_edges;
        std::vector<std::uint32_t> other_edges;
        float longest = 0; // longest axis-aligned edge
        float extent = 0;  // largest coordinate magnitude of any indexed edge
    };
    mutable edge_index index_;

    void build_index() const;
};
