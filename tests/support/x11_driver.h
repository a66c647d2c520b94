// Drives windows from outside the way a user and a window manager would: real key and button
// events through XTest, close requests, the pictures a window shows, and X servers of a test's
// own. Depends on: Xlib, XTest, the DAMAGE extension, Xvfb.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

class x11_driver {
  public:
    using window_id = unsigned long;
    using keysym = unsigned long;

    // Opens its own connection to $DISPLAY (waiting out a server reset); ok() tells whether
    // that worked. Keeping one open for a whole test program also keeps the server from
    // resetting whenever the program's last window goes.
    x11_driver();
    ~x11_driver();
    x11_driver(const x11_driver&) = delete;
    x11_driver& operator=(const x11_driver&) = delete;
    bool ok() const { return display_ != nullptr; }

    // The first window (depth first from the root) with this title, or 0.
    window_id find_window(const std::string& title) const;
    // The first window whose _NET_WM_PID is this process id, or 0.
    window_id find_window_of_process(long pid) const;
    std::string title(window_id w) const;
    // Position of the window's inside on the root window.
    bool position(window_id w, int* x, int* y) const;
    // Mapped and every ancestor mapped, i.e. on the screen.
    bool viewable(window_id w) const;

    // Gives the window the keyboard focus and puts the pointer at (x, y) inside it (its centre
    // when x or y is negative), so that key and button events reach it.
    void focus(window_id w, int x = -1, int y = -1);

    // Key and button events; each call returns once the window's owner can read the event.
    void key_down(keysym sym);
    void key_up(keysym sym);
    void button_down(int x_button);
    void button_up(int x_button);
    // Key events for input timed to frames: sent at once, without waiting for their delivery
    // beyond the server having them. `true` presses, `false` releases.
    void send_keys(const std::vector<std::pair<keysym, bool>>& changes);
    // Holds a key (or an X button) down for at least `held`, calling `meanwhile` over and over
    // (the caller's frame pump), then lets go.
    void hold_key(keysym sym, const std::function<void()>& meanwhile,
                  std::chrono::milliseconds held = std::chrono::milliseconds(100));
    void hold_button(int x_button, const std::function<void()>& meanwhile,
                     std::chrono::milliseconds held = std::chrono::milliseconds(100));

    // Gives the window another size from outside, as a window manager may; false when the
    // server has not done it.
    bool resize(window_id w, unsigned width, unsigned height);

    // Takes the keyboard focus away from every window, as clicking on the desktop would.
    void focus_nothing();

    // Asks the window's owner to close it, as a window manager does for the close button
    // (WM_PROTOCOLS / WM_DELETE_WINDOW); the window itself is left alone.
    void request_close(window_id w);

    // Gives the key symbol to a key code that has none (on a server of the test's own: every
    // client sees the change). Clients connected before do not see it.
    bool bind_spare_key(keysym sym);
    // Whether the server repeats held keys.
    bool auto_repeat_on() const;

    // Waits until the X server has handled everything sent so far and passed on the events.
    void sync();

  private:
    _XDisplay* display_ = nullptr;
};

// Counts the pictures a window shows, as the X server reports them: each time the window is drawn
// over from its top row on (an OpenGL window's buffer swap) is one frame. Its own connection.
class frame_counter {
  public:
    using clock = std::chrono::steady_clock;

    explicit frame_counter(x11_driver::window_id w);
    ~frame_counter();
    frame_counter(const frame_counter&) = delete;
    frame_counter& operator=(const frame_counter&) = delete;
    bool ok() const { return display_ != nullptr; }

    // Takes in what the server has reported so far; the frames counted since construction.
    unsigned long count();
    // When the latest counted frame was taken in.
    clock::time_point last_frame() const { return last_; }

  private:
    _XDisplay* display_ = nullptr;
    unsigned long damage_ = 0;
    int event_base_ = 0;
    unsigned long frames_ = 0;
    clock::time_point last_ = clock::now();
};

// The close request of request_close, on any connection (a test's private X server too).
void send_close_request(_XDisplay* display, unsigned long window);

// An Xvfb of the test's own on a free display number, so that what a test changes on the server
// (keyboard layout, auto-repeat, focus) reaches no other test. `extra` goes on its command line.
// The server ends with this object; name() is empty when none could be started.
class private_server {
  public:
    explicit private_server(const std::vector<std::string>& extra = {});
    ~private_server();
    private_server(const private_server&) = delete;
    private_server& operator=(const private_server&) = delete;
    const std::string& name() const { return keeper_ ? name_ : none_; }

  private:
    _XDisplay* keeper_ = nullptr;
    const std::string none_;
    long pid_ = -1;
    std::string name_;
};

// Sets DISPLAY (unset for null) for one scope and puts the old value back.
class display_env {
  public:
    explicit display_env(const char* value);
    ~display_env();
    display_env(const display_env&) = delete;
    display_env& operator=(const display_env&) = delete;

  private:
    std::optional<std::string> old_;
};
