// Frame copies: the lower-left part of the back buffer copied into textures and drawn back over
// the window, for full-screen passes. Depends on: window (sizes), draw, texture.
#pragma once

namespace lumo {

class texture;

// A 0 stands for the smallest power of two, at least 2, that holds the window's dimension.
void force_framebuffer_dimensions(unsigned short width, unsigned short height);
void save_buffer(unsigned char index);
void draw_buffer(unsigned char index, bool clear);
void redraw_framebuffer(bool clear);

// Internal to the framework: the list lives with the window's optional parts.
void create_buffers();
void destroy_buffers();
// The copy texture at index, or null when the list or the entry does not exist.
const texture* frame_copy(unsigned char index);

} // namespace lumo
