// How the play scene and the menu scene begin and end their pictures: the clear of the window's
// 256 x 256 corner they draw in, and the post pass, noise veil and theme before the stretch over
// the whole window. Depends on: shader, texture, draw, frame copies, OpenGL.
#pragma once

namespace lumo {
class shader;
}

// Blending as the framework leaves it, on, or off for a pass whose program writes an alpha of
// 1: blending then gives the very pixels it was given, and the rasteriser need not read the
// picture back.
void set_blending(bool on);

// Clears the corner the picture is drawn in; the stretch at the end covers the rest of the
// window, whatever it held. Plain: the whole window.
void clear_picture(bool plain);

struct picture_end {
    lumo::shader* post;
    double post_time;
    // The noise veil while `noise_shown`.
    lumo::shader* noise;
    double noise_time;
    bool noise_shown;
    // The theme program in the stretch while `theme_shown`, else the plain texture program.
    lumo::shader* theme;
    double theme_amount;
    bool theme_shown;
};

// The post program over the 256 x 256 picture, the noise veil, then the stretch through the
// theme program, with the plain texture program in use afterwards. Without veil or theme the
// post program runs in the stretch itself: it grades by picture pixel, so the picture is the
// same for one copy less. Plain: every pass apart and blended.
void end_picture(const picture_end& passes, bool plain);
