// Images in memory: bitmaps, the BMP and imf readers, and loading an image by name.
// Depends on: archive (image archive or loose file), log and window (error reports).
#pragma once
#include <cstddef>

namespace lumo {

class bitmap {
  public:
    bool alpha;            // true: red, green, blue, alpha; false: red, green, blue
    unsigned short width;  // pixels a row
    unsigned short height; // rows, row 0 first
    unsigned int size;     // bytes in data
    unsigned char* data;

    // Pixels not cleared. Throws std::bad_alloc when the byte count does not fit `size`.
    bitmap(unsigned short width, unsigned short height, bool alpha);
    bitmap(const unsigned char* bytes, unsigned short width, unsigned short height, bool alpha);
    bitmap(const bitmap& other);
    bitmap& operator=(const bitmap&) = delete;
    ~bitmap();
};

// Images of more than 2^26 pixels are refused: null and one error line.
// The readers trust `file` to hold all that its header and counts promise.
bitmap* parse_bmp(const unsigned char* file);
bitmap* parse_imf(const unsigned char* file);
// Bounded forms: never read past file + size; bytes that end early give null and one error
// line. parse_imf throws std::out_of_range for a palette index past the palette in a run
// longer than 0; its text names the image (and, through load_texture, the archive it is in).
bitmap* parse_bmp(const unsigned char* file, std::size_t size);
bitmap* parse_imf(const unsigned char* file, std::size_t size);

// The named image from the image archive or a loose file; a new bitmap, or null.
bitmap* load_texture(const char* name);

} // namespace lumo
