// bnd_pack: writes a bnd resource archive from files.
// Depends on: lumo_tools (bnd writer).
//
//   bnd_pack OUTPUT.bnd [ENTRY=]FILE...
//
// Each FILE becomes one entry, in the order given, named ENTRY when given (it may hold a folder
// part, e.g. "shaders/blur.frag=src/blur.frag"), else by the file's name without its folder.
// Names are matched exactly by the loaders, and the first entry of a name wins.
#include "bnd_writer.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.bnd [ENTRY=]FILE...\n", argv[0]);
        return 2;
    }
    try {
        std::vector<lumo_tools::bnd_entry> entries;
        for (int i = 2; i < argc; ++i) {
            std::string arg = argv[i];
            std::string name, path;
            std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                path = arg.substr(eq + 1);
            } else {
                path = arg;
                std::size_t slash = path.find_last_of('/');
                name = slash == std::string::npos ? path : path.substr(slash + 1);
            }
            if (name.empty() || path.empty()) {
                std::fprintf(stderr, "bnd_pack: empty entry name or file in '%s'\n", argv[i]);
                return 2;
            }
            entries.push_back({name, lumo_tools::read_file(path)});
        }
        lumo_tools::write_file(argv[1], lumo_tools::write_bnd(entries));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bnd_pack: %s\n", e.what());
        return 1;
    }
    return 0;
}
