// level_sheet: one PNG with the opening picture of every shipped level and its title.
// Depends on: level sheet, lumo loggers.
//
//   level_sheet <game folder> <font file> <out.png>      (needs a display; Xvfb will do)
#include "level_sheet.h"

#include "log.h"

#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: level_sheet <game folder> <font file> <out.png>\n");
        return 2;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 1;
    auto absolute = [&](std::string p) { return p[0] == '/' ? p : std::string(cwd) + "/" + p; };
    const std::string font = absolute(argv[2]), out = absolute(argv[3]);
    if (chdir(argv[1]) != 0) {
        std::fprintf(stderr, "level_sheet: cannot enter %s\n", argv[1]);
        return 1;
    }
    lumo::set_logging(false);
    std::string error;
    std::vector<level_picture> pictures;
    if (!draw_level_pictures(pictures, error) || !write_level_sheet(pictures, font, out, error)) {
        std::fprintf(stderr, "level_sheet: %s\n", error.c_str());
        return 1;
    }
    std::printf("level_sheet: %s\n", out.c_str());
    return 0;
}
