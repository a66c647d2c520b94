// Renders one of the game's sound effects and writes it as an Ogg Vorbis file.
// Usage: make_sound NAME OUTPUT.ogg. Depends on: sound_recipes, ogg_encoder, content_file.
#include "content_file.h"
#include "ogg_encoder.h"
#include "sound_recipes.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_sound NAME OUTPUT.ogg\n");
        return 2;
    }
    try {
        synth::mono s = sound_recipes::render(argv[1]);
        if (!content_file::write(argv[2], ogg_encoder::encode(s, 0.4f))) {
            std::fprintf(stderr, "make_sound: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sound: %s\n", e.what());
        return 1;
    }
    return 0;
}
