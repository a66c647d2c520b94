// The menus between levels: the main, episodes, levels, settings and credits pages, the theme
// switch, and the completion scene first after an episode. Depends on: menu, title header,
// credits, completion scene, final passes, key reader, settings and map files, sound, the
// framework, folder listing.
#pragma once
#include "scenes/credits.h"
#include "scenes/menu.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumo {
class shader;
}
class sound;
class title_header;
class completion_scene;

enum class menu_mode : std::uint8_t { first_start = 0, back_from_level = 1, episode_completed = 2 };

enum class menu_page : std::uint8_t {
    main_menu = 0,
    episodes = 1,
    levels = 2,
    settings = 3,
    credits = 4
};

class menu_scene {
  public:
    // Builds the scene, then runs its frame loop; returns when a level was chosen, the player
    // quit, or the window was closed.
    menu_scene(sound* music, menu_mode mode, const char* last_episode);
    // Builds only: the caller steps the scene with step_frame (tests, no window needed).
    struct stepped_t {};
    static constexpr stepped_t stepped{};
    menu_scene(sound* music, menu_mode mode, const char* last_episode, stepped_t);
    ~menu_scene();
    menu_scene(const menu_scene&) = delete;
    menu_scene& operator=(const menu_scene&) = delete;

    bool start_requested() const { return start; }
    // Valid while the scene lives.
    const char* chosen_episode() const { return episode; }
    std::uint8_t chosen_level() const { return level; }
    std::uint8_t level_count() const { return episode_levels; }
    void stop_music();

    // One frame's logic, everything of a loop turn but the drawing, the pump and the wait; true
    // when this frame is the last (the leaving fade is over).
    bool step_frame();
    // The window went away: nothing is started, and the loop ends after this frame.
    void window_closed();
    void draw();

    // Longest episode folder name that fits `episode`.
    static constexpr std::size_t max_episode_name = 49;
    // A page's list is one scrolling column, which the menu keeps within 128 lines.
    static constexpr std::size_t max_list_entries = menu::max_column_index + 1;

    menu page_menu;
    title_header* header = nullptr;
    completion_scene* completion = nullptr;
    credits credits_roll;
    lumo::shader* post_shader = nullptr;
    lumo::shader* noise_fade_shader = nullptr;
    lumo::shader* pinkie_shader = nullptr;
    sound* music;
    sound* move_sound = nullptr;
    sound* move2_sound = nullptr;
    sound* select_sound = nullptr;
    sound* select2_sound = nullptr;
    sound* select3_sound = nullptr;
    menu_mode mode;
    std::uint32_t frame = 0;
    bool leaving = false;
    std::uint8_t fade = 70;
    menu_page page = menu_page::main_menu;
    std::uint8_t selection = 0;
    std::int32_t volume_repeat = 0;
    std::uint8_t music_volume = 0;
    std::uint8_t sound_volume = 0;
    bool start = false;
    char episode[max_episode_name + 1] = {};
    std::uint8_t level = 0;
    std::uint8_t episode_levels = 0;
    std::vector<std::string> episodes;
    std::uint8_t unlocked_levels = 0;
    bool pink_unlocked = false;
    bool pink_on = false;
    float theme_blend = -0.01f;
    // Clears the whole window, blends in every pass and keeps the post pass apart from the final
    // stretch: the plain form, kept for comparison.
    bool plain_drawing = false;

  private:
    void build(const char* last_episode);
    void run();
    void clear_items();
    void show_main();
    void show_episodes();
    void show_levels();
    void show_settings();
    void show_credits();
    void read_navigation();
    void read_volume_keys();
    void read_action_keys();
    void choose(bool back);
    void change_theme();
    void react_to_completion();
    void quit_menu();

    bool navigation_latch = true;
    bool action_latch = true;
};
