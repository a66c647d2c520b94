// Menu lines that fly in and out in a perspective view, and the menus that hold them, with a
// selection and one scrolling column. Depends on: maths, draw, text, shader, the loggers.
#include "scenes/menu.h"

#include <GL/glew.h>

#include "draw.h"
#include "log.h"
#include "maths.h"
#include "shader.h"
#include "text.h"

namespace {

// Every menu line stands this far in front of the viewer at rest.
constexpr float plane_depth = 9;

// The perspective every menu line is drawn in; draw, draw_arrows and menu::draw each set it before
// touching the matrix stack.
void set_menu_projection() {
    lumo::set_fov(65, 1, 0.1, 10);
}

} // namespace

// A free-standing line: reset_animation sets its axis, highlight, offset and selection, and a null
// text becomes an empty line.
menu_item::menu_item(const char* text, float x, float y, float phase, bool style, float size)
    : x(x), y(y), phase(phase), in_column(false), style(style), size(size) {
    reset_animation();
    this->text = text ? text : "";
}

// A column line: in_column turns on the band fading in apply_transform, and its text size is
// always 0.8.
menu_item::menu_item(const char* text, float x, float y, float phase, float band_top,
                     float band_bottom, bool style)
    : x(x), y(y), phase(phase), in_column(true), band_top(band_top), band_bottom(band_bottom),
      style(style), size(0.8f) {
    reset_animation();
    this->text = text ? text : "";
}

void menu_item::update() {
    // Each frame takes from phase a share that mix works out from phase itself, which brings a
    // line added at 12 in toward rest at 0.
    phase = phase - mix(0, 10, 0, 0.25f, phase);
    // Highlight climbs 0.2 a frame while the line is selected and stops once it passes 1.5 (0,
    // 0.2, ..., 1.4, 1.6). It adds to z, so the selected line comes nearer and turns further.
    if (selected) {
        if (highlight < 1.5f) highlight += 0.2f;
    } else {
        if (highlight > 0) highlight -= 0.2f;
    }
    // Offset moves an eighth of the way to target_offset each frame. Going from 0 toward 8 it
    // reads 1, then 1.875, so a column scrolls smoothly after select.
    offset = (7 * offset + target_offset) * 0.125f;
}

bool menu_item::update_leaving(float speed) {
    // At speed 1 phase climbs 0.15 a frame, so a line leaving from rest passes 12 after about 80
    // frames; draw already hides it from 11.5.
    if (phase > 12) return true;
    phase += 0.15f * speed;
    return false;
}

void menu_item::apply_transform(bool with_colour) const {
    // v is how far the scrolled line lies outside its column band, and is 0 inside the band or for
    // a free line. Example: with band_bottom 0 and at 0.4, v is 0.4, so z grows by 2 (20 more
    // degrees of turn) and alpha is 0.6.
    float v = 0;
    if (in_column) {
        const float at = y + offset;
        if (at < band_top)
            v = band_top - at;
        else if (at > band_bottom)
            v = at - band_bottom;
    }
    // With z at 0 the line stands plane_depth in front of the viewer; with z at 9 it reaches the
    // viewer.
    const float z = phase + highlight + 5 * v;
    if (with_colour) {
        float r, g, b;
        if (style) {
            r = selected ? 1.0f : 0.0f;
            g = r;
            b = 0;
        } else {
            r = selected ? 1.0f : 0.5f;
            g = 0;
            b = 0;
        }
        glColor4f(r, g, b, maxf(0, 1 - v));
    }
    glLoadIdentity();
    // Flipping y makes larger y go down the screen, which is why "Back" at 3.5 sits below lines at
    // negative y.
    glScalef(1, -1, 1);
    glTranslatef(0, 0, z - plane_depth);
    glRotatef(z * 10, axis_x, axis_y, axis_z);
}

void menu_item::draw(bool own_projection, bool with_colour) const {
    if (phase > 11.5f) return;
    if (own_projection) {
        set_menu_projection();
        glPushMatrix();
    }
    apply_transform(with_colour);
    lumo::draw_text(text.c_str(), x, y + offset - size / 2, size, 1);
    if (own_projection) glPopMatrix();
}

void menu_item::draw_arrows() const {
    if (phase > 11.5f) return;
    set_menu_projection();
    glPushMatrix();
    // at is the line's scrolled centre. The two triangles sit at x ±3.8 and point outward, each as
    // tall as the text size.
    const float at = y + offset;
    apply_transform(true);
    const float w = size / 2;
    if (lumo::color_shader) lumo::color_shader->use(0);
    glBegin(GL_TRIANGLES);
    glVertex2f(-3.8f, at - w);
    glVertex2f(-3.8f, at + w);
    glVertex2f(-3.8f - 0.4f * size, at);
    glVertex2f(3.8f, at - w);
    glVertex2f(3.8f, at + w);
    glVertex2f(3.8f + 0.4f * size, at);
    glEnd();
    glPopMatrix();
}

// Each axis component moves by up to ±amount and is kept within [-1, 1]. The 0.15 from set_text
// gives a small wobble; the 1.5 from shake_item can swing a component across its whole range.
void menu_item::jitter(float amount) {
    axis_x = clampf(axis_x + randomf(-amount, amount), -1, 1);
    axis_y = clampf(axis_y + randomf(-amount, amount), -1, 1);
    axis_z = clampf(axis_z + randomf(-amount, amount), -1, 1);
}

void menu_item::reset_animation() {
    axis_x = randomf(-1, 1);
    axis_y = randomf(-1, 1);
    axis_z = randomf(-1, 1);
    highlight = 0;
    offset = 0;
    target_offset = 0;
    selected = false;
}

void menu_item::set_text(const char* text) {
    this->text = text ? text : "";
    jitter(0.15f);
}

menu::menu() {
    clear();
}

std::uint8_t menu::count() const {
    return static_cast<std::uint8_t>(shown.size());
}

void menu::add_item(const char* text, float x, float y, bool style) {
    if (shown.size() >= max_items) {
        lumo::log << "Warning: menu full, line dropped!" << lumo::endl;
        return;
    }
    // The first line starts hidden at phase 12 and each later one 4 further back, so lines arrive
    // one after another.
    const float phase = shown.empty() ? 12 : shown.back().phase + 4;
    shown.emplace_back(text, x, y, phase, style, 1.1f);
    if (shown.size() == 1) {
        shown.front().selected = true;
        selection = 0;
    }
}

void menu::add_column_item(const char* text, bool style, float x, float top, float height,
                           float spacing) {
    // A 129th line would have index 128, which does not fit the signed 8-bit column_first and
    // column_last.
    if (shown.size() > max_column_index) {
        lumo::log << "Warning: menu column too long, line dropped!" << lumo::endl;
        return;
    }
    const auto index = static_cast<std::int8_t>(shown.size());
    column_last = index;
    if (column_first == -1) {
        column_height = height;
        column_spacing = spacing;
        column_first = index;
        const float phase = shown.empty() ? 12 : shown.back().phase + 4;
        shown.emplace_back(text, x, top, phase, top, top + height, style);
    } else {
        // Later lines take the first line's x and band and stack column_spacing apart. Example:
        // with the first line at -1.5 and spacing 1, the third line sits at 0.5.
        const menu_item& first = shown[column_first];
        const float phase = shown.back().phase + 2;
        const float fx = first.x;
        const float fy = first.y;
        shown.emplace_back(text, fx, fy + (index - column_first) * column_spacing, phase, fy,
                           fy + column_height, style);
    }
    if (shown.size() == 1) {
        shown.front().selected = true;
        selection = 0;
    }
}

void menu::select(std::uint8_t index) {
    // An index past the end leaves no line marked, while selection keeps its old value.
    if (selection < shown.size()) shown[selection].selected = false;
    if (index >= shown.size()) return;
    shown[index].selected = true;
    selection = index;
    if (column_first == -1 || column_first == column_last) return;
    // An index outside the column clamps to the nearer column end. Read as ranges, the first line
    // gives offset 0 and the last gives column_height minus the column's span, which brings the
    // last line to band_bottom. Every column line gets the same target, so they all move as one.
    const int k = clampi(index, column_first, column_last);
    const float target = mix(column_first, column_last, 0,
                             column_height - (column_last - column_first) * column_spacing, k);
    for (int i = column_first; i <= column_last && i < static_cast<int>(shown.size()); ++i)
        shown[i].target_offset = target;
}

void menu::shake_item(std::uint8_t index) {
    shown.at(index).jitter(1.5f);
}

void menu::set_item_text(std::uint8_t index, const char* text) {
    if (index < shown.size()) shown[index].set_text(text);
}

void menu::clear() {
    // The current lines move to leaving and fly out while the next page's lines fly in.
    // column_last keeps its value, but a column_first of -1 makes select ignore it.
    leaving.insert(leaving.end(), shown.begin(), shown.end());
    shown.clear();
    selection = 0;
    column_first = -1;
}

void menu::update(float speed) {
    for (menu_item& item : shown) item.update();
    if (leaving.empty()) return;
    bool all_gone = true;
    for (menu_item& item : leaving)
        if (!item.update_leaving(speed)) all_gone = false;
    // leaving is emptied only when every line in it has gone, so lines from several clears share
    // the list until the slowest one finishes.
    if (all_gone) leaving.clear();
}

void menu::draw() const {
    set_menu_projection();
    glPushMatrix();
    for (const menu_item& item : shown) item.draw(false, true);
    for (const menu_item& item : leaving) item.draw(false, true);
    glPopMatrix();
}

void menu::draw_selection(std::uint8_t index) const {
    shown.at(index).draw_arrows();
}
