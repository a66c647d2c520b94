// How much of each kind of file the game and the framework will read, in one place.
// Depends on: nothing.
#pragma once
#include <cstdint>

namespace platform {

// Music and sounds: the most bytes that may follow the last Ogg page. Tags appended to an Ogg
// file (ID3, APE, even with a picture) stay well below it; anything longer is a hole or junk,
// and the decoder's search back through it for the last page takes time growing with its square.
constexpr int64_t ogg_tail_bound = int64_t(1) << 20;

} // namespace platform
