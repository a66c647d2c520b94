// Frame copies: the on-demand texture list, copies from the back buffer and drawing them back.
// Depends on: window (resolution, framebuffer_dimensions), draw, texture, OpenGL.
#include "framebuffer.h"

#include "draw.h"
#include "parts.h"
#include "texture.h"
#include "window.h"

#include <GL/gl.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace lumo {

namespace {
using copy_list = std::vector<std::unique_ptr<texture>>;
// Null until create_buffers and after destroy_buffers; every function that uses the list returns
// early while it is null.
std::unique_ptr<copy_list> copies;

// Used after a copy or a draw has narrowed the viewport.
void whole_window_viewport() {
    glViewport(0, 0, resolution->first, resolution->second);
}
} // namespace

void force_framebuffer_dimensions(unsigned short width, unsigned short height) {
    if (!framebuffer_dimensions || !resolution) return;
    // A 0 width or height means the size frame_copy_size gives for the window's extent on that
    // axis.
    framebuffer_dimensions->first = width ? width : frame_copy_size(resolution->first);
    framebuffer_dimensions->second = height ? height : frame_copy_size(resolution->second);
}

void save_buffer(unsigned char index) {
    // Grows the list with new textures until the index exists, then copies the lower-left area of
    // framebuffer_dimensions into that texture.
    if (!copies) return;
    while (copies->size() <= index) copies->push_back(std::make_unique<texture>(true));
    (*copies)[index]->use();
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, framebuffer_dimensions->first,
                     framebuffer_dimensions->second, 0);
    whole_window_viewport();
}

void draw_buffer(unsigned char index, bool clear) {
    if (!copies || index >= copies->size()) return;
    if (clear) glClear(GL_COLOR_BUFFER_BIT);
    // The copy is drawn into the unit square. For an 800x600 window and a 1024x1024 copy, the
    // viewport is 800x600, with s_right 0.78125 and t_top ≈ 0.586, so only the texels holding
    // window pixels fill it.
    set_projection(1, 1);
    const unsigned short win_w = resolution->first, win_h = resolution->second;
    const unsigned short copy_w = framebuffer_dimensions->first;
    const unsigned short copy_h = framebuffer_dimensions->second;
    glViewport(0, 0, std::min(copy_w, win_w), std::min(copy_h, win_h));
    const float s_right = static_cast<float>(std::min(static_cast<double>(win_w) / copy_w, 1.0));
    const float t_top = static_cast<float>(std::min(static_cast<double>(win_h) / copy_h, 1.0));
    draw_part_image(*(*copies)[index], 0, 0, 1, 1, 0, s_right, 0, t_top);
    whole_window_viewport();
}

void redraw_framebuffer(bool clear) {
    // Uses slot 0, overwriting any copy saved there.
    save_buffer(0);
    draw_buffer(0, clear);
}

void create_buffers() {
    // Replaces any existing list, freeing its textures.
    copies = std::make_unique<copy_list>();
}

void destroy_buffers() {
    copies.reset();
}

// The texture stays owned by the list and is freed when the list is destroyed or replaced.
const texture* frame_copy(unsigned char index) {
    if (!copies || index >= copies->size()) return nullptr;
    return (*copies)[index].get();
}

namespace parts {
void create_frame_copies() {
    create_buffers();
}
void destroy_frame_copies() {
    destroy_buffers();
}
} // namespace parts

} // namespace lumo
