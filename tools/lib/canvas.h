// Pictures for the content tools: a float RGBA canvas drawn top row first, shapes with smooth
// edges, text through FreeType, and the two ways out: bottom-row-first RGBA bytes for the imf
// writer, and PNG files for review sheets.
// Depends on: FreeType; the C++ standard library.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace canvas_art {

struct color {
    float r = 0, g = 0, b = 0, a = 0;
};
color lerp(const color& x, const color& y, float t);

class canvas {
  public:
    int width = 0, height = 0;
    std::vector<color> px; // straight (not premultiplied) alpha, row 0 at the top

    canvas(int w, int h) : width(w), height(h), px(size_t(w) * size_t(h)) {}
    color& at(int x, int y) { return px[size_t(y) * size_t(width) + size_t(x)]; }
    const color& at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
    // Lays `c` over the pixel, weighted by `coverage` times its alpha.
    void blend(int x, int y, const color& c, float coverage = 1.0f);
    // Lays another canvas over this one with its top-left corner at (x, y).
    void draw(const canvas& other, int x, int y);
    // Paints every pixel whose centre lies inside a shape given as a signed distance in pixels
    // (negative inside), with a one-pixel soft edge; `paint` picks the colour per pixel.
    void fill(const std::function<float(float, float)>& distance,
              const std::function<color(float, float)>& paint);
    // RGBA bytes with the bottom row first, the way the framework draws images upright.
    std::vector<unsigned char> upright_rgba() const;
};

// Signed distances, in pixels.
float circle(float x, float y, float cx, float cy, float r);
float segment(float x, float y, float ax, float ay, float bx, float by, float r);
float rounded_box(float x, float y, float x0, float y0, float x1, float y1, float r);

// A FreeType face of one font file; text is rendered as a coverage mask (alpha only).
class font {
  public:
    explicit font(const std::string& path); // throws std::runtime_error
    ~font();
    font(const font&) = delete;
    font& operator=(const font&) = delete;
    // Pixel sizes of the em square across and down (unequal sizes stretch the glyphs).
    void set_size(float em_x, float em_y);
    // Thickens every stroke by this many pixels across and down (0, 0: as the font draws it).
    void set_embolden(float across, float down);
    // Coverage of one line of text in a canvas of its own; `baseline` tells where the
    // baseline lies, counted from the mask's top row.
    canvas text(const std::string& s, int* baseline = nullptr) const;
    // One glyph drawn into `target` with its pen at (pen_x, baseline), white with coverage.
    void glyph(canvas& target, unsigned long code, float pen_x, int baseline) const;
    float advance(unsigned long code) const;

  private:
    struct impl;
    std::unique_ptr<impl> p;
};

// Grows a coverage mask by `radius` pixels (for outlines and glows).
canvas dilate(const canvas& mask, int radius);
canvas blur(const canvas& mask, int radius);

// A PNG file (8-bit RGBA, stored without compression) of the canvas, top row first.
std::vector<unsigned char> png(const canvas& c);

} // namespace canvas_art
