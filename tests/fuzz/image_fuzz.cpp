// Fuzzing the BMP and imf readers (the bounded forms), both over the same bytes.
// Depends on: lumo images.
#include "fuzz_support.h"
#include "image.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

// A bitmap that comes back holds exactly its pixels, four bytes each.
void check(const lumo::bitmap* b) {
    if (b && (!b->alpha || b->size != std::size_t(b->width) * b->height * 4)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_log_echo();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<lumo::bitmap> bmp(lumo::parse_bmp(data, size));
    check(bmp.get());
    try {
        std::unique_ptr<lumo::bitmap> imf(lumo::parse_imf(data, size));
        check(imf.get());
    } catch (const std::out_of_range&) {
        // a palette index past the palette: the reader's documented answer
    }
    return 0;
}
