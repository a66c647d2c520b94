// A small level for tests: a grid given as rows, its wall edges, lights, the shadow-disc slot
// and the collision map over them. Depends on: game collision map, level elements, grid geometry.
#pragma once
#include "world/collision_map.h"
#include "world/level_elements.h"
#include "world/grid_geometry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct world_fixture {
    std::string grid;
    std::uint16_t width, height;
    // The edges made from the grid live in edge_storage; a segment that a test adds to the list
    // afterwards is its own, made with new.
    std::vector<segment> edge_storage;
    std::vector<segment*> segments;
    std::vector<light> lights;
    light* disc = nullptr;
    collision_map map;

    world_fixture(const std::vector<std::string>& rows, bool edges)
        : grid(join(rows)), width(static_cast<std::uint16_t>(rows[0].size())),
          height(static_cast<std::uint16_t>(rows.size())),
          map(segments, lights, disc, grid.c_str(), width, height) {
        if (edges)
            make_edge_segments(grid.c_str(), width, height, SIZE_MAX, edge_storage, segments);
    }
    ~world_fixture() {
        for (std::size_t i = edge_storage.size(); i < segments.size(); ++i) delete segments[i];
        delete disc;
    }
    world_fixture(const world_fixture&) = delete;
    world_fixture& operator=(const world_fixture&) = delete;

    void set_disc(float x, float y, float r) {
        delete disc;
        disc = new light(x, y, false);
        disc->set_size(r);
    }
    light& add_light(float x, float y, float size) {
        lights.emplace_back(x, y, false);
        lights.back().set_size(size);
        return lights.back();
    }

  private:
    static std::string join(const std::vector<std::string>& rows) {
        std::string s;
        for (const std::string& r : rows) s += r;
        return s;
    }
};
