// The credits roll of the credits page: 22 timed lines whose characters fly in, rest, drift off
// and fade, and a quick smeared rewind. Depends on: maths, draw, text (framework).
#include "scenes/credits.h"

#include <GL/glew.h>

#include "draw.h"
#include "scenes/maker.h"
#include "maths.h"
#include "text.h"

#include <algorithm>
#include <cstring>

namespace {

// Credit characters rest this far in front of the viewer.
constexpr float rest_depth = 9;
constexpr float glyph_height = 1.4f;
constexpr float heading_y = -2.0f;
constexpr float name_y = -0.5f;

} // namespace

const std::vector<credit_entry>& credit_timeline() {
    static const std::vector<credit_entry> timeline = {
        {"Game created by", 60, 380, heading_y},
        {maker_name, 90, 410, name_y},
        {"Character animations by", 340, 660, heading_y},
        {maker_name, 370, 690, name_y},
        {"Music by:", 620, 2330, heading_y},
        // The game's own tracks, in alphabetical order.
        {"Afterglow", 650, 860, name_y},
        {"Ashlight", 800, 1010, name_y},
        {"Dusk", 950, 1160, name_y},
        {"Embers", 1100, 1310, name_y},
        {"Halo", 1250, 1460, name_y},
        {"Kindling", 1400, 1610, name_y},
        {"Lantern", 1550, 1760, name_y},
        {"Penumbra", 1700, 1910, name_y},
        {"Tinder", 1850, 2060, name_y},
        {"Umbra", 2000, 2210, name_y},
        {"Wick", 2150, 2360, name_y},
        {"Libraries used:", 2290, 2500, heading_y},
        // What actually makes the sound: SDL2 plays it, Xiph.Org's libraries decode it.
        {"SDL2 audio output and", 2440, 2760, heading_y},
        {"Xiph.Org's Ogg Vorbis", 2470, 2790, name_y},
        {"OpenGL", 2720, 3040, heading_y},
        {"Extension Wrangler", 2750, 3070, name_y},
        {"OpenGL Framework", 3000, 3320, heading_y},
    };
    return timeline;
}

float credit_char::depth(float s) const {
    if (s < in_end) return 15.0f * float(smooth_transition(mix(in_start, in_end, 1, 0, s)));
    if (s <= out_start) return 0;
    return -8.0f * float(smooth_transition(mix(out_end, out_start, 1, 0, s)));
}

float credit_char::alpha(float f) const {
    return std::min(mix(out_start, out_end, 1.2f, 0, f), 0.6f);
}

credit_line::credit_line(const char* text, std::uint16_t start, std::uint16_t end, float y)
    : start(start), end(end), y(y) {
    // The roll's loops count characters with 8 bits.
    const int n = text ? int(std::min<std::size_t>(std::strlen(text), 255)) : 0;
    chars.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        credit_char c;
        c.ch = text[i];
        // The four draws in this order for every character.
        c.in_start = std::uint16_t(start + randomi(0, 20));
        c.out_end = std::uint16_t(end - randomi(0, 20));
        c.in_end = std::uint16_t(c.in_start + randomi(45, 75));
        c.out_start = std::uint16_t(c.out_end - randomi(45, 75));
        c.x = mix(-1, float(n), -float(n) / 4, float(n) / 4, float(i));
        chars.push_back(c);
    }
}

void credit_line::draw(std::int16_t frame, std::int16_t step_size) const {
    if (!shown_at(frame)) return;
    const float f = frame;
    for (const credit_char& c : chars) {
        glColor4f(0, 0.05f, 0.3f, c.alpha(f));
        // Three samples along the path: coinciding at rest, smeared apart while rewinding.
        for (float s : {f - float(step_size), f, f + float(step_size)}) {
            glLoadIdentity();
            glScalef(1, -1, 1);
            glTranslatef(0, 0, c.depth(s) - rest_depth);
            lumo::draw_char(c.ch, c.x, y, glyph_height, 1);
        }
    }
}

credits::credits() {
    const auto& timeline = credit_timeline();
    lines.reserve(timeline.size());
    for (const credit_entry& e : timeline) lines.emplace_back(e.text, e.start, e.end, e.y);
}

void credits::step(bool forward) {
    if (forward) {
        frame = std::int16_t(frame + 1);
        if (frame > last_frame) frame = 0;
        step_size = 1;
        return;
    }
    // 2 + 0.038 x frame, truncated; in whole numbers so that 1000 gives exactly 40.
    const int s = 2 + 38 * int(std::max<std::int16_t>(frame, 0)) / 1000;
    frame = std::int16_t(std::max(int(frame) - s, 0));
    step_size = std::int16_t(s);
}

void credits::draw() const {
    // Far plane 20: characters drifting 17 units away stay visible.
    lumo::set_fov(65, 1, 0.1, 20);
    glPushMatrix();
    for (const credit_line& l : lines) l.draw(frame, step_size);
    glPopMatrix();
}
