// The most bytes the game and its framework read of each kind of file, chosen for what the file
// holds. Depends on: nothing.
//
// A file that states a larger size is refused before a byte of it is read; one that states 0 (as
// files under /proc do) is read up to its bound and no further. Reading holds the file and a page,
// so these bounds are also what a read may cost in memory.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// The shipped image and shader archives are under 1 MiB. An archive is read whole in every frame
// that loads from it (the cache lasts a frame), so 64 times that still reads in some tens of
// milliseconds, while a damaged length field near the format's 4 GiB does not.
constexpr std::size_t max_archive_bytes = std::size_t(64) << 20;

// All that the 2^26-pixel bound on images can need: a 32-bit BMP takes 4 bytes a pixel after its
// 54-byte header, a 24-bit one no more with its row padding, and an imf of up to 510 colours (an
// index of one or two bytes) at most 3, index and run, after 2 KiB of palette.
constexpr std::size_t max_image_bytes = 54 + (std::size_t(4) << 26);

// A shader source of the game is a few KiB of GLSL; a megabyte would only keep the driver busy.
constexpr std::size_t max_shader_bytes = std::size_t(1) << 20;

// Maps: see the bounds in game/scenes/map_file.h. A full file draws 16,777,216 cells, the most a
// map may have.
constexpr std::size_t max_map_bytes = std::size_t(16) << 20;

// A replay holds at most 1,000,000 frames; written out one frame a run, its lines take 8 bytes
// each ("1 LRJ12"), and comment lines need room besides.
constexpr std::size_t max_replay_bytes = std::size_t(16) << 20;

// The small stored files are read by their first bytes only, whatever their length: the settings
// file's four, a progress file's one, a switch file's first character.
constexpr std::size_t settings_file_bytes = 4;
constexpr std::size_t progress_file_bytes = 1;
constexpr std::size_t switch_file_bytes = 1;

// Music and sounds: an hour of stereo Vorbis at its highest rates is some 200 MiB; the shipped
// tracks are under 2 MiB. An open reads the file through once to find its pages, so this is also
// the most that an open reads.
constexpr std::int64_t max_ogg_bytes = std::int64_t(256) << 20;

// Music and sounds: the most bytes in a row that may lie outside Ogg pages, wherever they are:
// before the first page, between two or after the last (one bound for the tail and the gaps).
// Tags appended to an Ogg file (ID3, APE, even with a picture) stay well below it; anything longer
// is a hole or junk, and the decoder's seeks bisect and search backwards through it, in time
// growing with its square.
constexpr int64_t ogg_gap_bound = int64_t(1) << 20;

} // namespace platform
