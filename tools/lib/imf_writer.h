// Encodes RGBA pixels as an imf image: "imf1", big-endian width and height, an alpha flag, then
// a palette and (palette index, run length) pairs, every count stored as a chain number.
// Depends on: the standard library only.
#pragma once
#include <string>
#include <vector>

namespace lumo_tools {

// Chain number: one 0xFF byte per whole 255, then the remainder (0..254) as the last byte.
void put_chain(std::vector<unsigned char>& out, unsigned long long value);

// rgba: width * height pixels, row 0 first (the first row the loader gives back), four bytes
// each. The palette lists each distinct colour once, in order of first appearance; runs cross
// row ends. Three-byte palette entries when every pixel is opaque, else four.
// Throws std::invalid_argument for a size outside 0..65535.
std::vector<unsigned char> encode_imf(int width, int height, const unsigned char* rgba);
// The same with the entry size forced: alpha false drops the alpha bytes and throws
// std::invalid_argument if a pixel is not opaque (that would lose data).
std::vector<unsigned char> encode_imf(int width, int height, const unsigned char* rgba, bool alpha);

// A picture read from a binary Netpbm file: P6 (RGB) or P7 with DEPTH 3 or 4 (RGB or
// RGB_ALPHA), MAXVAL 255. rgba always holds four bytes a pixel (alpha 255 for RGB input).
struct rgba_image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};
// Throws std::runtime_error with the reason when the bytes are not such a file.
rgba_image parse_netpbm(const std::vector<unsigned char>& bytes);

} // namespace lumo_tools
