// Composes one of the game's music tracks and writes it as a stereo Ogg Vorbis file.
// Usage: make_music ROLE OUTPUT.ogg. Depends on: music_recipes, ogg_encoder, content_file.
#include "content_file.h"
#include "music_recipes.h"
#include "ogg_encoder.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_music ROLE OUTPUT.ogg\n");
        return 2;
    }
    try {
        synth::stereo s = music_recipes::render(argv[1]);
        if (!content_file::write(argv[2], ogg_encoder::encode(s, 0.3f))) {
            std::fprintf(stderr, "make_music: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_music: %s\n", e.what());
        return 1;
    }
    return 0;
}
