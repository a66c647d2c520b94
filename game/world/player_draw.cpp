// The player's drawing: the animated silhouette chosen by its state of motion, the two ability
// icons flying out after a use and back as they recharge, and the silhouette's height.
// Depends on: player, maths (mix), draw, shader, texture, OpenGL.
#include "world/player.h"

#include "draw.h"
#include "maths.h"
#include "shader.h"
#include "texture.h"

#include <GL/glew.h>

#include <algorithm>

namespace {

constexpr std::uint32_t squash_frames = 23;

bool running(const player& p) {
    return !p.jumping && p.vy <= 0.5f && p.left_key != p.right_key;
}

// Where the run cycle lifts the body: 2 at the top of a stride, 1 beside it, 0 otherwise.
int run_lift(std::uint32_t anim_counter) {
    const std::uint32_t i = (anim_counter / 3) % 12;
    if (i == 0 || i == 6) return 2;
    if (i == 1 || i == 5 || i == 7 || i == 11) return 1;
    return 0;
}

void draw_icon(const player& p, const lumo::texture* image, std::uint16_t cooldown, float rest_x,
               float out_x) {
    const icon_pose pose = ability_icon_pose(cooldown, rest_x, out_x);
    glColor4f(1, 1, 1, pose.alpha);
    const lumo::shader* program = pose.program == 1   ? p.regen_shader
                                  : pose.program == 2 ? p.regen2_shader
                                                      : lumo::basic_shader;
    if (program) {
        if (pose.program == 0)
            program->use(0);
        else
            program->use(0, static_cast<double>(pose.time));
    }
    glLoadIdentity();
    glTranslatef(pose.x, pose.y, pose.z);
    if (pose.angle != 0) glRotatef(pose.angle, 1, 2, 0);
    if (image) lumo::draw_image(*image, -0.8f, 0.8f, 1.6f, -1.6f);
}

} // namespace

icon_pose ability_icon_pose(std::uint16_t cooldown, float rest_x, float out_x) {
    const float c = cooldown;
    icon_pose pose{};
    pose.alpha = std::max(mix(60, 150, 0.5f, 0, c), 0.05f);
    if (cooldown <= 59) {
        pose.program = 1;
        pose.time = c;
    } else if (cooldown <= 439) {
        pose.program = 0;
    } else {
        pose.program = 2;
        pose.time = c - 500;
    }
    if (cooldown <= 439) {
        pose.x = std::max(mix(60, 120, rest_x, out_x, c), rest_x);
        pose.y = std::min(mix(60, 120, 4.4f, 2.4f, c), 4.4f);
        pose.z = std::max(mix(60, 120, -9, -5, c), -9.0f);
        pose.angle = std::max(mix(60, 120, 0, 70, c), 0.0f);
    } else {
        pose.x = rest_x;
        pose.y = 4.4f;
        pose.z = -9;
        pose.angle = 0;
    }
    return pose;
}

float player::get_height() const {
    if (landing_frames <= squash_frames) {
        const double t = landing_frames / 24.0;
        return static_cast<float>(11 * (0.95 + 1.9 * t * (t - 1)));
    }
    if (!running(*this)) return 10.45f;
    const float heights[] = {10.45f, 10.95f, 11.45f};
    return heights[run_lift(anim_counter)];
}

void player::choose_frame(lumo::texture*& frame, float& bob) const {
    bob = 0;
    if (landing_frames <= squash_frames) {
        frame = land_frames[landing_frames / 3];
        return;
    }
    if (jumping) {
        const std::uint32_t j = (anim_counter / 3) % 256;
        if (j <= 18) {
            frame = jump_frames[j];
            return;
        }
    }
    // A jump past its last frame shows the fall cycle, as a fall does. The counter is unsigned,
    // so a fall that starts below 57 wraps around.
    if (jumping || vy > 0.5f) {
        frame = fall_frames[((anim_counter - 57u) / 3) % fall_frame_count];
        return;
    }
    if (left_key != right_key) {
        frame = run_frames[(anim_counter / 3) % run_frame_count];
        bob = -0.5f * static_cast<float>(run_lift(anim_counter));
        return;
    }
    frame = stand_frames[(anim_counter / 20) % stand_frame_count];
}

void player::draw() {
    const bool alive = state == player_state::alive;
    glColor4f(0, 0, 0, alive ? 1.0f : 0.6f);
    if (lumo::basic_shader) lumo::basic_shader->use(0);

    if (alive) {
        choose_frame(current_frame, current_bob);
    } else if (!current_frame) {
        // Dead before it was ever drawn alive: nothing to keep yet.
        current_frame = land_frames[0];
        current_bob = 0;
    }
    const float top = y + current_bob - 11 + 4;
    if (current_frame) {
        if (facing_right)
            lumo::draw_image(*current_frame, x - 5.5f, top, 11, 11);
        else
            lumo::draw_image(*current_frame, x + 5.5f, top, -11, 11);
    }

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    lumo::set_fov(65, 1, 0.1, 10);
    glPushMatrix();
    draw_icon(*this, light_icon, light_cooldown, -4.4f, -2.4f);
    draw_icon(*this, shadow_icon, shadow_cooldown, -2.6f, -1.1f);

    if (lumo::color_shader) lumo::color_shader->use(0);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
