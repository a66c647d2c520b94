// A small level for tests: a grid given as rows, its wall edges, lights, the shadow-disc slot
// and the collision map over them. Depends on: game collision map, level elements, map file.
#pragma once
#include "world/collision_map.h"
#include "world/level_elements.h"
#include "scenes/map_file.h"

#include <cstdint>
#include <string>
#include <vector>

struct world_fixture {
    std::string grid;
    std::uint16_t width, height;
    std::vector<segment*> segments;
    std::vector<light> lights;
    light* disc = nullptr;
    collision_map map;

    world_fixture(const std::vector<std::string>& rows, bool edges)
        : grid(join(rows)), width(static_cast<std::uint16_t>(rows[0].size())),
          height(static_cast<std::uint16_t>(rows.size())),
          map(segments, lights, disc, grid.c_str(), width, height) {
        if (edges) append_edge_segments(grid.c_str(), width, height, segments);
    }
    ~world_fixture() {
        for (segment* s : segments) delete s;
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
