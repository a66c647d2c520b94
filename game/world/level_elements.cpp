// The level's elements: lights on closed paths, wall-edge segments that block light and cast
// shadows, wall rectangles and placed texts. Depends on: maths, draw, text, OpenGL.
#include "world/level_elements.h"

#include "draw.h"
#include "maths.h"
#include "text.h"

#include <GL/gl.h>

#include <cmath>

namespace {
// A little less than pi / 2, so that a path exactly along a face counts as going into it.
constexpr double right_angle = 1.570796325;
// Beyond this a float phase can no longer lose 1 per leg, and the leg walk would never end.
constexpr float max_phase = 16777216.0f;
} // namespace

rect::rect(float top, float bottom, float left, float right)
    : top(top), height(bottom - top), left(left), width(right - left) {}

void rect::draw() const {
    lumo::draw_box(left, top, width, height);
}

light::light(float x, float y, bool exit_light)
    : x(x), y(y), size(exit_light ? 20.0f : 10000.0f), exit_light(exit_light) {
    waypoints.push_back(waypoint{x, y, 0.0f});
}

void light::update() {
    if (exit_light) {
        phase = static_cast<float>(phase + 0.015);
        size = 7.0f * std::sin(phase) + 20.0f;
    } else {
        size += size_change;
        const std::size_t n = waypoints.size();
        if (n >= 2) {
            const waypoint *a, *b, *p, *q;
            auto pick = [&](std::size_t i, float ph) {
                a = &waypoints[i];
                b = &waypoints[(i + 1) % n];
                if (ph < 0.5f) {
                    p = &waypoints[(i + n - 1) % n];
                    q = b;
                } else {
                    p = a;
                    q = &waypoints[(i + 2) % n];
                }
            };
            pick(waypoint_index % n, phase);
            const float speed = a->speed * (1 - phase) + b->speed * phase;
            float dist = calc_distance(p->x, p->y, q->x, q->y);
            if (p == q || (p->x == q->x && p->y == q->y))
                dist = calc_distance(a->x, a->y, b->x, b->y);
            const float next = phase + speed / dist;
            // Two waypoints at one place give an endless or undefined step: stay where we are.
            if (dist > 0 && std::isfinite(next) && next <= max_phase) {
                phase = next;
                if (phase > 1) {
                    // Losing 1 per leg until phase is at most 1 is exact below max_phase, so the
                    // count of legs can be taken at once.
                    const float legs = std::ceil(phase) - 1;
                    phase -= legs;
                    waypoint_index = static_cast<std::uint8_t>(
                        (waypoint_index + static_cast<std::size_t>(legs)) % n);
                    pick(waypoint_index, phase);
                }
                const float h = 0.5f * std::fabs(phase - 0.5f);
                const float sx = a->x + phase * (b->x - a->x);
                const float sy = a->y + phase * (b->y - a->y);
                const float kx = (p->x + q->x) * 0.5f;
                const float ky = (p->y + q->y) * 0.5f;
                x = sx * (1 - h) + kx * h;
                y = sy * (1 - h) + ky * h;
            }
        }
    }
    if (!first_state_saved) {
        save_state();
        first_state_saved = true;
    }
}

void light::save_state() {
    if (states.size() >= 3) states.erase(states.begin());
    states.push_back(light_state{x, y, size, waypoint_index, phase});
}

void light::restore_state() {
    if (states.empty()) return;
    states.resize(1);
    const light_state& s = states.front();
    x = s.x;
    y = s.y;
    size = s.size;
    waypoint_index = s.waypoint_index;
    phase = s.phase;
}

void light::add_waypoint(float dx, float dy, float speed) {
    if (waypoints.size() >= max_waypoints) return;
    const waypoint& last = waypoints.back();
    waypoints.push_back(waypoint{last.x + dx, last.y + dy, speed});
}

void light::set_first_speed(float speed) {
    waypoints.front().speed = speed;
}

void light::set_size(float s) {
    size = s;
    states.clear();
    save_state();
}

void light::set_size_change(float change) {
    size_change = change;
}

void light::draw_sprite() const {
    lumo::draw_box(x - 1.5f, y - 1.5f, 3, 3);
}

map_text::map_text(const char* text, float x, float y, float time)
    : x(x), y(y), time(time), text(text) {}

// The alpha is not clamped: it passes 1 once the moment has come.
float map_text::alpha(float seconds) const {
    return (seconds - time + 2) * 0.5f;
}

void map_text::draw(float seconds) const {
    glColor4f(0, 0, 0, alpha(seconds));
    lumo::draw_text(text.c_str(), x, y, size, align);
}

segment::segment(float x1, float y1, float x2, float y2, float normal_x, float normal_y)
    : x1(x1), y1(y1), x2(x2), y2(y2), mid_x((x1 + x2) * 0.5f), mid_y((y1 + y2) * 0.5f),
      normal_x(normal_x), normal_y(normal_y), dir_x(x2 - x1), dir_y(y2 - y1), two_sided(false) {}

segment::segment(float x1, float y1, float x2, float y2) : segment(x1, y1, x2, y2, 0.0f, 0.0f) {
    two_sided = true;
}

bool segment::blocks(float ax, float ay, float bx, float by) const {
    const float ex = bx - ax;
    const float ey = by - ay;
    const float d = normal_x * ex + normal_y * ey;
    if (d == 0) return false;
    // A path into the face (d < 0) makes an angle of at least a right angle, or none at all when
    // the quotient leaves -1..1; only the angle of a path out of it needs working out.
    if (d > 0) {
        const float q = d / calc_distance(ax, ay, bx, by);
        if (q >= 1e-4f && q <= 1) return false;
        if (std::acos(q) < right_angle) return false;
    }
    const float k = ey / ex;
    const float t = ((y2 - ay) - (x2 - ax) * k) / (dir_y - k * dir_x);
    if (t < 0 || t > 1) return false;
    const float v = ((x2 - ax) - t * dir_x) / ex;
    return v >= 0 && v <= 1;
}

bool segment::make_shadow_strip(float lx, float ly, float radius, shadow_strip& out) const {
    if (!(point_distance_from_line(lx, ly, x1, y1, x2, y2) < radius)) return false;
    const float mid_dist = calc_distance(mid_x, mid_y, lx, ly);
    if (!two_sided) {
        const float a = std::acos(((mid_x - lx) * normal_x + (mid_y - ly) * normal_y) / mid_dist);
        if (!(a < right_angle)) return false;
    }
    const float d1 = calc_distance(x1, y1, lx, ly);
    const float d2 = calc_distance(x2, y2, lx, ly);
    const float ext = two_sided ? mid_dist : 10000.0f;
    out.two_sided = two_sided;
    out.near_alpha = two_sided ? static_cast<float>(0.3 - 0.25 * std::pow(1.008, -ext)) : 0.3f;
    out.x[0] = x1;
    out.y[0] = y1;
    out.x[1] = x2;
    out.y[1] = y2;
    out.x[2] = x1 + (x1 - lx) / d1 * ext;
    out.y[2] = y1 + (y1 - ly) / d1 * ext;
    out.x[3] = x2 + (x2 - lx) / d2 * ext;
    out.y[3] = y2 + (y2 - ly) / d2 * ext;
    return true;
}

void segment::draw_shadow(float lx, float ly, float radius) const {
    shadow_strip s;
    if (!make_shadow_strip(lx, ly, radius, s)) return;
    glBegin(GL_TRIANGLE_STRIP);
    if (s.two_sided) glColor4f(1, 1, 1, s.near_alpha);
    glVertex2f(s.x[0], s.y[0]);
    glVertex2f(s.x[1], s.y[1]);
    glColor4f(1, 1, 1, 0.3f);
    glVertex2f(s.x[2], s.y[2]);
    glVertex2f(s.x[3], s.y[3]);
    glEnd();
}
