// One frame of the play scene's picture: the lights worked out one by one through the stencil,
// the blocks lit from a copy of that light picture, texts, sprites, the player, the menus and the
// full-picture passes, drawn at 256 x 256 and stretched over the window at the end.
// Depends on: play scene, final passes, player, level elements, shadow cover, menu, maths, draw,
// shader, text, texture, frame copies, OpenGL.
#include "scenes/play_scene.h"

#include "scenes/final_passes.h"
#include "draw.h"
#include "framebuffer.h"
#include "maths.h"
#include "shader.h"
#include "text.h"
#include "texture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float view_size = 256;

void strip(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
    glBegin(GL_TRIANGLE_STRIP);
    glVertex2f(x0, y0);
    glVertex2f(x1, y1);
    glVertex2f(x2, y2);
    glVertex2f(x3, y3);
    glEnd();
}

// A band across the picture whose colour goes from black at alpha `a0` along the first edge to
// black at alpha `a1` along the second.
void black_gradient(float left, float right, float top, float bottom, float a0, float a1) {
    glBegin(GL_TRIANGLE_STRIP);
    glColor4f(0, 0, 0, a0);
    glVertex2f(left, top);
    glVertex2f(right, top);
    glColor4f(0, 0, 0, a1);
    glVertex2f(left, bottom);
    glVertex2f(right, bottom);
    glEnd();
}

// The region behind the disc as seen from the light: from the two points where the tangents
// from the light touch it, 10000 units away from the light.
void disc_shadow(const light& l, const light& disc, float r, float d) {
    const float cx = disc.get_x(), cy = disc.get_y();
    const float a = calc_angle(cx, cy, l.get_x(), l.get_y());
    const float b = std::acos(r / d);
    const float p1x = cx + r * std::cos(a + b), p1y = cy + r * std::sin(a + b);
    const float p2x = cx + r * std::cos(a - b), p2y = cy + r * std::sin(a - b);
    const float e1 = calc_distance(p1x, p1y, l.get_x(), l.get_y());
    const float e2 = calc_distance(p2x, p2y, l.get_x(), l.get_y());
    strip(p1x, p1y, p2x, p2y, p1x + (p1x - l.get_x()) / e1 * 10000,
          p1y + (p1y - l.get_y()) / e1 * 10000, p2x + (p2x - l.get_x()) / e2 * 10000,
          p2y + (p2y - l.get_y()) / e2 * 10000);
}

// A rectangle in world units.
struct area {
    float left, top, right, bottom;
};

// How far from its centre the light program paints anything: it fades to nothing half a unit
// past the size (which it takes as at least 0.0001), and a little more covers rounding. A size
// that is not a number reaches everywhere.
float painted_reach(float size) {
    if (std::isnan(size)) return std::numeric_limits<float>::infinity();
    return std::max(size, 0.0001f) + 2.5f;
}

// The pixels of the picture (256 x 256, y up) that the world area covers, whole pixels
// outward; false when that leaves none.
bool pixels_of(const area& a, float view_x, float view_y, pixel_box& out) {
    auto clamp = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 256.0)); };
    out.x0 = clamp(std::floor(a.left - view_x));
    out.x1 = clamp(std::ceil(a.right - view_x));
    out.y0 = clamp(256 - std::ceil(a.bottom - view_y));
    out.y1 = clamp(256 - std::floor(a.top - view_y));
    return out.x1 > out.x0 && out.y1 > out.y0;
}

// Whether a box lies wholly outside the area, a unit of room kept for rounding. Boxes whose
// corners are not numbers are kept.
bool misses(const area& b, const area& a) {
    return b.right < a.left - 1 || b.left > a.right + 1 || b.bottom < a.top - 1 ||
           b.top > a.bottom + 1;
}

bool misses(const rect& b, const area& a) {
    return misses(area{std::min(b.left, b.left + b.width), std::min(b.top, b.top + b.height),
                       std::max(b.left, b.left + b.width), std::max(b.top, b.top + b.height)},
                  a);
}

// Where map_text::draw lays out the text's glyphs.
bool misses(const map_text& t, const area& a) {
    const lumo::text_span s =
        lumo::measure_text(t.text.c_str(), t.x, map_text::size, map_text::align);
    return misses(area{s.left, t.y, s.right, t.y + map_text::size}, a);
}

} // namespace

void play_scene::draw() {
    // A scene built without a window has no programs; nothing can be drawn then.
    if (!post_shader || !lumo::color_shader || !lumo::basic_shader) return;

    clear_picture(plain_drawing);
    glViewport(0, 0, 256, 256);
    lumo::set_projection(view_size, view_size);

    // The picture jumps in a random direction with the shake and sags with its square.
    float view_x = camera_x, view_y = camera_y;
    if (player) {
        const float a = randomf(0, 6.2831855f);
        const float s = player->get_shake();
        view_x += s * std::cos(a);
        view_y += s * std::sin(a) + 1.5f * s * s;
    }
    glTranslatef(-view_x, -view_y, 0);
    const light* disc = shadow_caster;
    const float r = disc ? disc->get_size() : 0;
    const float disc_side = disc ? 2 * r : 0;
    const bool player_alive = player && player->get_state() == player_state::alive;

    // Each light alone: its shadows go to the stencil, then one box paints the light wherever
    // the stencil stayed 0 and returns the stencil to 0 for the next light. The scissor keeps
    // all of that to where the light can show; outside it the box would add nothing, and the
    // stencil there is never touched.
    const area view{view_x, view_y, view_x + view_size, view_y + view_size};
    glEnable(GL_STENCIL_TEST);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    if (!plain_drawing) glEnable(GL_SCISSOR_TEST);
    for (const light& l : lights) {
        const float lx = l.get_x(), ly = l.get_y(), size = l.get_size();
        float d = 0;
        if (disc) {
            d = calc_distance(lx, ly, disc->get_x(), disc->get_y());
            if (r >= d) continue;
        }
        const float reach = painted_reach(size);
        const area lit =
            plain_drawing
                ? view
                : area{std::max(view.left, lx - reach), std::max(view.top, ly - reach),
                       std::min(view.right, lx + reach), std::min(view.bottom, ly + reach)};
        const std::vector<std::uint32_t>* near = nullptr;
        if (!plain_drawing) {
            pixel_box box;
            if (!pixels_of(lit, view_x, view_y, box)) continue;
            // A shadow lands on a point only through an edge that crosses the way from the
            // light to it, so edges outside the box around the light and the lit area are out.
            constexpr float slack = 2;
            near = &drawn_edges.meeting(
                segments, std::min(lx, lit.left) - slack, std::min(ly, lit.top) - slack,
                std::max(lx, lit.right) + slack, std::max(ly, lit.bottom) + slack);
            // Where the shadows cover the box whole the light paints nothing: a light shut in
            // by walls keeps to the part of the view it can see.
            shadows_seen.start(box);
            for (std::uint32_t i : *near) {
                shadow_strip strip;
                if (!segments[i]->make_shadow_strip(lx, ly, size, strip)) continue;
                for (int k = 0; k < 4; ++k) {
                    strip.x[k] -= view_x;
                    strip.y[k] = view_size - (strip.y[k] - view_y);
                }
                shadows_seen.add(strip.x, strip.y);
            }
            if (!shadows_seen.uncovered(box)) continue;
            glScissor(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
        }
        lumo::color_shader->use(0);
        glColorMask(false, false, false, false);
        glStencilFunc(GL_ALWAYS, 1, 0xFF);
        if (plain_drawing) {
            for (const segment* s : segments) s->draw_shadow(lx, ly, size);
        } else {
            for (std::uint32_t i : *near) segments[i]->draw_shadow(lx, ly, size);
        }
        if (disc) {
            disc_shadow(l, *disc, r, d);
            shadow_shader->use(0);
            lumo::draw_box(disc->get_x() - r, disc->get_y() - r, disc_side, disc_side);
        }
        glColorMask(true, true, true, true);
        glPushMatrix();
        glLoadIdentity();
        light_shader->use(0, static_cast<double>(lx - view_x), static_cast<double>(ly - view_y),
                          static_cast<double>(size));
        if (player_alive && !l.is_exit()) {
            // The body's own shadow, in light colours, only where no other shadow lies; it marks
            // the stencil so that the box below leaves it alone.
            glStencilFunc(GL_NOTEQUAL, 1, 0xFF);
            const float px = player->get_x() - view_x, py = player->get_y() - view_y;
            const segment body(px, py + 4, px, py + 4 - player->get_height());
            body.draw_shadow(lx - view_x, ly - view_y, size);
        }
        glStencilFunc(GL_EQUAL, 0, 0xFF);
        if (l.is_exit())
            glColor4f(0, 0, 1, 0.3f);
        else
            glColor4f(1, 1, 1, 0.3f);
        lumo::draw_box(0, 0, view_size, view_size);
        glPopMatrix();
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    if (disc) {
        glColor4f(0, 0, 0, 0);
        light_shader->use(0, static_cast<double>(disc->get_x() - view_x),
                          static_cast<double>(disc->get_y() - view_y), static_cast<double>(r));
        lumo::draw_box(disc->get_x() - r, disc->get_y() - r, disc_side, disc_side);
    }

    // The light picture, which the blocks read; it stays the bound texture until they are drawn.
    lumo::force_framebuffer_dimensions(256, 256);
    lumo::save_buffer(0);
    glViewport(0, 0, 256, 256);

    const float map_right = 10.0f * (width + 24);
    const float map_bottom = 10.0f * height;
    lumo::color_shader->use(0);
    black_gradient(-240, map_right, map_bottom, 10.0f * (height + 16), 0, 1);

    block_shader->use(0, static_cast<double>(10.0f * height + 20 - view_y + 4));
    if (!plain_drawing) set_blending(false);
    for (const rect* b : rects)
        if (plain_drawing || !misses(*b, view)) b->draw();
    set_blending(true);

    text_shader->use(0);
    const float seconds = player ? static_cast<float>(player->get_life_frames()) / 60 : 0;
    for (const map_text* t : map_texts)
        if (plain_drawing || !misses(*t, view)) t->draw(seconds);

    // The ability light, last in the list while it exists, gets no sprite. Whether it is there
    // was decided at the start of the frame: the player's light size may have changed since.
    glColor4f(0, 0, 0, 1);
    lumo::basic_shader->use(0);
    if (light_texture) light_texture->use();
    std::size_t sprites = lights.size();
    if (ability_light_listed && sprites > 0) --sprites;
    for (std::size_t i = 0; i < sprites; ++i) lights[i].draw_sprite();

    lumo::color_shader->use(0);
    if (player) player->draw();

    glLoadIdentity();
    black_gradient(0, view_size, 0, 100, 0.3f, 0);

    const bool dead = player && player->get_state() != player_state::alive;
    if (paused || dead || (ending && result != play_result::level_completed)) {
        pause_shader->use(0);
        if (!plain_drawing) set_blending(false);
        lumo::redraw_framebuffer(false);
        set_blending(true);
        glViewport(0, 0, 256, 256);
    }

    lumo::basic_shader->use(0);
    pause_menu.draw();
    for (const menu_item* m :
         {title_item, paused_item, petrified_item, fallen_item, completed_item})
        if (m) m->draw(true, true);

    const bool noise = frame <= 9 || fade <= 9;
    end_picture({post_shader, ending ? 3.0 * fade - 30 : static_cast<double>(frame),
                 noise_fade_shader, static_cast<double>(std::min<std::uint32_t>(fade, frame)),
                 noise, pinkie_shader, 1.1, pink_theme},
                plain_drawing);
}
