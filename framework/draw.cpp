// Immediate-mode quads (plain, part, rotated) and the orthographic, default and 3D projections.
// Depends on: OpenGL 1.x and GLU, window (resolution), texture (binding).
#include "draw.h"

#include "texture.h"
#include "window.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>

namespace lumo {

// Starts at -1 to 1 on both axes, the range an identity projection shows; each set_projection call
// overwrites all four edges.
double top_edge = 1;
double bottom_edge = -1;
double left_edge = -1;
double right_edge = 1;

namespace {
// The stored default rectangle already has the default 4:3 aspect, so a 4:3 window gets no added
// margin.
double default_aspect = 4.0 / 3.0;
double default_left = 0, default_top = 0, default_right = 4.0 / 3.0, default_bottom = 1;

// The strip gives two triangles. Corner y takes t_top and corner y2 takes t_bottom, so a
// projection whose top is smaller than its bottom shows the texture upright.
void part_quad(float x, float y, float w, float h, float s_left, float s_right, float t_bottom,
               float t_top) {
    float x2 = x + w;
    float y2 = y + h;
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(s_right, t_top);
    glVertex2f(x2, y);
    glTexCoord2f(s_left, t_top);
    glVertex2f(x, y);
    glTexCoord2f(s_right, t_bottom);
    glVertex2f(x2, y2);
    glTexCoord2f(s_left, t_bottom);
    glVertex2f(x, y2);
    glEnd();
}

// Corners are the centre plus or minus c*hh and s*hw. At angle 0 (c 1, s 0) with w 2 and h 4 at
// the origin, the first corner is (2, -1), so h spans x and w spans y.
void rotated_quad(float x, float y, float w, float h, float angle) {
    float c = (float)std::cos((double)angle);
    float s = (float)std::sin((double)angle);
    float hw = w / 2;
    float hh = h / 2;
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(1, 1);
    glVertex2f(x + c * hh + s * hw, y + s * hh - c * hw);
    glTexCoord2f(0, 1);
    glVertex2f(x - c * hh + s * hw, y - s * hh - c * hw);
    glTexCoord2f(1, 0);
    glVertex2f(x + c * hh - s * hw, y + s * hh + c * hw);
    glTexCoord2f(0, 0);
    glVertex2f(x - c * hh - s * hw, y - s * hh + c * hw);
    glEnd();
}

// Widens the stored rectangle on two opposite sides so that it keeps the default aspect.
void apply_default_projection() {
    double l = default_left, t = default_top, r = default_right, b = default_bottom;
    // With no window resolution known, the stored rectangle is used without margins.
    if (!resolution) {
        set_projection(l, t, r, b);
        return;
    }
    double wp = resolution->first;
    double hp = resolution->second;
    double a = default_aspect;
    double dx = r - l;
    double dy = b - t;
    // For a 1600x900 window, the default rectangle and aspect 4/3: mx = (1600*1/900 - 4/3)/2 ≈
    // 0.222, widening x to -0.222..1.556. my = (900*(4/3)/1600 - 1)/2 is negative, so it becomes
    // 0.
    double mx = (wp * (dx / a) / hp - dx) / 2;
    // Written as !(mx > 0) so that a NaN margin also becomes 0.
    if (!(mx > 0)) mx = 0;
    double my = (hp * (a * dy / wp) - dy) / 2;
    if (!(my > 0)) my = 0;
    set_projection(l - mx, t - my, r + mx, b + my);
}
} // namespace

void draw_image(const texture& tex, float x, float y, float w, float h) {
    // The texture is bound before the quad; the box forms draw with whatever texture state is
    // current.
    tex.use();
    part_quad(x, y, w, h, 0, 1, 0, 1);
}

void draw_box(float x, float y, float w, float h) {
    part_quad(x, y, w, h, 0, 1, 0, 1);
}

void draw_part_image(const texture& tex, float x, float y, float w, float h, float s_left,
                     float s_right, float t_bottom, float t_top) {
    tex.use();
    part_quad(x, y, w, h, s_left, s_right, t_bottom, t_top);
}

void draw_part_box(float x, float y, float w, float h, float s_left, float s_right, float t_bottom,
                   float t_top) {
    part_quad(x, y, w, h, s_left, s_right, t_bottom, t_top);
}

void draw_rotated_image(const texture& tex, float x, float y, float w, float h, float angle) {
    tex.use();
    rotated_quad(x, y, w, h, angle);
}

void draw_rotated_box(float x, float y, float w, float h, float angle) {
    rotated_quad(x, y, w, h, angle);
}

// glOrtho takes bottom before top, so the order is swapped here. The four edges are recorded for
// code that reads top_edge and the rest.
void set_projection(double left, double top, double right, double bottom) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, bottom, top, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    left_edge = left;
    top_edge = top;
    right_edge = right;
    bottom_edge = bottom;
}

// Origin at the top-left, with y growing downward to height.
void set_projection(double width, double height) {
    set_projection(0, 0, width, height);
}

// Only stored; it takes effect at the next set_default_projection call.
void set_default_aspect(double aspect) {
    default_aspect = aspect;
}

void set_default_projection(double left, double top, double right, double bottom) {
    default_left = left;
    default_top = top;
    default_right = right;
    default_bottom = bottom;
    apply_default_projection();
}

void set_default_projection(double width, double height) {
    // A width or height of 0 or less keeps the previous rectangle but still reapplies it against
    // the current resolution.
    if (width > 0 && height > 0) {
        default_left = 0;
        default_top = 0;
        default_right = width;
        default_bottom = height;
    }
    apply_default_projection();
}

// Leaves the recorded orthographic edges unchanged.
void set_fov(double fovy, double aspect, double z_near, double z_far) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fovy, aspect, z_near, z_far);
    glMatrixMode(GL_MODELVIEW);
}

void look_at(double eye_x, double eye_y, double eye_z, double centre_x, double centre_y,
             double centre_z, double up_x, double up_y, double up_z) {
    // Replaces any model-view transforms already set.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye_x, eye_y, eye_z, centre_x, centre_y, centre_z, up_x, up_y, up_z);
}

} // namespace lumo
