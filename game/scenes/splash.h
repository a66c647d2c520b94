// The three-second opening screen: the maker's label, white on black, turning away as the face
// of a cube onto the menus' green background. Depends on: maker, window, draw, texture, shader,
// text, frame clock, frame copies (framework), settings files, sound.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace lumo {
class texture;
class shader;
} // namespace lumo

// "Plumwerk by " and the maker's name.
std::string splash_label();

// The state of one run; needs the open window. show_splash's loop only calls step and draw.
class splash {
  public:
    static constexpr std::uint8_t pass_count = 180;

    bool pink;
    std::unique_ptr<lumo::texture> label_copy;
    std::unique_ptr<lumo::texture> backdrop_copy;
    std::unique_ptr<lumo::shader> post_program;
    std::unique_ptr<lumo::shader> splash_program;
    std::unique_ptr<lumo::shader> pink_program;
    std::uint8_t n = 0;

    // Reads the theme, makes the copies and programs, turns on back-face culling, fixes the
    // frame-copy size at 256 x 256 and sets the unit projection.
    splash();
    ~splash();
    splash(const splash&) = delete;
    splash& operator=(const splash&) = delete;

    // Counts the next pass.
    void step();
    // Draws pass n, up to but not including the frame clock's figures and the swap.
    void draw() const;
    // The label pass: the whole window black, the label white, laid out in the unit projection.
    static void draw_label();
    bool done() const { return n >= pass_count; }
    // After the last pass: culling off, the frame-copy size automatic again.
    void finish();

    // Turn of the cube about the vertical axis in degrees: 0 up to pass 150, 3 a pass after.
    static float turn_degrees(std::uint8_t n);
    // Time of the background program from pass 151: -29 then up to 0 at pass 180.
    static float post_time(std::uint8_t n);
    // Strength of the pink pass from pass 141, unclamped: 1 at pass 170.
    static float pink_amount(std::uint8_t n);
};

// 180 passes at 60 a second; false as soon as the window has been closed.
bool show_splash();
