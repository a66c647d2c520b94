// The animated top of every menu frame: logo, the two words that meet in a burst, the pink
// title with its embers, the version text, the turning page heading, the key hints while the
// left mouse button is held. Depends on: maths, draw, texture, shader, text, window (mouse),
// sound.
#include "scenes/title_header.h"

#include <GL/glew.h>

#include "draw.h"
#include "maths.h"
#include "audio/scene_sound.h"
#include "shader.h"
#include "audio/sound.h"
#include "text.h"
#include "texture.h"
#include "window.h"

#include <algorithm>
#include <cstring>
#include <limits>

int (*title_mouse_reader)(int button) = lumo::get_mouse_button;

namespace {

constexpr int burst_size = 100;
constexpr int embers_per_frame = 10;
constexpr std::uint8_t ember_life = 50;
constexpr float step_slack = 1e-3f;

void use_program(lumo::shader* p) {
    if (p) p->use(0);
}

std::unique_ptr<lumo::texture> image(const char* name) {
    return std::make_unique<lumo::texture>(name, true, true);
}

std::unique_ptr<lumo::shader> burn_program(const char* fragment) {
    auto p = std::make_unique<lumo::shader>("no_color.vrt", fragment, true);
    p->add_uniform(0, "time");
    return p;
}

void draw_points(const std::vector<title_particle>& list) {
    glBegin(GL_POINTS);
    for (const title_particle& p : list) p.emit_vertex();
    glEnd();
}

} // namespace

title_particle::title_particle(bool kind, float x, float y)
    : kind(kind), x(x), y(y), vx(0), vy(0), age(0) {
    if (kind) {
        vx = randomf(-0.5f, 0.5f);
        return;
    }
    // The sign first, then the speed, then the slant: the order of the draws is fixed.
    const float sign = randomi(0, 1) == 0 ? 1.0f : -1.0f;
    vx = sign * randomf(-0.1f, 1.5f);
    vy = vx * randomf(-0.5f, 0.5f);
}

bool title_particle::update() {
    if (kind) {
        ++age;
        if (age >= ember_life) return false;
        vy -= randomf(0.01f, 0.04f);
        x += vx;
        y += vy;
        return true;
    }
    vx *= 0.97f;
    vy *= 0.95f;
    x += vx;
    y += vy;
    return true;
}

void title_particle::emit_vertex() const {
    // Blue at birth turning cyan; opaque until age 40 (alpha above 1), then fading.
    if (kind) glColor4f(0, float(age) / ember_life, 1, mix(40, 50, 1, 0, age));
    glVertex2f(x, y);
}

title_header::title_header(bool pink_on, bool episode_completed)
    : pink_blend(pink_on ? 100.0f : 0.0f), pink(pink_on),
      show_change(episode_completed && !pink_on) {
    logo_image = image("ashfall.imf");
    spark_image = image("spark.imf");
    glow_image = image("glow.imf");
    pink_image = image("pink.imf");
    change_image = image("change.imf");
    button_up_image = image("button_up.imf");
    button_down_image = image("button_down.imf");
    button_enter_image = image("button_enter.imf");
    title_shader = burn_program("title.frag");
    title2_shader = burn_program("title2.frag");
    fall_sound = std::make_unique<sound>("content/sound/fall2.ogg", false, false);
    burn_sound = std::make_unique<sound>("content/sound/burn.ogg", true, false);
    old_heading[0] = '\0';
    heading[0] = '\0';
}

title_header::~title_header() {
    logo_image.reset();
    spark_image.reset();
    glow_image.reset();
    pink_image.reset();
    change_image.reset();
    button_up_image.reset();
    button_down_image.reset();
    button_enter_image.reset();
    title_shader.reset();
    title2_shader.reset();
    fall_sound.reset();
    burn_sound.reset();
}

void title_header::set_heading(const char* text) {
    // A heading still turning away keeps turning; only the incoming text is replaced.
    if (heading_turn >= 0) {
        std::memcpy(old_heading, heading, sizeof heading);
        heading_turn = std::int8_t(-heading_turn);
    }
    if (!text) {
        has_heading = false;
        heading[0] = '\0';
        return;
    }
    if (text[0] == '\0') {
        closing = true;
        open_counter = std::min<std::uint32_t>(open_counter, 120);
    } else {
        closing = false;
    }
    has_heading = true;
    std::strncpy(heading, text, heading_chars);
    heading[heading_chars] = '\0';
}

void title_header::update() {
    if (closing) {
        if (open_counter > 0) --open_counter;
    } else if (open_counter < std::numeric_limits<std::uint32_t>::max()) {
        ++open_counter;
    }
    if (heading_turn != 30) ++heading_turn;

    if (!has_heading) {
        // Both levels move in whole steps from whole numbers, so the sum meets 1 exactly: the
        // frame in which the two words meet.
        if (word_shift() == 1) {
            if (pink) {
                back_particles.clear();
            } else {
                for (int i = 0; i < burst_size; ++i)
                    back_particles.emplace_back(false, 128.0f, randomf(56, 72));
                scene_sound_play(*fall_sound);
            }
        }
        // Held at 0 so that the float steps land where whole ones would: 0 after 150 updates,
        // and back at 60 exactly 60 updates into a heading.
        if (logo_time > 0) logo_time = std::max(logo_time - 0.4f, 0.0f);
        if (hide_level > 0) hide_level -= 1;
    } else {
        if (hide_level == 1) back_particles.clear();
        if (logo_time < 60) {
            logo_time += 1;
            if (hide_level < 100) hide_level += 1;
        } else if (pink) {
            // The pink title burns out completely, with its embers.
            if (hide_level < 100) hide_level += 1;
        } else {
            hide_level = 100;
        }
    }

    pink_blend = pink ? std::min(pink_blend + 1, 100.0f) : std::max(pink_blend - 1, 0.0f);

    std::size_t kept = 0;
    for (std::size_t i = 0; i < front_particles.size(); ++i)
        if (front_particles[i].update()) front_particles[kept++] = front_particles[i];
    front_particles.erase(front_particles.begin() + std::ptrdiff_t(kept), front_particles.end());
    for (title_particle& p : back_particles) p.update();

    // Embers rise from a line that sweeps across the pink title while it burns.
    const int n = int(pink_time());
    if (n >= 21 && n <= 79)
        for (int i = 0; i < embers_per_frame; ++i)
            front_particles.emplace_back(true, randomf(48, 208), mix(0, 100, 40, 80, float(n)));

    // The limits allow for the rounding of the float steps: thirty steps of 0.02 reach 0.6.
    if (title_mouse_reader(lumo::mouse::left)) {
        if (flash < 0.6f - step_slack) flash += 0.02f;
        if (hint_alpha < 3 - step_slack) hint_alpha += 0.3f;
    } else {
        if (flash > step_slack) flash -= 0.02f;
        if (hint_alpha > step_slack) hint_alpha -= 0.04f;
    }

    const float p = pink_time();
    const bool burning = (15 < logo_time && logo_time < 45) || (25 < p && p < 75);
    if (burning && !burn_playing) {
        scene_sound_play(*burn_sound);
        burn_playing = true;
    } else if (!burning && burn_playing) {
        scene_sound_stop(*burn_sound);
        burn_playing = false;
    }
}

void title_header::draw() const {
    lumo::set_projection(256, 256);
    if (hint_alpha > step_slack) {
        use_program(lumo::basic_shader);
        glColor4f(1, 1, 1, hint_alpha);
        lumo::draw_image(*button_up_image, 16, 106, 20, 20);
        lumo::draw_image(*button_down_image, 16, 130, 20, 20);
        lumo::draw_image(*button_enter_image, 208, 118, 40, 20);
    }

    use_program(lumo::color_shader);
    glColor4f(1, 1, 1, 1);
    draw_points(back_particles);

    const float s = word_shift();
    if (hide_level < 99) {
        title_shader->use(0, double(logo_time));
        lumo::draw_image(*logo_image, 0, 0, 256, 64);
        title2_shader->use(0, double(pink_time()));
        lumo::draw_image(*pink_image, 48, 42, 160, 40);
        use_program(lumo::basic_shader);
        const float angle = mix(30, 0, 4, 0.07f, s);
        lumo::draw_rotated_image(*spark_image, mix(30, 0, -200, 103, s), 64, 32, 64, angle);
        lumo::draw_rotated_image(*glow_image, mix(30, 0, 456, 152, s), 64, 32, 64, angle);
        if (show_change) {
            glColor4f(mix(30, 0, 1, 0.5f, hide_level), 0, 0, 1);
            const float f = std::max(hide_level - 26, 0.0f);
            lumo::draw_rotated_image(*change_image, 218, mix(30, 0, 450, 120, f), 50, 50,
                                     mix(30, 0, 1.5f, 0.15f, f));
        }
    } else {
        use_program(lumo::basic_shader);
    }

    // The version text swings up about the picture's left edge while the menu opens.
    glPushMatrix();
    glColor4f(0, 0, 0, 1);
    glLoadIdentity();
    glTranslatef(0, 242, 0);
    glRotatef(mix(0, 120, 150, 0, float(std::min<std::uint32_t>(open_counter, 120))), 0, 0, 1);
    lumo::draw_text("Version 1.0", 8, -7.5f, 15, 0);

    // The heading turns over like a card about the x axis.
    lumo::set_fov(65, 1, 0.1, 10);
    glLoadIdentity();
    glScalef(1, -1, 1);
    glTranslatef(0, -4, -6);
    if (heading_turn < 0) {
        glRotatef(mix(-30, 0, -30, -150, heading_turn), 1, 0, 0);
        lumo::draw_text(old_heading, 0, 0, 2, 1);
    } else {
        glRotatef(mix(0, 30, -150, -30, heading_turn), 1, 0, 0);
        lumo::draw_text(heading, 0, 0, 2, 1);
    }
    glPopMatrix();

    lumo::set_projection(256, 256);
    use_program(lumo::color_shader);
    draw_points(front_particles);
}

void title_header::draw_flash() const {
    if (flash <= step_slack) return;
    use_program(lumo::color_shader);
    glColor4f(1, 0, 0, flash);
    lumo::draw_box(0, 0, 1, 1);
    use_program(lumo::basic_shader);
}
