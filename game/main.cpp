// The program: start-up, the splash, then menus and the levels of the chosen episode in turn
// until the player quits or closes the window; the one place that catches exceptions.
// Depends on: the framework, settings files, sound, splash, the scene sequence.
#include "archive.h"
#include "fps.h"
#include "log.h"
#include "scenes/scene_sequence.h"
#include "audio/music_names.h"
#include "files/settings_files.h"
#include "audio/sound.h"
#include "scenes/splash.h"
#include "texture.h"
#include "window.h"

#include <GL/gl.h>

#include <exception>

int main() {
    try {
        lumo::set_antialiasing(0);
        lumo::set_stencil_bits(8);
        lumo::set_caption("Cindervast");
        lumo::set_texture_wrap(0x2900);
        lumo::set_texture_filter(0x2600);
        lumo::set_texture_mipmap(2);
        lumo::set_fps_draw(fps_counter_enabled());
        lumo::set_fps_draw_size(0.07f);
        lumo::set_log_file(log_file_enabled() ? "LOG.txt" : nullptr);
        lumo::set_error_log_file("ERROR LOG.txt");
        lumo::set_image_bnd("content/images.bnd");
        lumo::set_shader_bnd("content/shaders.bnd");
        if (!lumo::open_window(512, 512, false)) throw lumo::get_error_string();
        audio_init();

        sound* menu_music = new_music(menu_music_file);
        menu_music->play();
        sound* completion_music = new_music(completion_music_file);

        if (show_splash()) {
            glClearColor(0, 150 / 255.0f, 75 / 255.0f, 1);
            run_scenes(menu_music, completion_music);
        }

        delete menu_music;
        delete completion_music;
        audio_close();
        lumo::quit();
        return 0;
    } catch (const char* text) {
        lumo::print_exception(text);
    } catch (const std::exception& e) {
        lumo::print_exception(e);
    } catch (...) {
        lumo::print_exception("An unknown error occurred!");
    }
    // A failure must not look like success to the shell or a launcher.
    return 1;
}
