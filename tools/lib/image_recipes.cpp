// Drawing rules of the game's images (see image_recipes.h).
// Depends on: canvas.h.
#include "image_recipes.h"

#include "synth.h" // only its seeded generator

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace image_recipes {

using namespace canvas_art;

namespace {

constexpr float pi = 3.14159265f;

// ---- font atlas ----

canvas font_atlas(font& mono) {
    canvas atlas(2048, 512);
    // A drawn glyph is 0.3848684211 of its height wide while a cell is 39 / 76 = 0.513: the
    // glyphs are stored a third wider than they are so that they show in proportion.
    const float em_y = 48.0f, em_x = em_y * (39.0f / 76.0f) / 0.3848684211f;
    mono.set_size(em_x, em_y);
    mono.set_embolden(em_x * atlas_embolden, em_y * atlas_embolden);
    const int baseline = 55; // from the cell's top: room for the tallest and deepest marks
    for (int code = 33; code < 127; ++code) {
        // Thickened, the widest glyphs pass their cell's sides: they are cut at them, or
        // their neighbours would show a sliver of them.
        canvas cell(cell_width, cell_height);
        mono.glyph(cell, (unsigned long)code, (cell_width - mono.advance(code)) * 0.5f, baseline);
        int col = code % cells_per_row, row = code / cells_per_row;
        for (int y = 0; y < cell_height; ++y)
            for (int x = 0; x < cell_width; ++x)
                atlas.at(col * cell_width + x, row * cell_height + y) = cell.at(x, y);
    }
    return atlas;
}

// ---- the player: an 11 x 11 silhouette facing right ----

struct limb {
    float thigh, bend; // thigh angle from straight down (forward positive), knee bend
};
struct arm {
    float upper, bend; // upper arm angle from straight down (forward positive), elbow bend
};
struct pose {
    float lean = 0.05f;  // torso lean forward, radians
    float crouch = 0.0f; // how far the hip sinks (units)
    limb legs[2] = {{0.05f, 0.1f}, {-0.05f, 0.1f}};
    arm arms[2] = {{0.15f, -0.4f}, {-0.1f, -0.3f}};
    float scarf = 0.3f; // scarf tail angle above horizontal, behind the neck
    bool airborne = false;
    float lift = 0.0f;  // extra height above the ground when airborne
    float chest = 0.0f; // the torso drawn this much longer (breathing in)
};

canvas player_frame(const pose& p) {
    const float thigh = 2.3f, shin = 2.3f, upper = 1.7f, fore = 1.6f, torso = 2.8f;
    struct pt {
        float x, y;
    };
    auto step = [](pt a, float angle, float len) {
        return pt{a.x + len * std::sin(angle), a.y + len * std::cos(angle)};
    };
    pt hip{5.3f, 0.0f};
    pt knees[2], feet[2];
    float lowest = 0.0f;
    for (int i = 0; i < 2; ++i) {
        knees[i] = step(hip, p.legs[i].thigh, thigh);
        feet[i] = step(knees[i], p.legs[i].thigh - p.legs[i].bend, shin);
        lowest = std::max(lowest, feet[i].y);
    }
    // Stand on the bottom row (or hang in the air); the drawing code moves the whole frame.
    float ground = p.airborne ? 9.6f - p.lift : 10.85f;
    float dy = ground - lowest;
    hip.y += dy;
    for (int i = 0; i < 2; ++i) knees[i].y += dy, feet[i].y += dy;
    pt shoulder = step(hip, pi - p.lean, torso + p.chest);
    pt head = step(shoulder, pi - p.lean * 1.3f, 1.75f);
    head.x += 0.3f;
    pt elbows[2], hands[2];
    for (int i = 0; i < 2; ++i) {
        elbows[i] = step(shoulder, p.arms[i].upper, upper);
        hands[i] = step(elbows[i], p.arms[i].upper - p.arms[i].bend, fore);
    }
    pt neck{(shoulder.x + head.x) * 0.5f, (shoulder.y + head.y) * 0.5f + 0.3f};
    pt tail{neck.x - 2.6f * std::cos(p.scarf), neck.y - 2.6f * std::sin(p.scarf)};

    // Tested at pixel centres, with limbs at least a pixel wide so none of them breaks up:
    // crisp under nearest filtering, black through its alpha when the game draws it.
    auto inside = [&](float x, float y) {
        float d = circle(x, y, head.x, head.y, 1.45f);
        d = std::min(d, segment(x, y, shoulder.x, shoulder.y, hip.x, hip.y, 0.95f));
        for (int i = 0; i < 2; ++i) {
            d = std::min(d, segment(x, y, hip.x, hip.y, knees[i].x, knees[i].y, 0.75f));
            d = std::min(d, segment(x, y, knees[i].x, knees[i].y, feet[i].x, feet[i].y, 0.72f));
            d = std::min(d, segment(x, y, feet[i].x, feet[i].y, feet[i].x + 0.8f, feet[i].y, 0.6f));
            d = std::min(d, segment(x, y, shoulder.x, shoulder.y, elbows[i].x, elbows[i].y, 0.72f));
            d = std::min(d, segment(x, y, elbows[i].x, elbows[i].y, hands[i].x, hands[i].y, 0.72f));
        }
        d = std::min(d, segment(x, y, neck.x, neck.y, tail.x, tail.y, 0.6f));
        return d < 0.0f;
    };
    canvas c(11, 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            if (inside(x + 0.5f, y + 0.5f)) c.at(x, y) = {0.08f, 0.05f, 0.04f, 1.0f};
    return c;
}

pose run_pose(int i) {
    float ph = 2 * pi * i / 12.0f, s = std::sin(ph);
    pose p;
    p.lean = 0.22f;
    for (int k = 0; k < 2; ++k) {
        float sk = k == 0 ? s : -s;
        float ck = k == 0 ? std::cos(ph) : -std::cos(ph);
        // The leg swinging forward folds at the knee; the one pushing back stays long.
        p.legs[k] = {0.75f * sk, 0.25f + 0.9f * std::max(0.0f, ck)};
        p.arms[k] = {-0.8f * sk, -0.9f};
    }
    p.scarf = 0.25f + 0.2f * std::sin(2 * ph);
    return p;
}

pose jump_pose(int i) {
    pose p;
    p.airborne = true;
    float t = i / 18.0f;
    if (i < 4) { // push-off: legs straighten, arms swing up
        float u = i / 3.0f;
        p.legs[0] = {0.1f, 0.6f * (1 - u)};
        p.legs[1] = {-0.15f, 0.5f * (1 - u)};
        p.arms[0] = {0.3f + 2.3f * u, -0.3f};
        p.arms[1] = {0.1f - 2.3f * u, 0.3f};
        p.lift = 0.3f * u;
    } else if (i < 11) { // rising, legs trailing
        p.legs[0] = {0.2f, 0.5f};
        p.legs[1] = {-0.35f, 0.8f};
        p.arms[0] = {2.4f, -0.2f};
        p.arms[1] = {-2.3f, 0.3f};
        p.lift = 0.8f;
    } else { // tucking: knees up to the chest
        float u = (i - 11) / 7.0f;
        p.legs[0] = {0.2f + 1.2f * u, 0.5f + 1.8f * u};
        p.legs[1] = {-0.2f + 1.1f * u, 0.8f + 1.6f * u};
        p.arms[0] = {2.4f - 1.4f * u, -0.4f - 0.8f * u};
        p.arms[1] = {-2.3f + 3.0f * u, 0.3f - 1.1f * u};
        p.lean = 0.05f + 0.3f * u;
        p.lift = 0.8f + 0.6f * u;
    }
    p.scarf = -0.5f - 0.4f * t; // trailing downward as the body rises
    return p;
}

pose stand_pose(int i) {
    pose p;
    float breath = (i == 1 || i == 2) ? 1.0f : 0.0f;
    p.crouch = 0.0f;
    p.legs[0] = {0.08f, 0.1f + 0.15f * (1 - breath)};
    p.legs[1] = {-0.08f, 0.1f + 0.15f * (1 - breath)};
    p.chest = 0.7f * breath;
    p.arms[0] = {0.12f + 0.35f * breath, -0.35f};
    p.arms[1] = {-0.1f - 0.1f * breath, -0.3f};
    p.scarf = 0.15f + 0.15f * breath;
    return p;
}

pose fall_pose(int i) {
    pose p;
    p.airborne = true;
    p.lift = 0.4f;
    float ph = 2 * pi * i / 33.0f;
    p.arms[0] = {2.3f + 0.45f * std::sin(2 * ph), -0.5f + 0.3f * std::sin(ph)};
    p.arms[1] = {-2.1f + 0.45f * std::sin(2 * ph + 1.0f), 0.4f};
    p.legs[0] = {0.3f + 0.15f * std::sin(ph), 0.5f + 0.2f * std::cos(ph)};
    p.legs[1] = {-0.3f - 0.15f * std::sin(ph), 0.4f + 0.2f * std::sin(ph)};
    p.lean = -0.05f;
    p.scarf = 1.3f + 0.25f * std::sin(3 * ph); // blown upward
    return p;
}

pose land_pose(int k) {
    // The squash follows the game's landing height: deepest at the middle frame.
    double t = (3 * k + 1) / 24.0;
    float squash = float(1.0 - (0.95 + 1.9 * t * (t - 1)) / 0.95); // 0 upright .. 0.5 deepest
    pose p;
    float c = std::clamp(squash * 2.0f, 0.0f, 1.0f);
    p.legs[0] = {0.2f + 1.25f * c, 0.3f + 2.3f * c};
    p.legs[1] = {0.0f + 1.1f * c, 0.3f + 2.2f * c};
    p.arms[0] = {0.4f + 0.9f * c, -0.4f};
    p.arms[1] = {-0.3f - 0.6f * c, -0.2f};
    p.lean = 0.1f + 0.45f * c;
    p.scarf = 0.6f - 0.5f * c;
    return p;
}

// ---- icons and sprites ----

// The ability icons rest 9 units in front of the viewer under a 65 degree view, 1.6 units
// wide: 256 * 1.6 / (18 * tan(32.5 degrees)) = 35.7 pixels of the 256 x 256 picture.
constexpr int icon_size = 36;

// Both icons are laid out on a 32-unit grid and drawn at icon_size pixels.
canvas light_icon() {
    canvas c(icon_size, icon_size);
    const float unit = icon_size / 32.0f, centre = icon_size * 0.5f;
    for (int y = 0; y < icon_size; ++y)
        for (int x = 0; x < icon_size; ++x) {
            float dx = (x + 0.5f - centre) / unit, dy = (y + 0.5f - centre) / unit;
            float r = std::hypot(dx, dy), ang = std::atan2(dy, dx);
            float rays = std::pow(std::max(0.0f, std::cos(ang * 4.0f)), 8.0f) * 1.4f;
            float glow = std::exp(-r / 4.5f);
            float ray = rays * std::clamp(1.0f - r / 15.0f, 0.0f, 1.0f);
            float v = std::clamp(glow * 1.6f + ray * 0.8f, 0.0f, 1.0f);
            if (r > 15.5f) v = 0;
            color hot{1.0f, 0.97f, 0.8f, 1}, warm{1.0f, 0.6f, 0.15f, 1};
            color col = lerp(warm, hot, std::clamp(1.0f - r / 7.0f, 0.0f, 1.0f));
            col.a = v;
            c.at(x, y) = col;
        }
    return c;
}

canvas shadow_icon() {
    canvas c(icon_size, icon_size);
    const float unit = icon_size / 32.0f, centre = icon_size * 0.5f;
    for (int y = 0; y < icon_size; ++y)
        for (int x = 0; x < icon_size; ++x) {
            float r = std::hypot(x + 0.5f - centre, y + 0.5f - centre) / unit;
            color corona{0.62f, 0.45f, 1.0f, std::clamp((14.5f - r) / 4.5f, 0.0f, 1.0f)};
            c.at(x, y) = r < 14.5f ? corona : color{};
        }
    c.fill([&](float x, float y) { return circle(x, y, centre, centre, 10.0f * unit); },
           [&](float x, float y) {
               float lift = std::clamp((x - y) / (40.0f * unit), 0.0f, 0.1f); // faint edge light
               return color{0.07f + lift, 0.04f + lift, 0.1f + lift, 1};
           });
    return c;
}

canvas light_sprite() {
    canvas c(3, 3);
    const float a[3][3] = {{0.35f, 0.8f, 0.35f}, {0.8f, 1.0f, 0.8f}, {0.35f, 0.8f, 0.35f}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) c.at(x, y) = {1.0f, 0.85f, 0.5f, a[y][x]};
    return c;
}

// ---- title header ----

float hash_noise(int x, int y, uint64_t seed) {
    synth::rng r(seed * 1000003u + uint64_t(x) * 7919u + uint64_t(y) * 104729u);
    return r.unit();
}

float smooth_noise(float x, float y, uint64_t seed) {
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - ix, fy = y - iy;
    fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
    float a = hash_noise(ix, iy, seed), b = hash_noise(ix + 1, iy, seed);
    float c = hash_noise(ix, iy + 1, seed), d = hash_noise(ix + 1, iy + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

canvas title_plate() {
    canvas c(256, 64);
    // A smouldering band of charcoal, ragged at its ends, with a glowing seam.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            float u = (x + 0.5f) / 256.0f, v = (y + 0.5f) / 64.0f;
            float n = smooth_noise(x / 9.0f, y / 6.0f, 3) * 0.6f +
                      smooth_noise(x / 3.0f, y / 3.0f, 4) * 0.4f;
            float ends = std::min(u, 1 - u) * 7.0f - 0.15f + 0.5f * (n - 0.5f);
            float band = 1.0f - std::fabs(v - 0.5f) / 0.46f + 0.3f * (n - 0.5f);
            float a = std::clamp(std::min(ends, band) * 4.0f, 0.0f, 1.0f) * 0.92f;
            color coal{0.09f + 0.06f * n, 0.05f + 0.03f * n, 0.04f, a};
            // Ember cracks where the noise runs along a narrow ridge.
            float crack = 1.0f - std::fabs(smooth_noise(x / 14.0f, y / 5.0f, 5) - 0.5f) * 14.0f;
            if (crack > 0 && a > 0.5f)
                coal = lerp(coal, color{1.0f, 0.42f, 0.08f, a}, crack * 0.8f);
            c.at(x, y) = coal;
        }
    // The seam of light along the band, brightest in the middle.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            float u = (x + 0.5f) / 256.0f;
            float d = std::fabs(y + 0.5f - 44.0f);
            float reach = std::clamp(1.0f - std::fabs(u - 0.5f) * 2.2f, 0.0f, 1.0f);
            float g = std::exp(-d * d / 3.0f) * reach;
            c.blend(x, y, {1.0f, 0.78f, 0.4f, 1}, std::clamp(g * 1.2f, 0.0f, 1.0f));
        }
    // A flame standing on the seam: its glow first, then the flame itself.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            float d = std::hypot((x + 0.5f - 128.0f) / 1.6f, y + 0.5f - 30.0f);
            c.blend(x, y, {1.0f, 0.55f, 0.15f, 1}, 0.5f * std::exp(-d / 8.0f));
        }
    c.fill(
        [](float x, float y) {
            float dy = (y - 42.0f) / 36.0f; // 0 at the base, -1 at the tip
            float w = dy > 0 ? 8.0f * (1 - dy * 6) : 8.0f * (1 + dy) * (1 + dy * 0.2f);
            if (w <= 0.0f) return 1.0f;
            float sway = 3.0f * dy * dy * std::sin(dy * 5.0f);
            return std::fabs(x - 128.0f - sway) - w;
        },
        [](float x, float y) {
            float t = std::clamp((y - 6.0f) / 36.0f, 0.0f, 1.0f);
            float core = std::clamp(1.0f - std::fabs(x - 128.0f) / 5.0f, 0.0f, 1.0f) * t;
            color c = lerp(color{0.95f, 0.25f, 0.05f, 1}, color{1.0f, 0.7f, 0.2f, 1}, t);
            return lerp(c, color{1.0f, 0.96f, 0.8f, 1}, core);
        });
    // Ash drifting over it.
    synth::rng r(77);
    for (int k = 0; k < 70; ++k) {
        int x = r.below(256), y = r.below(58) + 2;
        c.blend(x, y, {0.75f, 0.7f, 0.66f, 1}, r.range(0.2f, 0.7f));
    }
    return c;
}

// A word in warm letters with a dark rim: `top` at the letters' top, `bottom` at their feet.
canvas word(font& bold, const std::string& text, int w, int h, float em_x, float em_y, color top,
            color bottom, color rim, int align) {
    bold.set_size(em_x, em_y);
    canvas mask = bold.text(text);
    canvas c(w, h);
    int x0 = align == 0 ? 1 : align == 1 ? (w - mask.width) / 2 : w - 1 - mask.width;
    int y0 = (h - mask.height) / 2;
    canvas grown(mask.width + 4, mask.height + 4);
    grown.draw(mask, 2, 2);
    canvas outline = dilate(grown, 1);
    for (int y = 0; y < outline.height; ++y)
        for (int x = 0; x < outline.width; ++x)
            c.blend(x0 - 2 + x, y0 - 2 + y, rim, outline.at(x, y).a);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            float t = mask.height > 1 ? float(y) / float(mask.height - 1) : 0.0f;
            c.blend(x0 + x, y0 + y, lerp(top, bottom, t), mask.at(x, y).a);
        }
    return c;
}

canvas change_badge(font& bold) {
    canvas c(50, 50);
    // A starburst seal: white, since the game tints it red when it draws it.
    c.fill(
        [](float x, float y) {
            float dx = x - 25, dy = y - 25;
            float ang = std::atan2(dy, dx);
            return std::hypot(dx, dy) - (22.0f + 2.2f * std::cos(ang * 14.0f));
        },
        [](float, float) {
            return color{0.92f, 0.92f, 0.92f, 1};
        });
    c.fill([](float x, float y) { return std::fabs(circle(x, y, 25, 25, 18.0f)) - 0.6f; },
           [](float, float) {
               return color{0.35f, 0.35f, 0.35f, 1};
           });
    for (auto line : {std::pair<const char*, int>{"NEW", 18}, {"THEME", 31}}) {
        bold.set_size(line.second == 18 ? 11.0f : 9.0f, line.second == 18 ? 12.0f : 10.0f);
        canvas m = bold.text(line.first);
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x)
                c.blend((50 - m.width) / 2 + x, line.second - m.height / 2 + y,
                        {0.08f, 0.08f, 0.08f, 1}, m.at(x, y).a);
    }
    return c;
}

canvas keycap(int w, int h) {
    canvas c(w, h);
    c.fill(
        [&](float x, float y) { return rounded_box(x, y, 0.5f, 0.5f, w - 0.5f, h - 0.5f, 3.0f); },
        [](float, float) {
            return color{0.22f, 0.16f, 0.13f, 1};
        });
    c.fill(
        [&](float x, float y) { return rounded_box(x, y, 1.5f, 1.5f, w - 1.5f, h - 3.0f, 2.5f); },
        [&](float, float y) {
            return lerp(color{0.98f, 0.93f, 0.84f, 1}, color{0.8f, 0.72f, 0.62f, 1}, y / h);
        });
    return c;
}

canvas arrow_key(bool up) {
    canvas c = keycap(20, 20);
    c.fill(
        [&](float x, float y) {
            float cy = 9.0f, yy = up ? y : 2 * cy - y; // mirror for the down arrow
            float half = (yy - 5.0f) * 0.8f;           // widens downward from the tip
            if (yy < 5.0f || yy > 12.0f) return 1.0f;
            return std::fabs(x - 10.0f) - half;
        },
        [](float, float) {
            return color{0.2f, 0.12f, 0.08f, 1};
        });
    return c;
}

canvas enter_key() {
    canvas c = keycap(40, 20);
    const color ink{0.2f, 0.12f, 0.08f, 1};
    // The return arrow: down from the upper right, then left to an arrow head.
    c.fill(
        [](float x, float y) {
            float d = segment(x, y, 27.0f, 4.5f, 27.0f, 11.0f, 1.0f);
            d = std::min(d, segment(x, y, 27.0f, 11.0f, 13.0f, 11.0f, 1.0f));
            d = std::min(d, segment(x, y, 12.5f, 11.0f, 16.5f, 7.5f, 1.0f));
            d = std::min(d, segment(x, y, 12.5f, 11.0f, 16.5f, 14.5f, 1.0f));
            return d;
        },
        [&](float, float) { return ink; });
    return c;
}

} // namespace

std::vector<image> render_all(const std::string& font_dir) {
    font mono(font_dir + "/" + atlas_face);
    font bold(font_dir + "/DejaVuSans-Bold.ttf");
    std::vector<image> out;
    out.push_back({"font.imf", font_atlas(mono)});
    auto frames = [&](const char* prefix, int n, pose (*make)(int)) {
        for (int i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%02i.imf", prefix, i);
            out.push_back({name, player_frame(make(i))});
        }
    };
    frames("run", 12, run_pose);
    frames("jump", 19, jump_pose);
    frames("stand", 4, stand_pose);
    frames("fall", 33, fall_pose);
    frames("land", 8, land_pose);
    out.push_back({"1.imf", light_icon()});
    out.push_back({"2.imf", shadow_icon()});
    out.push_back({"light.imf", light_sprite()});
    out.push_back({"ashfall.imf", title_plate()});
    // CINDER ends at the right of its picture and VAST starts near the left of its own: where
    // the two meet in the header they read as one name.
    const color rim{0.12f, 0.04f, 0.02f, 1};
    out.push_back({"spark.imf", word(bold, "CINDER", 64, 32, 12.5f, 22.0f, {1.0f, 0.85f, 0.35f, 1},
                                     {0.9f, 0.25f, 0.05f, 1}, rim, 2)});
    canvas vast = word(bold, "VAST", 64, 32, 12.5f, 22.0f, {1.0f, 0.97f, 0.8f, 1},
                       {1.0f, 0.62f, 0.2f, 1}, rim, 0);
    canvas shifted(64, 32);
    shifted.draw(vast, 12, 0);
    out.push_back({"glow.imf", shifted});
    out.push_back({"pink.imf", word(bold, "PINK", 160, 40, 40.0f, 44.0f, {1.0f, 0.84f, 0.95f, 1},
                                    {0.95f, 0.3f, 0.65f, 1}, {0.35f, 0.05f, 0.22f, 1}, 1)});
    out.push_back({"change.imf", change_badge(bold)});
    out.push_back({"button_up.imf", arrow_key(true)});
    out.push_back({"button_down.imf", arrow_key(false)});
    out.push_back({"button_enter.imf", enter_key()});
    return out;
}

} // namespace image_recipes
