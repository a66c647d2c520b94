// The short scripted scene after the last level of an episode: the episode's name and
// "Completed!", then lines about the pink theme with sounds and shakes, then the rush toward
// the viewer. Depends on: menu, maths, draw, texture, shader, text, key reader, settings files,
// sound.
#include "scenes/completion_scene.h"

#include <GL/glew.h>

#include "draw.h"
#include "maths.h"
#include "scenes/menu.h"
#include "world/key_reader.h"
#include "audio/scene_sound.h"
#include "files/settings_files.h"
#include "shader.h"
#include "audio/sound.h"
#include "text.h"
#include "texture.h"
#include "window.h"

#include <algorithm>

namespace {

enum class script { first_unlock, repeat_unlock, theme_on };

constexpr float event_shake = 0.4f;
constexpr std::uint16_t items_in_from = 41;
constexpr std::uint16_t items_out_from = 300;
constexpr std::uint16_t reveal_from = 361;

} // namespace

completion_line::completion_line(const char* text, float y) : text(text ? text : ""), y(y) {}

void completion_line::draw() const {
    lumo::draw_text(text.c_str(), 0, y, 0.8f, 1);
}

completion_scene::completion_scene(const char* episode) {
    // Read before the menu scene records the theme as unlocked.
    theme_was_on = pink_theme_on();
    unlocked_before = pink_theme_unlocked();
    name_item = std::make_unique<menu_item>(episode ? episode : "", 0.0f, -1.7f, 12.0f, true, 1.8f);
    completed_item = std::make_unique<menu_item>("Completed!", 0.0f, 1.3f, 12.0f, true, 1.8f);
    title_image = std::make_unique<lumo::texture>("ashfall.imf", true, true);
    pink_image = std::make_unique<lumo::texture>("pink.imf", true, true);
    noise_fade = std::make_unique<lumo::shader>("no_color.vrt", "noise_fade.frag", true);
    noise_fade->add_uniform(0, "time");
    scene1_sound = std::make_unique<sound>("content/sound/scene1.ogg", false, false);
    scene2_sound = std::make_unique<sound>("content/sound/scene2.ogg", false, false);
}

completion_scene::~completion_scene() {
    name_item.reset();
    completed_item.reset();
    title_image.reset();
    pink_image.reset();
    noise_fade.reset();
    scene1_sound.reset();
    scene2_sound.reset();
}

completion_result completion_scene::update() {
    const script kind = theme_was_on      ? script::theme_on
                        : unlocked_before ? script::repeat_unlock
                                          : script::first_unlock;
    ++frame;

    // With the theme on, the shake of the frame-580 event is held until frame 640.
    const bool held = kind == script::theme_on && frame >= 581 && frame <= 639;
    if (!held) shake = std::max(shake - 0.03f, 0.0f);

    if (frame >= reveal_from) reveal += 1;

    auto event = [&](float amount, sound& s) {
        shake = amount;
        scene_sound_play(s);
    };
    switch (frame) {
    case 420:
        if (kind == script::theme_on) {
            lines.emplace_back("You just completed", -3.2f);
            lines.emplace_back("an episode", -2.3f);
        } else {
            lines.emplace_back("You have unlocked", kind == script::first_unlock ? -2.5f : -3.2f);
        }
        event(event_shake, *scene1_sound);
        break;
    case 470:
        if (kind == script::repeat_unlock) {
            lines.emplace_back("no, wait", -2.3f);
            event(0.2f, *scene1_sound);
        }
        break;
    case 500:
        if (kind == script::first_unlock)
            show_title_image = true;
        else
            lines.emplace_back(kind == script::repeat_unlock ? "You already had unlocked" : "in",
                               -1.4f);
        event(event_shake, *scene1_sound);
        break;
    case theme_on_frame:
        if (kind == script::first_unlock)
            show_pink_image = true;
        else
            show_both_images = true;
        event(event_shake, kind == script::theme_on ? *scene2_sound : *scene1_sound);
        break;
    case 700:
        lines.emplace_back("theme!", kind == script::first_unlock ? 0.8f : 1.9f);
        event(event_shake, *scene1_sound);
        break;
    default:
        break;
    }

    // The two items fly in and settle, and fly out from frame 300; before frame 41 leaving
    // keeps them hidden.
    if (frame >= items_in_from && frame < items_out_from) {
        name_item->update();
        completed_item->update();
    } else {
        name_item->update_leaving(1.0f);
        completed_item->update_leaving(1.0f);
    }

    // Events of this call have already run with the old frame number.
    if (player_key_reader(lumo::key::esc) && frame < theme_off_frame) frame = theme_off_frame;

    if (kind != script::theme_on) {
        if (frame == theme_on_frame) return completion_result::theme_on;
        if (frame == theme_off_frame) return completion_result::theme_off;
    }
    if (frame == last_frame) return completion_result::finished;
    if (frame > theme_off_frame) return completion_result::closing;
    return completion_result::running;
}

void completion_scene::draw() const {
    noise_fade->use(0, double(reveal));
    lumo::set_projection(1, 1);
    lumo::draw_box(0, 0, 1, 1);

    if (lumo::basic_shader) lumo::basic_shader->use(0);
    glColor4f(1, 1, 1, 1);
    lumo::set_fov(65, 1, 0.1, 10);
    glPushMatrix();
    name_item->draw(false, false);
    completed_item->draw(false, false);

    // After frame 940 the plane rushes toward the viewer and passes it at frame 980.
    const float z = frame <= theme_off_frame ? -6.0f : mix(940, 980, 0, 6, frame) - 6;
    const float dx = randomf(-shake, shake);
    const float dy = randomf(-shake, shake);
    glLoadIdentity();
    glScalef(1, -1, 1);
    glTranslatef(dx, dy, z);

    glColor4f(0, 0, 0, 1);
    for (const completion_line& l : lines) l.draw();

    glColor4f(1, 1, 1, 1);
    if (show_title_image) lumo::draw_image(*title_image, -3.2f, -1.5f, 6.4f, 1.6f);
    if (show_pink_image) lumo::draw_image(*pink_image, -2, -0.3f, 4, 1);
    if (show_both_images) {
        lumo::draw_image(*title_image, -3.2f, -0.4f, 6.4f, 1.6f);
        lumo::draw_image(*pink_image, -2, 0.8f, 4, 1);
    }
    glPopMatrix();
}
