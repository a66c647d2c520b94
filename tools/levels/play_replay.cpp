// play_replay: plays stored replays through the real play scene and tells whether each
// completes its level and keeps its map texts in view and clear of the title while they can be
// read, also for a player who stands still at the start or after a checkpoint. Depends on:
// level run, level texts, replay.
//
//   play_replay <game folder> <replay file>...
#include "level_run.h"
#include "level_texts.h"

#include "log.h"

#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

int main(int argc, char** argv) {
    lumo::set_logging(false); // no window: the scene's images and programs are left out
    if (argc < 3) {
        std::fprintf(stderr, "usage: play_replay <game folder> <replay file>...\n");
        return 2;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 1;
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        std::string path = argv[i];
        if (path[0] != '/') path = std::string(cwd) + "/" + path;
        replay r;
        if (!read_replay_or_report(path, r)) {
            ++failed;
            continue;
        }
        if (chdir(argv[1]) != 0) {
            std::fprintf(stderr, "play_replay: cannot enter %s\n", argv[1]);
            return 1;
        }
        const replay_check check = check_replay(r);
        const std::vector<std::string> texts = text_view_faults(r);
        if (chdir(cwd) != 0) return 1;
        if (check.completed)
            std::printf("%s %s/%u: completed in frame %u of %u\n", texts.empty() ? "ok  " : "FAIL",
                        r.episode.c_str(), r.level, check.frames, r.frame_count());
        else
            std::printf("FAIL %s/%u: %s\n", r.episode.c_str(), r.level, check.message.c_str());
        for (const std::string& fault : texts) std::printf("     text %s\n", fault.c_str());
        failed += !check.completed || !texts.empty();
    }
    return failed ? 1 : 0;
}
