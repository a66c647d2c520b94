// Text from the font atlas "font.imf": fixed-width glyphs, alignments, vertical text, numbers.
// Depends on: OpenGL 1.x, texture; the window module starts and stops the font.
#include "text.h"

#include "parts.h"
#include "texture.h"
#include "window.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstring>

namespace lumo {

namespace {
texture* font = nullptr;
bool font_ready = false;

constexpr float glyph_aspect = 0.3848684211f;
constexpr int cells_per_row = 52;

float align_factor(unsigned char align) {
    return align == 0 ? 0.0f : align == 1 ? 0.5f : 1.0f;
}

struct cell {
    float s0, s1, t0, t1;
};

// Codes above 127 have no cell in the atlas: they draw nothing.
bool glyph_cell(char c, cell& out) {
    unsigned char code = (unsigned char)c;
    if (code > 127) return false;
    int column = code % cells_per_row;
    int row = code / cells_per_row;
    out.s0 = (float)(column * 39) / 2048.0f;
    out.s1 = (float)((column + 1) * 39) / 2048.0f;
    out.t1 = 1.0f - (float)(row * 76) / 512.0f;
    out.t0 = 1.0f - (float)((row + 1) * 76) / 512.0f;
    return true;
}

// The glyph width and the first glyph's left edge of a line of text.
struct line_layout {
    size_t length;
    float w, x0;
};
line_layout lay_out(const char* text, float x, float size, unsigned char align) {
    size_t length = std::strlen(text);
    float w = size * glyph_aspect;
    return {length, w, x - align_factor(align) * (float)length * w};
}

void glyph(char c, float xl, float y, float w, float size) {
    cell g;
    if (!glyph_cell(c, g)) return;
    float xr = xl + w;
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(g.s0, g.t0);
    glVertex2f(xl, y + size);
    glTexCoord2f(g.s1, g.t0);
    glVertex2f(xr, y + size);
    glTexCoord2f(g.s0, g.t1);
    glVertex2f(xl, y);
    glTexCoord2f(g.s1, g.t1);
    glVertex2f(xr, y);
    glEnd();
}
} // namespace

void draw_char(char c, float x, float y, float size, unsigned char align) {
    if (!font_ready) return;
    font->use();
    float w = size * glyph_aspect;
    glyph(c, x - align_factor(align) * w, y, w, size);
}

void draw_text(const char* text, float x, float y, float size, unsigned char align) {
    if (!font_ready || !text) return;
    font->use();
    line_layout l = lay_out(text, x, size, align);
    for (size_t i = 0; i < l.length; ++i) glyph(text[i], l.x0 + (float)i * l.w, y, l.w, size);
}

text_span measure_text(const char* text, float x, float size, unsigned char align) {
    if (!text) return {x, x};
    line_layout l = lay_out(text, x, size, align);
    if (l.length == 0) return {l.x0, l.x0};
    // The last glyph's right edge exactly as glyph() makes it.
    return {l.x0, (l.x0 + (float)(l.length - 1) * l.w) + l.w};
}

void draw_vertical_text(const char* text, float x, float y, float size, unsigned char align) {
    if (!font_ready || !text) return;
    font->use();
    size_t length = std::strlen(text);
    float w = size * glyph_aspect;
    float m = y + align_factor(align) * (float)length * w;
    for (size_t i = 0; i < length; ++i) {
        cell g;
        if (!glyph_cell(text[i], g)) continue;
        float near_y = m - (float)i * w;
        float far_y = m - (float)(i + 1) * w;
        glBegin(GL_TRIANGLE_STRIP);
        glTexCoord2f(g.s0, g.t0);
        glVertex2f(x + size, near_y);
        glTexCoord2f(g.s1, g.t0);
        glVertex2f(x + size, far_y);
        glTexCoord2f(g.s0, g.t1);
        glVertex2f(x, near_y);
        glTexCoord2f(g.s1, g.t1);
        glVertex2f(x, far_y);
        glEnd();
    }
}

void draw_float(float value, unsigned char decimals, float x, float y, float size,
                unsigned char align) {
    if (!font_ready) return;
    // More than 9 decimals would not fit the format buffer, and a text longer than 19
    // characters would be cut into a wrong number: both draw nothing.
    if (decimals > 9) return;
    char format[5];
    std::snprintf(format, sizeof format, "%%.%if", (int)decimals);
    char text[20];
    int n = std::snprintf(text, sizeof text, format, (double)value);
    if (n < 0 || n >= (int)sizeof text) return;
    draw_text(text, x, y, size, align);
}

void draw_int(int value, float x, float y, float size, unsigned char align) {
    if (!font_ready) return;
    char text[12];
    std::snprintf(text, sizeof text, "%i", value);
    draw_text(text, x, y, size, align);
}

void load_font() {
    if (!(init_flags() & 0x08)) return;
    unload_font();
    font = new texture("font.imf", true, true);
    font_ready = true;
}

void unload_font() {
    if (!font_ready) return;
    delete font;
    font = nullptr;
    font_ready = false;
}

namespace parts {
void create_font() {
    load_font();
}
void destroy_font() {
    unload_font();
}
} // namespace parts

} // namespace lumo
