// How the play scene and the menu scene begin and end their pictures: the clear of the window's
// 256 x 256 corner they draw in, and the post pass, noise veil and theme before the stretch over
// the whole window. Depends on: shader, texture, draw, frame copies, OpenGL.
#include "scenes/final_passes.h"

#include "draw.h"
#include "framebuffer.h"
#include "shader.h"
#include "texture.h"

#include <GL/glew.h>

void set_blending(bool on) {
    if (on)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
}

void clear_picture(bool plain) {
    if (!plain) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 256, 256);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

void end_picture(const picture_end& passes, bool plain) {
    glColor4f(1, 1, 1, 1);
    lumo::force_framebuffer_dimensions(256, 256);
    passes.post->use(0, passes.post_time);
    // The stretch must take each picture pixel whole for the post program to run in it.
    const lumo::texture* copy = lumo::frame_copy(0);
    if (!plain && !passes.noise_shown && !passes.theme_shown && copy &&
        copy->filter == GL_NEAREST) {
        lumo::save_buffer(0);
        lumo::force_framebuffer_dimensions(0, 0);
        set_blending(false);
        lumo::draw_buffer(0, false);
        set_blending(true);
        lumo::basic_shader->use(0);
        return;
    }
    if (!plain) set_blending(false);
    lumo::redraw_framebuffer(false);
    set_blending(true);

    // Still in the one-by-one projection of the copy: the box covers the whole window.
    if (passes.noise_shown) {
        passes.noise->use(0, passes.noise_time);
        lumo::draw_box(0, 0, 1, 1);
    }

    if (passes.theme_shown)
        passes.theme->use(0, passes.theme_amount);
    else
        lumo::basic_shader->use(0);
    lumo::save_buffer(0);
    lumo::force_framebuffer_dimensions(0, 0);
    if (!plain) set_blending(false);
    lumo::draw_buffer(0, false);
    set_blending(true);
    if (passes.theme_shown) lumo::basic_shader->use(0);
}
