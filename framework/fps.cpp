// Frame clock: fixed-rate pacing, skip states, sliding timing windows and the figures.
// Depends on: window (get_time, sleep), text (draw_float), OpenGL's current colour.
#include "fps.h"

#include "text.h"
#include "window.h"

#include <GL/gl.h>

namespace lumo {

namespace {
bool figures_shown = false;
float figure_size = 40.0f;

void gl_color(float r, float g, float b, float a) {
    glColor4f(r, g, b, a);
}

// The counter runs like the 16-bit one the window lengths are defined by: at least one sample,
// then one more while the bound is above the count. A wider counter keeps huge rates finite.
void fill(std::deque<double>& window, double bound, double value) {
    unsigned long count = 0;
    do {
        window.push_back(value);
        ++count;
    } while (bound > static_cast<double>(count));
}

void rotate(std::deque<double>& window, double sample) {
    window.pop_front();
    window.push_back(sample);
}

float single_sum(const std::deque<double>& window) {
    float sum = 0.0f;
    for (double v : window) sum = static_cast<float>(sum + v);
    return sum;
}

float rate_of(const std::deque<double>& window) {
    float sum = single_sum(window);
    if (sum == 0.0f) return 10000.0f;
    return static_cast<float>(window.size()) / sum;
}
} // namespace

fps_hooks default_fps_hooks() {
    return fps_hooks{&get_time, &sleep, &draw_float, &gl_color};
}

fps_hooks& fps_clock_hooks() {
    static fps_hooks hooks = default_fps_hooks();
    return hooks;
}

void set_fps_draw(bool on) {
    figures_shown = on;
}
void set_fps_draw_size(float size) {
    figure_size = size;
}

fps::fps(double rate)
    : period(1.0 / rate), deadline(0.0), last_time(0.0), skip_state(0), previous_skip_state(0) {
    double t = fps_clock_hooks().get_time();
    deadline = t;
    last_time = t;
    fill(interval_window, rate, period);
    fill(work_window, rate, 0.66 * period);
    fill(slack_window, rate / 5.0, period + (-0.66 * period));
}

void fps::wait() {
    const fps_hooks& hooks = fps_clock_hooks();
    deadline += period;
    double now = hooks.get_time();
    double remaining = deadline - now;
    if (remaining > 0.0) {
        hooks.sleep(remaining);
    } else if (remaining < -1.0) {
        deadline = hooks.get_time();
    }
    previous_skip_state = skip_state;
    if (remaining < -0.3) {
        skip_state = static_cast<unsigned char>((skip_state + 1) % 3);
    } else if (remaining < -0.1) {
        // From state 2 this wraps to 255, which still skips; the next calm wait clears it.
        skip_state = static_cast<unsigned char>(1 - skip_state);
    } else {
        skip_state = 0;
    }
    rotate(interval_window, now - last_time);
    rotate(work_window, period - remaining);
    rotate(slack_window, remaining);
    last_time = now;
}

void fps::reset() {
    deadline = fps_clock_hooks().get_time();
}

void fps::draw() const {
    if (!figures_shown) return;
    const fps_hooks& hooks = fps_clock_hooks();
    const float s = figure_size;
    float measured = rate_of(interval_window);
    float possible = rate_of(work_window);
    float slack = single_sum(slack_window) / static_cast<float>(slack_window.size());
    if (previous_skip_state == 0) {
        hooks.set_color(0.0f, 0.8f, 0.0f, 1.0f);
    } else if (previous_skip_state == 2) {
        hooks.set_color(0.8f, 0.0f, 0.0f, 1.0f);
    } else {
        hooks.set_color(0.8f, 0.8f, 0.0f, 1.0f);
    }
    hooks.draw_float(measured, 1, 2.25f * s, 0.125f * s, s, 2);
    hooks.draw_float(possible, 1, 2.25f * s, 1.25f * s, s, 2);
    hooks.draw_float(slack, 3, 2.25f * s, 2.375f * s, s, 2);
    hooks.set_color(1.0f, 1.0f, 1.0f, 1.0f);
}

} // namespace lumo
