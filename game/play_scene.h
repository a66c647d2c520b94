// One level being played: the map's elements, the player and the collision map that the map
// loader fills in. Depends on: level elements, collision map, player, map file.
#pragma once
#include "collision_map.h"
#include "level_elements.h"
#include "player.h"

#include <cstdint>
#include <vector>

class play_scene {
  public:
    // An empty scene that holds no level yet and runs nothing.
    play_scene();
    ~play_scene();
    play_scene(const play_scene&) = delete;
    play_scene& operator=(const play_scene&) = delete;

    void load_map(const char* path);

    std::vector<map_text*> map_texts;
    std::vector<rect*> rects;
    std::vector<segment*> segments;
    std::vector<light> lights;
    light* shadow_caster = nullptr;
    class player* player = nullptr;
    collision_map* collision = nullptr;
    float camera_x = 0, camera_y = 0;
    char* grid = nullptr;
    std::uint16_t width = 0, height = 0;
    float exit_x = -1000, exit_y = -1000;
};
