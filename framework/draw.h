// Immediate-mode quads (plain, part, rotated) and the orthographic, default and 3D projections.
// Depends on: OpenGL 1.x and GLU, window (resolution), texture (binding).
#pragma once

namespace lumo {

class texture;

// Edges of the orthographic projection last set by set_projection.
extern double top_edge;
extern double bottom_edge;
extern double left_edge;
extern double right_edge;

void draw_image(const texture& tex, float x, float y, float w, float h);
void draw_box(float x, float y, float w, float h);
void draw_part_image(const texture& tex, float x, float y, float w, float h, float s_left,
                     float s_right, float t_bottom, float t_top);
void draw_part_box(float x, float y, float w, float h, float s_left, float s_right, float t_bottom,
                   float t_top);
// (x, y) is the centre; h is the extent along x and w along y before turning.
void draw_rotated_image(const texture& tex, float x, float y, float w, float h, float angle);
void draw_rotated_box(float x, float y, float w, float h, float angle);

void set_projection(double left, double top, double right, double bottom);
void set_projection(double width, double height);
void set_default_aspect(double aspect);
void set_default_projection(double left, double top, double right, double bottom);
void set_default_projection(double width, double height);
void set_fov(double fovy, double aspect, double z_near, double z_far);
void look_at(double eye_x, double eye_y, double eye_z, double centre_x, double centre_y,
             double centre_z, double up_x, double up_y, double up_z);

} // namespace lumo
