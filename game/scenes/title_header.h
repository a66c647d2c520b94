// The animated top of every menu frame: logo, the two words that meet in a burst, the pink
// title with its embers, the version text, the turning page heading, the key hints while the
// left mouse button is held. Depends on: maths, draw, texture, shader, text, window (mouse),
// sound.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumo {
class texture;
class shader;
} // namespace lumo
class sound;

// Where the header reads the mouse buttons (non-zero while held): the window, unless a test
// puts its own here.
extern int (*title_mouse_reader)(int button);

struct title_particle {
    // false: white burst particle that slows and never dies; true: ember that rises and dies
    // at age 50.
    bool kind;
    float x;
    float y;
    float vx;
    float vy;
    std::uint8_t age;

    title_particle(bool kind, float x, float y);
    // false when the particle died in this call (it is then not moved).
    bool update();
    void emit_vertex() const;
};

class title_header {
  public:
    static constexpr std::size_t heading_chars = 14;

    std::vector<title_particle> front_particles;
    std::vector<title_particle> back_particles;
    std::unique_ptr<lumo::texture> logo_image;
    std::unique_ptr<lumo::texture> spark_image;
    std::unique_ptr<lumo::texture> glow_image;
    std::unique_ptr<lumo::texture> pink_image;
    std::unique_ptr<lumo::texture> change_image;
    std::unique_ptr<lumo::texture> button_up_image;
    std::unique_ptr<lumo::texture> button_down_image;
    std::unique_ptr<lumo::texture> button_enter_image;
    std::unique_ptr<lumo::shader> title_shader;
    std::unique_ptr<lumo::shader> title2_shader;
    std::unique_ptr<sound> fall_sound;
    std::unique_ptr<sound> burn_sound;
    bool burn_playing = false;
    bool has_heading = false;
    char old_heading[heading_chars + 1] = {};
    char heading[heading_chars + 1] = {};
    std::uint32_t open_counter = 0;
    // Below 0 the old heading turns away; 0 to 30 the current one turns in; rests at 30.
    std::int8_t heading_turn = 0;
    float logo_time = 60;
    // 0: logo group in place; 100: fully away.
    float hide_level = 100;
    float pink_blend;
    bool closing = false;
    bool pink;
    float flash = 0;
    float hint_alpha = 0;
    bool show_change;

    title_header(bool pink_on, bool episode_completed);
    ~title_header();
    title_header(const title_header&) = delete;
    title_header& operator=(const title_header&) = delete;

    // null: no heading (main page); "": the menu is being left; any other text: that heading
    // (cut to 14 characters).
    void set_heading(const char* text);
    void set_pink_theme(bool on) { pink = on; }
    void update();
    void draw() const;
    void draw_flash() const;

    // 0 while the words stand in place, 30 and more when they are off the picture.
    float word_shift() const { return hide_level + pink_blend; }
    // 0 while the pink title is fully shown, 100 when it is fully away.
    float pink_time() const { return 100 + hide_level - pink_blend; }
};
