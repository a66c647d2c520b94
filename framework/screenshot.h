// Screenshots: F5 or F12 saves the picture as a 24-bit BMP, the work spread over frame pumps.
// Depends on: window (resolution, keys), loggers, OpenGL read-back, the platform's safe file
// writing.
#pragma once
#include <cstdint>
#include <memory>
#include <ostream>

namespace lumo {

class screenshot_c {
  public:
    screenshot_c();
    ~screenshot_c();
    screenshot_c(const screenshot_c&) = delete;
    screenshot_c& operator=(const screenshot_c&) = delete;

    // Completes a save under way, then starts one to this file name.
    void take_screenshot(const char* name);
    // Completes a save under way, then starts one to a numbered file; a negative number takes
    // the first free one.
    void take_screenshot(int number);
    // Once per frame pump: one step of a save under way, then the keys.
    void handle_screenshots();
    // One step; true while more steps remain.
    bool proceed_saving(int number, const char* name);
    void finish_saving();
    void free_resources();

  private:
    std::unique_ptr<std::ostream> out; // the BMP file being written; none between saves
    std::unique_ptr<unsigned char[]> pixels;
    char name[100];
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t half;
    std::uint8_t pad;
    std::uint8_t step;
    bool latch;
    int picked; // the number step 1 found free; -1 when the caller gave the name or number

    void write_rows(std::uint32_t first, std::uint32_t end);
    // The first free number from `first` on, into `picked` and the name; false past 9999.
    bool pick_number(int first);
    bool all_numbers_taken();
};

// The handler while a window with screenshots is open, else null.
extern screenshot_c* screenshot;

// Internal to the framework: made and destroyed with the window's optional parts.
void create_screenshot();
void destroy_screenshot();

} // namespace lumo
