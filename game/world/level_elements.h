// The level's elements: lights on closed paths, wall-edge segments that block light and cast
// shadows, wall rectangles and placed texts. Depends on: maths, draw, text, OpenGL.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct rect {
    float top;
    float height;
    float left;
    float width;

    rect(float top, float bottom, float left, float right);
    void draw() const;
};

struct waypoint {
    float x;
    float y;
    float speed;
};

struct light_state {
    float x;
    float y;
    float size;
    std::uint8_t waypoint_index;
    float phase;
};

class light {
  public:
    // The index of a leg is 8 bits wide, so a path holds at most this many waypoints.
    static constexpr std::size_t max_waypoints = 256;

    float x;
    float y;
    float size;
    float size_change = 0;
    std::vector<light_state> states;
    std::vector<waypoint> waypoints;
    std::uint8_t waypoint_index = 0;
    float phase = 0;
    bool exit_light;
    bool first_state_saved = false;

    light(float x, float y, bool exit_light);

    float get_x() const { return x; }
    float get_y() const { return y; }
    float get_size() const { return size; }
    bool is_exit() const { return exit_light; }

    void update();
    void save_state();
    void restore_state();
    // Ignored once the path is full (see max_waypoints).
    void add_waypoint(float dx, float dy, float speed);
    void set_first_speed(float speed);
    void set_size(float size);
    void set_size_change(float change);
    void draw_sprite() const;
};

class map_text {
  public:
    float x;
    float y;
    float time;
    std::string text;

    // How draw sets the text: glyphs this high, centred on x, from y down.
    static constexpr float size = 18;
    static constexpr unsigned char align = 1;

    map_text(const char* text, float x, float y, float time);
    float alpha(float seconds) const;
    void draw(float seconds) const;
};

// The four corners of a shadow volume, in triangle-strip order, and the alpha of its near edge
// (only used by a two-sided segment; a one-sided one keeps the caller's colour there).
struct shadow_strip {
    float x[4];
    float y[4];
    float near_alpha;
    bool two_sided;
};

class segment {
  public:
    float x1, y1;
    float x2, y2;
    float mid_x, mid_y;
    float normal_x, normal_y;
    float dir_x, dir_y;
    bool two_sided;

    segment(float x1, float y1, float x2, float y2, float normal_x, float normal_y);
    segment(float x1, float y1, float x2, float y2);

    // Whether this edge stops the straight path from the point A to the light B.
    bool blocks(float ax, float ay, float bx, float by) const;
    void draw_shadow(float lx, float ly, float radius) const;
    // The geometry draw_shadow would send; false when it draws nothing.
    bool make_shadow_strip(float lx, float ly, float radius, shadow_strip& out) const;
};
