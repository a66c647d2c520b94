// One level being played from its first frame to its result: the frame loop, the pause menu and
// the dead player's menu, checkpoints with matching light states, the exit and the ending fade.
// Depends on: menu, level elements, collision map, player, key reader, map file, edge grid and
// shadow cover (the drawing's), sound, settings files, window, frame clock, shader, texture.
#pragma once
#include "world/collision_map.h"
#include "world/edge_grid.h"
#include "world/level_elements.h"
#include "scenes/menu.h"
#include "world/player.h"
#include "world/shadow_cover.h"

#include <cstdint>
#include <vector>

namespace lumo {
class shader;
class texture;
} // namespace lumo
class sound;

enum class play_result : std::uint8_t {
    window_closed = 0,
    quit_to_menu = 1,
    restart_level = 2,
    level_completed = 3
};

// Whether the window has the focus and whether it is still open, unless a test puts its own
// here. With no window open at all nothing can lose the focus, so the default then says yes.
extern bool (*play_window_active)();
extern bool (*play_window_opened)();

class play_scene {
  public:
    struct stepped_t {};
    static constexpr stepped_t stepped{};

    // Builds the scene, then runs the whole level.
    play_scene(sound* music, const char* episode, std::uint8_t level);
    // Builds only; the caller steps it with step_frame.
    play_scene(sound* music, const char* episode, std::uint8_t level, stepped_t);
    // An empty scene that holds no level yet and runs nothing.
    play_scene();
    ~play_scene();
    play_scene(const play_scene&) = delete;
    play_scene& operator=(const play_scene&) = delete;

    // One frame's logic: everything of a loop turn except the clock's wait, the buffer swap or
    // event pump and the closed-window test. Draws only when `drawing` (needs an open window).
    // True when the run is over.
    bool step_frame(bool drawing);
    // The end of a loop turn after the event pump: a closed window ends the run, whatever
    // result was set before. Gives the loop's new `done`.
    bool finish_frame(bool done);
    void draw();
    std::uint8_t get_result() const { return static_cast<std::uint8_t>(result); }
    void open_pause_menu(bool full);
    void close_pause_menu();
    void load_checkpoint();
    void run();
    void load_map(const char* path);

    menu pause_menu;
    menu_item* title_item = nullptr;
    menu_item* paused_item = nullptr;
    menu_item* petrified_item = nullptr;
    menu_item* fallen_item = nullptr;
    menu_item* completed_item = nullptr;
    std::vector<map_text*> map_texts;
    std::vector<rect*> rects;
    std::vector<segment*> segments;
    // What `rects` and `segments` point into, each made in one allocation by the map loader.
    std::vector<rect> rect_storage;
    std::vector<segment> segment_storage;
    std::vector<light> lights;
    light* shadow_caster = nullptr;
    class player* player = nullptr;
    collision_map* collision = nullptr;
    // Null when the scene was built without a window (nothing is drawn then).
    lumo::shader* post_shader = nullptr;
    lumo::shader* noise_fade_shader = nullptr;
    lumo::shader* pinkie_shader = nullptr;
    lumo::shader* block_shader = nullptr;
    lumo::shader* light_shader = nullptr;
    lumo::shader* shadow_shader = nullptr;
    lumo::shader* pause_shader = nullptr;
    lumo::shader* text_shader = nullptr;
    lumo::texture* light_texture = nullptr;
    sound* music = nullptr;
    sound* win_sound = nullptr;
    sound* move_sound = nullptr;
    sound* select_sound = nullptr;
    sound* select2_sound = nullptr;
    float camera_x = 0, camera_y = 0;
    char* grid = nullptr;
    std::uint16_t width = 0, height = 0;
    float exit_x = -1000, exit_y = -1000;
    std::uint32_t frame = 0;
    bool ending = false;
    std::uint8_t fade = 70;
    std::uint8_t selection = 0;
    play_result result = play_result::window_closed;
    bool paused = false;
    bool waiting_for_key = false;
    bool pink_theme = false;

    // Set at the start so that keys still held from the menu do nothing until released.
    bool action_latch = true;
    bool navigation_latch = true;
    // The ability light is the last of `lights` during this frame.
    bool ability_light_listed = false;
    // Draws every light over the whole view with every edge, block and text, clears the whole
    // window, blends in every pass and keeps the post pass apart from the final stretch: the plain
    // form, kept for comparison.
    bool plain_drawing = false;

  private:
    edge_grid drawn_edges;
    shadow_cover shadows_seen;

    void build(sound* music, const char* episode, std::uint8_t level);
    void release();
    void step_input_and_world();
};
