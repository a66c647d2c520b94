// Text from the font atlas "font.imf": fixed-width glyphs, alignments, vertical text, numbers.
// Depends on: OpenGL 1.x, texture; the window module starts and stops the font.
#pragma once

namespace lumo {

// Alignment: 0 starts at the point, 1 centres on it, anything else ends at it.
void draw_char(char c, float x, float y, float size, unsigned char align);
void draw_text(const char* text, float x, float y, float size, unsigned char align);
// Where draw_text puts the text's glyphs: the left edge of the first and the right edge of the
// last, in the same float steps (codes that draw nothing still take their place). An empty or
// null text spans nothing at its start. Needs no font.
struct text_span {
    float left, right;
};
text_span measure_text(const char* text, float x, float size, unsigned char align);
void draw_vertical_text(const char* text, float x, float y, float size, unsigned char align);
void draw_float(float value, unsigned char decimals, float x, float y, float size,
                unsigned char align);
void draw_int(int value, float x, float y, float size, unsigned char align);

void load_font();
void unload_font();

} // namespace lumo
