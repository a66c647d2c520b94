// Text from the font atlas "font.imf": fixed-width glyphs, alignments, vertical text, numbers.
// Depends on: OpenGL 1.x, texture; the window module starts and stops the font.
#pragma once

namespace lumo {

// Alignment: 0 starts at the point, 1 centres on it, anything else ends at it.
void draw_char(char c, float x, float y, float size, unsigned char align);
void draw_text(const char* text, float x, float y, float size, unsigned char align);
void draw_vertical_text(const char* text, float x, float y, float size, unsigned char align);
void draw_float(float value, unsigned char decimals, float x, float y, float size,
                unsigned char align);
void draw_int(int value, float x, float y, float size, unsigned char align);

void load_font();
void unload_font();

} // namespace lumo
