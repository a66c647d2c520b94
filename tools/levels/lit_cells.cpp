// lit_cells: prints a level's grid as the player meets it at the given frames (no keys held):
// '#' a wall that holds, '+' a wall in the dark that lets the player through, letters, S and E
// as in the map. Depends on: level run, play scene, collision map.
//
//   lit_cells <game folder> <episode> <level> <frame>...
#include "level_run.h"

#include "log.h"

#include "world/collision_map.h"
#include "scenes/play_scene.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    lumo::set_logging(false); // no window: the scene's images and programs are left out
    if (argc < 5) {
        std::fprintf(stderr, "usage: lit_cells <game folder> <episode> <level> <frame>...\n");
        return 2;
    }
    const int level = std::atoi(argv[3]);
    if (chdir(argv[1]) != 0 || level < 1 || level > 255) return 2;
    level_session run(argv[2], static_cast<std::uint8_t>(level));
    play_scene& scene = run.scene();
    if (!scene.collision) return 1;
    for (int a = 4; a < argc; ++a) {
        const long frame = std::atol(argv[a]);
        while (static_cast<long>(run.frame()) < frame) run.step(0);
        std::printf("frame %ld\n", frame);
        for (int r = 0; r < scene.height; ++r) {
            for (int c = 0; c < scene.width; ++c) {
                char cell = scene.grid[r * scene.width + c];
                if (cell == '0')
                    cell = scene.collision->is_solid(10.0f * c + 5, 10.0f * r + 5) ? '#' : '+';
                else if (cell == '.')
                    cell = ' ';
                std::putchar(cell);
            }
            std::putchar('\n');
        }
    }
    return 0;
}
