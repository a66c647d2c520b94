// The short scripted scene after the last level of an episode: the episode's name and
// "Completed!", then lines about the pink theme with sounds and shakes, then the rush toward
// the viewer. Depends on: menu, maths, draw, texture, shader, text, key reader, settings files,
// sound.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumo {
class texture;
class shader;
} // namespace lumo
class menu_item;
class sound;

enum class completion_result : std::uint8_t {
    running = 0,
    theme_on = 1,
    theme_off = 2,
    finished = 3,
    closing = 4
};

class completion_line {
  public:
    std::string text;
    float y;

    completion_line(const char* text, float y);
    void draw() const;
};

class completion_scene {
  public:
    static constexpr std::uint16_t theme_on_frame = 580;
    static constexpr std::uint16_t theme_off_frame = 940;
    static constexpr std::uint16_t last_frame = 1020;

    std::vector<completion_line> lines;
    std::unique_ptr<menu_item> name_item;
    std::unique_ptr<menu_item> completed_item;
    std::unique_ptr<lumo::texture> title_image;
    std::unique_ptr<lumo::texture> pink_image;
    std::unique_ptr<lumo::shader> noise_fade;
    std::unique_ptr<sound> scene1_sound;
    std::unique_ptr<sound> scene2_sound;
    bool theme_was_on;
    bool unlocked_before;
    float reveal = -0.1f;
    float shake = 0;
    std::uint16_t frame = 0;
    bool show_title_image = false;
    bool show_pink_image = false;
    bool show_both_images = false;

    // Reads the theme state first: construct it before the theme is recorded as unlocked.
    explicit completion_scene(const char* episode);
    ~completion_scene();
    completion_scene(const completion_scene&) = delete;
    completion_scene& operator=(const completion_scene&) = delete;

    // One frame of the script; ESC (through player_key_reader) skips to the closing part.
    completion_result update();
    void draw() const;
};
