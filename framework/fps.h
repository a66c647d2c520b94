// Frame clock: paces a frame loop at a fixed rate, decides which frames to skip drawing when the
// loop falls behind, and draws three timing figures. Depends on: window (time, sleep), text.
#pragma once
#include <deque>

namespace lumo {

class fps {
  public:
    explicit fps(double rate);
    // Ends the current frame: sleeps until its deadline, or picks the next skip state when late.
    void wait();
    bool draw_frame() const { return skip_state == 0; }
    // Starts the next frame from now, so a pause is not taken for lag.
    void reset();
    void draw() const;

  private:
    double period;
    double deadline;
    double last_time;
    unsigned char skip_state;
    unsigned char previous_skip_state;
    std::deque<double> interval_window;
    std::deque<double> work_window;
    std::deque<double> slack_window;
};

void set_fps_draw(bool on);
void set_fps_draw_size(float size);

// Internal to the framework: where clocks read time, sleep and draw. Tests swap these to run
// the pacing logic without real time passing.
struct fps_hooks {
    double (*get_time)();
    void (*sleep)(double seconds);
    void (*draw_float)(float value, unsigned char decimals, float x, float y, float size,
                       unsigned char align);
    void (*set_color)(float r, float g, float b, float a);
};
fps_hooks& fps_clock_hooks();
// The hooks that reach the window, the text module and OpenGL.
fps_hooks default_fps_hooks();

} // namespace lumo
