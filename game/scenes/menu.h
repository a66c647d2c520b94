// Menu lines that fly in and out in a perspective view, and the menus that hold them, with a
// selection and one scrolling column. Depends on: maths, draw, text, shader, the loggers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class menu_item {
  public:
    float x;
    float y;
    float axis_x;
    float axis_y;
    float axis_z;
    // 0 at rest; the line is hidden above 11.5 and lies behind the viewer from 9 on.
    float phase;
    float highlight;
    std::string text;
    bool in_column;
    // The column's visible band; read only for column items.
    float band_top = 0;
    float band_bottom = 0;
    float offset;
    // true: black, yellow when selected; false: dark red, bright red when selected.
    bool style;
    float size;
    float target_offset;
    bool selected;

    menu_item(const char* text, float x, float y, float phase, bool style, float size);
    // A line of a scrolling column: text size 0.8.
    menu_item(const char* text, float x, float y, float phase, float band_top, float band_bottom,
              bool style);

    void update();
    // One frame of flying out; true once the line has gone.
    bool update_leaving(float speed);
    void apply_transform(bool with_colour) const;
    void draw(bool own_projection, bool with_colour) const;
    void draw_arrows() const;
    void jitter(float amount);
    void reset_animation();
    void set_text(const char* text);

    float get_x() const { return x; }
    float get_y() const { return y; }
    float get_phase() const { return phase; }
};

class menu {
  public:
    // Indices are 8 bits wide: a menu shows at most this many lines.
    static constexpr std::size_t max_items = 255;
    // Column indices compare as signed 8-bit values.
    static constexpr std::size_t max_column_index = 127;

    std::vector<menu_item> leaving;
    std::vector<menu_item> shown;
    std::uint8_t selection;
    // -1: no column.
    std::int8_t column_first;
    std::int8_t column_last = -1;
    float column_height = 0;
    float column_spacing = 0;

    menu();

    std::uint8_t count() const;
    void add_item(const char* text, float x, float y, bool style);
    // The first column line sets the column's place and band; later ones pass 0 for x, top,
    // height and spacing, which are not read.
    void add_column_item(const char* text, bool style, float x, float top, float height,
                         float spacing);
    void select(std::uint8_t index);
    // Throws std::out_of_range for an index at or beyond count().
    void shake_item(std::uint8_t index);
    void set_item_text(std::uint8_t index, const char* text);
    void clear();
    void update(float speed);
    void draw() const;
    // Throws std::out_of_range for an index at or beyond count().
    void draw_selection(std::uint8_t index) const;
};
