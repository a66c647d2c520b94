// The three-second opening screen: the maker's label, white on black, turning away as the face
// of a cube onto the menus' green background. Depends on: maker, window, draw, texture, shader,
// text, frame clock, frame copies (framework), settings files, sound.
#include "scenes/splash.h"

#include <GL/glew.h>

#include "draw.h"
#include "fps.h"
#include "framebuffer.h"
#include "scenes/maker.h"
#include "maths.h"
#include "files/settings_files.h"
#include "shader.h"
#include "audio/sound.h"
#include "text.h"
#include "texture.h"
#include "window.h"

namespace {

constexpr int window_size = 512;
constexpr int backdrop_size = 256;

void use_basic_shader() {
    if (lumo::basic_shader) lumo::basic_shader->use(0);
}

std::unique_ptr<lumo::shader> program(const char* vertex, const char* fragment, bool random,
                                      const char* uniform) {
    auto p = std::make_unique<lumo::shader>(vertex, fragment, random);
    p->add_uniform(0, uniform);
    return p;
}

} // namespace

std::string splash_label() {
    return std::string("Plumwerk by ") + maker_name;
}

splash::splash() : pink(pink_theme_on()) {
    label_copy = std::make_unique<lumo::texture>(true);
    backdrop_copy = std::make_unique<lumo::texture>(true);
    post_program = program("no_color.vrt", "post.frag", true, "time");
    splash_program = program("splash.vrt", "splash.frag", false, "time");
    pink_program = program("no_color.vrt", "pinkie.frag", false, "amount");
    glEnable(GL_CULL_FACE);
    lumo::force_framebuffer_dimensions(backdrop_size, backdrop_size);
    // Every drawn frame, the first included, lays out its label in the unit square.
    lumo::set_projection(1, 1);
}

splash::~splash() = default;

void splash::step() {
    if (n < pass_count) ++n;
}

float splash::turn_degrees(std::uint8_t n) {
    return maxf(mix(150, 180, 0, 90, n), 0);
}

float splash::post_time(std::uint8_t n) {
    return float(int(n) - int(pass_count));
}

float splash::pink_amount(std::uint8_t n) {
    return mix(140, 170, 0, 1, n);
}

void splash::draw_label() {
    lumo::set_projection(1, 1);
    glViewport(0, 0, window_size, window_size);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    use_basic_shader();
    glColor4f(1, 1, 1, 1);
    lumo::draw_text(splash_label().c_str(), 0.5f, 0.35f, 0.1f, 1);
}

void splash::draw() const {
    // The menus' background, post-processed, for the side face.
    if (n > 150) {
        glViewport(0, 0, backdrop_size, backdrop_size);
        glClearColor(0, 150.0f / 255, 75.0f / 255, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        post_program->use(0, double(post_time(n)));
        // The pink pass of the previous frame set the copy size back to automatic.
        if (pink) lumo::force_framebuffer_dimensions(backdrop_size, backdrop_size);
        lumo::redraw_framebuffer(false);
        backdrop_copy->use();
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, backdrop_size, backdrop_size, 0);
    }

    draw_label();
    label_copy->use();
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, window_size, window_size, 0);

    // An unturned face 1.57 units away spans just the 65 degree field: the copy fills the window.
    lumo::set_fov(65, 1, 0.1, 10);
    glClear(GL_COLOR_BUFFER_BIT);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0, 0, -2.57f);
    glRotatef(turn_degrees(n), 0, -1, 0);

    splash_program->use(0, double(n));
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0, 0);
    glVertex3f(-1, -1, 1);
    glTexCoord2f(1, 0);
    glVertex3f(1, -1, 1);
    glTexCoord2f(0, 1);
    glVertex3f(-1, 1, 1);
    glTexCoord2f(1, 1);
    glVertex3f(1, 1, 1);
    glEnd();

    use_basic_shader();
    if (n > 150) {
        backdrop_copy->use();
        glBegin(GL_TRIANGLE_STRIP);
        glTexCoord2f(0, 0);
        glVertex3f(1, 1, 1);
        glTexCoord2f(1, 0);
        glVertex3f(1, -1, 1);
        glTexCoord2f(0, 1);
        glVertex3f(1, 1, -1);
        glTexCoord2f(1, 1);
        glVertex3f(1, -1, -1);
        glEnd();
    }
    glPopMatrix();

    if (pink && n > 140) {
        pink_program->use(0, double(pink_amount(n)));
        lumo::force_framebuffer_dimensions(0, 0);
        lumo::redraw_framebuffer(false);
        use_basic_shader();
    }
    lumo::set_projection(1, 1);
}

void splash::finish() {
    glDisable(GL_CULL_FACE);
    lumo::force_framebuffer_dimensions(0, 0);
}

bool show_splash() {
    splash s;
    lumo::fps clock(60.0);
    for (;;) {
        s.step();
        if (clock.draw_frame()) {
            s.draw();
            clock.draw();
            lumo::swap_frame();
        } else {
            lumo::poll_events();
        }
        // Culling and the forced copy size stay as they are: the program is ending.
        if (!lumo::window_opened()) return false;
        audio_update();
        clock.wait();
        if (s.done()) {
            s.finish();
            return true;
        }
    }
}
