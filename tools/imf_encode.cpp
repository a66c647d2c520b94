// imf_encode: converts a binary Netpbm picture into an imf image.
// Depends on: lumo_tools (Netpbm reader, imf encoder).
//
//   imf_encode INPUT.ppm|INPUT.pam OUTPUT.imf [--alpha|--no-alpha]
//
// INPUT is P6 (RGB) or P7 (DEPTH 3 or 4, MAXVAL 255); its first row is the image's row 0.
// The palette entries have four bytes when a pixel is not opaque, else three; --alpha and
// --no-alpha force the choice (--no-alpha refuses pictures that are not opaque).
#include "bnd_writer.h"
#include "imf_writer.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 ||
        (argc == 4 && std::strcmp(argv[3], "--alpha") && std::strcmp(argv[3], "--no-alpha"))) {
        std::fprintf(stderr, "usage: %s INPUT.ppm|INPUT.pam OUTPUT.imf [--alpha|--no-alpha]\n",
                     argv[0]);
        return 2;
    }
    try {
        lumo_tools::rgba_image img = lumo_tools::parse_netpbm(lumo_tools::read_file(argv[1]));
        std::vector<unsigned char> imf =
            argc == 4 ? lumo_tools::encode_imf(img.width, img.height, img.rgba.data(),
                                               std::strcmp(argv[3], "--alpha") == 0)
                      : lumo_tools::encode_imf(img.width, img.height, img.rgba.data());
        lumo_tools::write_file(argv[2], imf);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "imf_encode: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
