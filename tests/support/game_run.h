// One run of the real game program from a scratch copy of its game folder, watched and played
// through X the way a player would: every step waits on what the window, the game's files or its
// log show. Depends on: the built game folder, the X11 test driver, test paths, inotify.
#pragma once
#include "x11_driver.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace game_test {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// The X connection the runs send their keys through, opened once per process.
x11_driver& xserver();

struct rgb {
    int r, g, b;
};
// The menus' dark green.
bool greenish(rgb c);

// The whole window as it was shown, read back from the X server.
struct picture {
    int width = 0, height = 0;
    std::vector<rgb> pixels; // rows from the top
    rgb at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + x]; }
};
// A level behind its pause or dead-player menu: softened into a grey band, no black shadows, no
// lit walls. Leaves out the middle, where the menu lines are.
bool paused_look(const picture& p);
// The menus' backdrop at both sides: green, or pink in the pink theme.
bool menu_look(const picture& p);

// How to start the program: more environment, and a program to run it under (valgrind).
struct launch {
    bool with_display = true;
    std::vector<std::string> environment; // NAME=value, added to or replacing the inherited ones
    std::vector<std::string> wrapper;     // run before the program's own path
};

// The scenes as the game builds them, told by the sound files each one reads last.
struct scene_starts {
    unsigned long menus = 0;  // menu scenes
    unsigned long levels = 0; // play scenes (a restart builds one too)
    // The frame count when the latest of each was built: its first frame is the next one.
    unsigned long menu_frame = 0;
    unsigned long level_frame = 0;
};

class game_run {
  public:
    // A fresh copy of the built game folder (program, library, content, screenshots, README)
    // under the build tree, with the settings and switch files of a new install.
    explicit game_run(const std::string& name);
    ~game_run();
    game_run(const game_run&) = delete;
    game_run& operator=(const game_run&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    void write(const std::string& rel, const std::string& bytes) const;
    std::string read(const std::string& rel) const;
    bool exists(const std::string& rel) const;
    // The files that a write in progress leaves, anywhere in the folder.
    std::vector<std::string> half_written() const;

    // Starts the program in its folder, its output to stdout.txt and stderr.txt there.
    bool start(const launch& how = {});
    // The exit code (128 + the signal for a killed program), or nothing when the program has
    // not ended in time (it is then left running).
    std::optional<int> wait_exit(std::chrono::milliseconds limit = 60s);
    bool running();
    void kill_now();

    // Waits for the program's window, gives it the keyboard and starts counting its frames.
    bool find_window(std::chrono::milliseconds limit = 60s);
    x11_driver::window_id window() const { return window_; }
    void close_window();

    // Frames shown since the window was found, and the scenes built since the start.
    unsigned long frames();
    const scene_starts& scenes();
    // When the latest frame was seen (the start, before any).
    clock_type::time_point last_frame_time();
    // Waits until `n` more frames have been shown; false when the time is up or the program
    // ended first.
    bool wait_frames(unsigned long n, std::chrono::milliseconds limit = 60s);
    // Checks after every new frame (and at least every 20 ms) until true.
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s);

    std::optional<rgb> pixel(int x, int y);
    std::optional<picture> grab();

    // A menu scene built after `menus_before` others shows the menus' green at both sides, a
    // frame after its first (the splash ends on that green too, but reads no keys).
    bool wait_for_menu(unsigned long menus_before, std::chrono::milliseconds limit = 60s);
    // A play scene built after `levels_before` others has shown its first frame.
    bool wait_for_level(unsigned long levels_before, std::chrono::milliseconds limit = 60s);
    bool wait_for_paused_look(bool paused, std::chrono::milliseconds limit = 30s);

    // A press as a player makes it, and one the game cannot miss however late its frames run:
    // held until two more frames were shown, then released for two frames.
    bool press(x11_driver::keysym sym);
    // Held for `n` frames shown.
    bool hold_frames(x11_driver::keysym sym, unsigned long n);
    // Held until the condition holds or the time is up.
    bool hold_until(x11_driver::keysym sym, const std::function<bool()>& done,
                    std::chrono::milliseconds limit);
    void key_down(x11_driver::keysym sym);
    void key_up(x11_driver::keysym sym);

    // Standard output and standard error: the game echoes its normal log to the one and its
    // error log to the other.
    std::string log() const;
    std::string output() const { return read("stdout.txt"); }

  private:
    void take_in();

    std::filesystem::path dir_;
    pid_t pid_ = -1;
    x11_driver::window_id window_ = 0;
    _XDisplay* image_display_ = nullptr;
    std::unique_ptr<frame_counter> counter_;
    int watch_fd_ = -1;
    bool play_sounds_loading_ = false;
    scene_starts scenes_;
};

} // namespace game_test
