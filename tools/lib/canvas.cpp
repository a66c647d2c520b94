// Pictures for the content tools (see canvas.h).
// Depends on: FreeType; the C++ standard library.
#include "canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace canvas_art {

// Mixes all four channels straight, without premultiplying, and `t` is not clamped: from r 0.2 to
// 0.6 at t 0.25 gives 0.3.
color lerp(const color& x, const color& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}

// Pixels outside the canvas are skipped, so shapes may run past the edges. The mix is "over" in
// straight alpha: laying colour at alpha 0.5 on an opaque pixel gives out = 0.5 + 1 * 0.5 = 1 and
// each channel halfway between the two.
void canvas::blend(int x, int y, const color& c, float coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
    // With `a` above zero, `out` is never zero, so the divisions in `mixc` stay defined even over
    // a fully clear pixel.
    if (a <= 0.0f) return;
    color& d = at(x, y);
    float out = a + d.a * (1.0f - a);
    auto mixc = [&](float s, float t) { return (s * a + t * d.a * (1.0f - a)) / out; };
    d = {mixc(c.r, d.r), mixc(c.g, d.g), mixc(c.b, d.b), out};
}

// Each source pixel goes through `blend` with full coverage, clipped to this canvas.
void canvas::draw(const canvas& other, int x, int y) {
    for (int j = 0; j < other.height; ++j)
        for (int i = 0; i < other.width; ++i) blend(x + i, y + j, other.at(i, j));
}

void canvas::fill(const std::function<float(float, float)>& distance,
                  const std::function<color(float, float)>& paint) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float cx = x + 0.5f, cy = y + 0.5f;
            // The soft edge is one pixel wide: distance -0.5 or less covers fully, 0 (centre on
            // the edge) covers half, and 0.5 or more is skipped.
            float cover = std::clamp(0.5f - distance(cx, cy), 0.0f, 1.0f);
            if (cover > 0.0f) blend(x, y, paint(cx, cy), cover);
        }
}

std::vector<unsigned char> canvas::upright_rgba() const {
    std::vector<unsigned char> out(size_t(width) * size_t(height) * 4);
    auto byte = [](float v) { return (unsigned char)std::lround(std::clamp(v, 0.0f, 1.0f) * 255); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Reads rows from the bottom up; the canvas keeps row 0 at the top.
            const color& c = at(x, height - 1 - y);
            unsigned char* p = &out[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[3] = byte(c.a);
            // Fully clear pixels all get one colour so the palette stays small.
            p[0] = p[3] ? byte(c.r) : 0;
            p[1] = p[3] ? byte(c.g) : 0;
            p[2] = p[3] ? byte(c.b) : 0;
        }
    return out;
}

float circle(float x, float y, float cx, float cy, float r) {
    return std::hypot(x - cx, y - cy) - r;
}

float segment(float x, float y, float ax, float ay, float bx, float by, float r) {
    float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    // Projects the point onto the segment, clamped to its ends; a segment of zero length becomes
    // the point (ax, ay), so the shape is a circle.
    float t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy)) - r;
}

float rounded_box(float x, float y, float x0, float y0, float x1, float y1, float r) {
    float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    // Shrinks the box by `r` on every side, then subtracts `r` from the distance to round the
    // corners. For box 0..10 with r 2, the centre (5, 5) gives qx = qy = -3, outside 0, and -3 - 2
    // = -5.
    float hx = (x1 - x0) * 0.5f - r, hy = (y1 - y0) * 0.5f - r;
    float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

struct font::impl {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    FT_Pos embolden_x = 0, embolden_y = 0; // 26.6 pixels
};

// A constructor that throws runs no destructor, so the library is freed by hand when the face
// fails to open.
font::font(const std::string& path) : p(new impl) {
    if (FT_Init_FreeType(&p->lib) != 0) throw std::runtime_error("FreeType did not start");
    if (FT_New_Face(p->lib, path.c_str(), 0, &p->face) != 0) {
        FT_Done_FreeType(p->lib);
        throw std::runtime_error("cannot open font " + path);
    }
}

font::~font() {
    FT_Done_Face(p->face);
    FT_Done_FreeType(p->lib);
}

void font::set_size(float em_x, float em_y) {
    // Sizes are 26.6 fixed point at 72 dpi, where one point is one pixel: 12.5 pixels becomes 800.
    FT_Set_Char_Size(p->face, FT_F26Dot6(std::lround(em_x * 64)),
                     FT_F26Dot6(std::lround(em_y * 64)), 72, 72);
}

void font::set_embolden(float across, float down) {
    // Negative strengths are clamped to 0, which turns emboldening off.
    p->embolden_x = FT_Pos(std::lround(std::max(across, 0.0f) * 64));
    p->embolden_y = FT_Pos(std::lround(std::max(down, 0.0f) * 64));
}

float font::advance(unsigned long code) const {
    // A code the face cannot load yields an advance of 0.
    if (FT_Load_Char(p->face, code, FT_LOAD_DEFAULT) != 0) return 0.0f;
    return float(p->face->glyph->advance.x) / 64.0f;
}

void font::glyph(canvas& target, unsigned long code, float pen_x, int baseline) const {
    // `FT_LOAD_NO_BITMAP` asks for the outline even where the face holds embedded bitmaps, so
    // emboldening can act on it.
    if (FT_Load_Char(p->face, code, FT_LOAD_NO_BITMAP) != 0) return;
    const FT_GlyphSlot g = p->face->glyph;
    // The outline grows about its own contours, half the strength on each side.
    if (g->format == FT_GLYPH_FORMAT_OUTLINE && (p->embolden_x > 0 || p->embolden_y > 0))
        FT_Outline_EmboldenXY(&g->outline, p->embolden_x, p->embolden_y);
    if (FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& bm = g->bitmap;
    // `bitmap_top` counts upward from the baseline, so it is subtracted to reach the canvas row.
    int x0 = int(std::lround(pen_x)) + g->bitmap_left, y0 = baseline - g->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r)
        for (unsigned c = 0; c < bm.width; ++c) {
            float cover = bm.buffer[r * unsigned(bm.pitch) + c] / 255.0f;
            target.blend(x0 + int(c), y0 + int(r), {1, 1, 1, 1}, cover);
        }
}

// Each byte of `s` is taken as one character code. The work canvas leaves 2 pixels on either side
// and one row above and below the ascent and descent, and the baseline starts at ascent + 1.
canvas font::text(const std::string& s, int* baseline) const {
    FT_Face f = p->face;
    int ascent = int(std::ceil(f->size->metrics.ascender / 64.0));
    int descent = int(std::ceil(-f->size->metrics.descender / 64.0));
    float width = 0.0f;
    for (char ch : s) width += advance((unsigned char)ch);
    canvas c(int(std::ceil(width)) + 4, ascent + descent + 2);
    float pen = 2.0f;
    for (char ch : s) {
        glyph(c, (unsigned char)ch, pen, ascent + 1);
        pen += advance((unsigned char)ch);
    }
    if (baseline) *baseline = ascent + 1;
    // Trim to the covered columns and rows so callers can place the ink exactly.
    int x0 = c.width, x1 = -1, y0 = c.height, y1 = -1;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.at(x, y).a > 0.0f) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    // With no covered pixel, an empty 0 by 0 canvas comes back and `baseline` keeps its untrimmed
    // value.
    if (x1 < 0) return canvas(0, 0);
    canvas t(x1 - x0 + 1, y1 - y0 + 1);
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) t.at(x, y) = c.at(x0 + x, y0 + y);
    // The baseline moves with the trim: if the ink starts at row 3 and the baseline was 12, it
    // reports 9.
    if (baseline) *baseline -= y0;
    return t;
}

canvas dilate(const canvas& mask, int radius) {
    canvas out(mask.width, mask.height);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            float m = 0.0f;
            for (int j = -radius; j <= radius; ++j)
                for (int i = -radius; i <= radius; ++i) {
                    int u = x + i, v = y + j;
                    if (u < 0 || v < 0 || u >= mask.width || v >= mask.height) continue;
                    // Keeps the offsets inside a disc of `radius` squared plus `radius`: for
                    // radius 1 the diagonals pass (2 <= 2), so the whole 3 by 3 square is used.
                    if (i * i + j * j > radius * radius + radius) continue;
                    m = std::max(m, mask.at(u, v).a);
                }
            out.at(x, y) = {1, 1, 1, m};
        }
    return out;
}

canvas blur(const canvas& mask, int radius) {
    canvas out(mask.width, mask.height);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            float sum = 0.0f, n = 0.0f;
            for (int j = -radius; j <= radius; ++j)
                for (int i = -radius; i <= radius; ++i) {
                    int u = x + i, v = y + j;
                    // Neighbours outside the canvas still count toward `n` as clear, so edges fade
                    // toward transparent: a corner pixel with radius 1 averages 4 real pixels over
                    // 9.
                    n += 1.0f;
                    if (u < 0 || v < 0 || u >= mask.width || v >= mask.height) continue;
                    sum += mask.at(u, v).a;
                }
            out.at(x, y) = {1, 1, 1, sum / n};
        }
    return out;
}

namespace {
uint32_t crc32(const unsigned char* d, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= d[i];
        // This is the reflected CRC-32 used by PNG; `0u - (crc & 1u)` is all ones when the low bit
        // is set, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
void put32(std::vector<unsigned char>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back((unsigned char)(x >> s));
}
void chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& d) {
    // The length counts only the data, while the CRC covers the type and the data.
    put32(out, uint32_t(d.size()));
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), d.begin(), d.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}
} // namespace

std::vector<unsigned char> png(const canvas& c) {
    std::vector<unsigned char> raw;
    for (int y = 0; y < c.height; ++y) {
        raw.push_back(0); // no row filter
        for (int x = 0; x < c.width; ++x) {
            const color& p = c.at(x, y);
            for (float v : {p.r, p.g, p.b, p.a})
                raw.push_back((unsigned char)std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
        }
    }
    // zlib stream of stored deflate blocks.
    std::vector<unsigned char> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    // Adler-32 of the uncompressed rows, kept modulo 65521 and written big-endian after the last
    // block.
    for (unsigned char v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    // Stored blocks hold at most 65535 bytes each. The `pos == 0` test still writes one empty
    // final block when there are no rows.
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        // The first block byte holds the final-block bit and block type 0 (stored); LEN and its
        // complement NLEN follow, low byte first.
        z.push_back(last ? 1 : 0);
        z.push_back((unsigned char)(n & 0xFF));
        z.push_back((unsigned char)(n >> 8));
        z.push_back((unsigned char)(~n & 0xFF));
        z.push_back((unsigned char)((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + n));
        pos += n;
        if (last) break;
    }
    put32(z, (b << 16) | a);
    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> ihdr;
    put32(ihdr, uint32_t(c.width));
    put32(ihdr, uint32_t(c.height));
    // Bit depth 8 and colour type 6 (RGBA), then compression, filter and interlace all 0.
    for (unsigned char v : {8, 6, 0, 0, 0}) ihdr.push_back(v);
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

} // namespace canvas_art
