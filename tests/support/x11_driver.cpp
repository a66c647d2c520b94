// Drives windows from outside the way a user and a window manager would, counts the frames a
// window shows, and starts X servers of a test's own. Depends on: Xlib, the XTest and DAMAGE
// extensions, Xvfb.
#include "x11_driver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

// The test's environment is passed unchanged to Xvfb in private_server.
extern char** environ;

namespace {

std::vector<Window> children(Display* d, Window w) {
    Window root = 0, parent = 0, *list = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    // An empty list when the query fails; otherwise the direct children in the order XQueryTree
    // gives.
    if (XQueryTree(d, w, &root, &parent, &list, &count) && list) {
        result.assign(list, list + count);
        XFree(list);
    }
    return result;
}

template <class Pred> Window find_depth_first(Display* d, Window w, const Pred& match) {
    // Pre-order: a window is tested before its children, and the first match is returned. 0 (None)
    // means no match.
    if (match(w)) return w;
    for (Window c : children(d, w))
        if (Window found = find_depth_first(d, c, match)) return found;
    return 0;
}

// A property of 8-bit items as text; empty when missing.
std::string text_property(Display* d, Window w, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // Asks for up to 1 << 16 32-bit units of the given type. Data in any format but 8 gives an
    // empty text, yet is still freed.
    if (XGetWindowProperty(d, w, property, 0, 1 << 16, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (format == 8) text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return text;
}

// Drops Xlib's errors about windows that vanish while we look at them, instead of exiting.
int ignore_errors(Display*, XErrorEvent*) {
    // Xlib ignores the return value; the default handler would end the test process instead.
    return 0;
}

class quiet_errors {
  public:
    explicit quiet_errors(Display* d) : display_(d), old_(XSetErrorHandler(ignore_errors)) {}
    ~quiet_errors() {
        // The sync flushes this scope's requests, so their errors arrive while the silent handler
        // is still set, before the old one comes back.
        XSync(display_, False);
        XSetErrorHandler(old_);
    }
    quiet_errors(const quiet_errors&) = delete;
    quiet_errors& operator=(const quiet_errors&) = delete;

  private:
    Display* display_;
    int (*old_)(Display*, XErrorEvent*);
};

template <class F> void held_for(std::chrono::milliseconds held, const F& meanwhile) {
    auto until = std::chrono::steady_clock::now() + held;
    // do-while: meanwhile runs at least once, then about every 5 ms until the time is up.
    do {
        if (meanwhile) meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < until);
}

} // namespace

x11_driver::x11_driver() {
    // A server that lost its last client resets and refuses connections for a moment.
    for (int tries = 0; !display_ && tries < 100; ++tries) {
        if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        display_ = XOpenDisplay(nullptr);
    }
}

x11_driver::~x11_driver() {
    if (display_) XCloseDisplay(display_);
}

x11_driver::window_id x11_driver::find_window(const std::string& title) const {
    if (!display_) return 0;
    quiet_errors quiet(display_);
    return find_depth_first(display_, DefaultRootWindow(display_), [&](Window w) {
        // The root is excluded, and only an exact title matches.
        return w != DefaultRootWindow(display_) && this->title(w) == title;
    });
}

x11_driver::window_id x11_driver::find_window_of_process(long pid) const {
    if (!display_) return 0;
    quiet_errors quiet(display_);
    Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", False);
    return find_depth_first(display_, DefaultRootWindow(display_), [&](Window w) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool match = false;
        if (XGetWindowProperty(display_, w, pid_atom, 0, 1, False, XA_CARDINAL, &actual, &format,
                               &count, &after, &data) == Success &&
            data) {
            // Xlib hands out 32-bit property items as longs, hence the long read, which accepts
            // exactly one item.
            match = format == 32 && count == 1 && *reinterpret_cast<long*>(data) == pid;
            XFree(data);
        }
        return match;
    });
}

std::string x11_driver::title(window_id w) const {
    if (!display_ || !w) return "";
    quiet_errors quiet(display_);
    Atom net_name = XInternAtom(display_, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    std::string text = text_property(display_, w, net_name, utf8);
    // The UTF-8 _NET_WM_NAME is preferred; WM_NAME is used only when that is empty.
    return text.empty() ? text_property(display_, w, XA_WM_NAME, XA_STRING) : text;
}

bool x11_driver::position(window_id w, int* x, int* y) const {
    Window child = 0;
    if (!display_) return false;
    quiet_errors quiet(display_);
    // Maps the window's own origin to root coordinates.
    return XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, x, y, &child);
}

bool x11_driver::viewable(window_id w) const {
    if (!display_) return false;
    quiet_errors quiet(display_);
    XWindowAttributes a;
    return XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
}

void x11_driver::focus(window_id w, int x, int y) {
    if (!display_) return;
    quiet_errors quiet(display_);
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, w, &a)) return;
    int rx = 0, ry = 0;
    position(w, &rx, &ry);
    XSetInputFocus(display_, w, RevertToPointerRoot, CurrentTime);
    // A negative x or y means the middle: a 640×480 window at root (100, 50) gets the pointer at
    // (420, 290).
    XTestFakeMotionEvent(display_, -1, rx + (x < 0 ? a.width / 2 : x),
                         ry + (y < 0 ? a.height / 2 : y), CurrentTime);
    sync();
}

bool x11_driver::resize(window_id w, unsigned width, unsigned height) {
    if (!display_) return false;
    quiet_errors quiet(display_);
    XResizeWindow(display_, w, width, height);
    sync();
    XWindowAttributes a;
    // True only if the size took effect after the sync; the window manager or the program may
    // refuse it.
    return XGetWindowAttributes(display_, w, &a) && unsigned(a.width) == width &&
           unsigned(a.height) == height;
}

void x11_driver::focus_nothing() {
    if (!display_) return;
    XSetInputFocus(display_, None, RevertToNone, CurrentTime);
    sync();
}

void x11_driver::send_keys(const std::vector<std::pair<keysym, bool>>& changes) {
    if (!display_) return;
    for (const auto& [sym, down] : changes)
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False,
                          CurrentTime);
    // One sync for the whole list and no pause, so the changes arrive together in the order given.
    XSync(display_, False);
}

void x11_driver::key_down(keysym sym) {
    if (!display_) return;
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), True, CurrentTime);
    sync();
}

void x11_driver::key_up(keysym sym) {
    if (!display_) return;
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), False, CurrentTime);
    sync();
}

void x11_driver::button_down(int x_button) {
    if (!display_) return;
    XTestFakeButtonEvent(display_, x_button, True, CurrentTime);
    sync();
}

void x11_driver::button_up(int x_button) {
    if (!display_) return;
    XTestFakeButtonEvent(display_, x_button, False, CurrentTime);
    sync();
}

void x11_driver::hold_key(keysym sym, const std::function<void()>& meanwhile,
                          std::chrono::milliseconds held) {
    key_down(sym);
    // meanwhile runs while the key is down, and the key is released only after held has passed.
    held_for(held, meanwhile);
    key_up(sym);
}

void x11_driver::hold_button(int x_button, const std::function<void()>& meanwhile,
                             std::chrono::milliseconds held) {
    button_down(x_button);
    held_for(held, meanwhile);
    button_up(x_button);
}

void send_close_request(Display* display, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With no event mask the message goes to the client that made the window, as a window
    // manager's close request would.
    XSendEvent(display, w, False, NoEventMask, &e);
    XSync(display, False);
}

void x11_driver::request_close(window_id w) {
    if (!display_) return;
    send_close_request(display_, w);
    sync();
}

void x11_driver::sync() {
    if (!display_) return;
    XSync(display_, False);
    // The reply to our sync can overtake the events the server owes other clients: it sends
    // those when it next goes idle, which is at once, as nobody else is busy with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Uses its own connection, so damage events do not mix with the driver's traffic. Without DAMAGE,
// display_ stays null and the count stays at 0.
frame_counter::frame_counter(x11_driver::window_id w) {
    display_ = XOpenDisplay(nullptr);
    int error_base = 0;
    if (!display_ || !XDamageQueryExtension(display_, &event_base_, &error_base)) {
        if (display_) XCloseDisplay(display_);
        display_ = nullptr;
        return;
    }
    quiet_errors quiet(display_);
    // Raw rectangles: one report per drawing request, never merged with the ones before.
    damage_ = XDamageCreate(display_, w, XDamageReportRawRectangles);
}

frame_counter::~frame_counter() {
    if (!display_) return;
    {
        quiet_errors quiet(display_);
        XDamageDestroy(display_, damage_);
    }
    XCloseDisplay(display_);
}

// Reads only the events that are pending now; later drawing counts at the next call.
unsigned long frame_counter::count() {
    if (!display_) return frames_;
    // A picture too large for one request comes in bands; only the top one starts a frame.
    while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type != event_base_ + XDamageNotify) continue;
        const auto* d = reinterpret_cast<const XDamageNotifyEvent*>(&e);
        // A frame drawn in three bands reports three rectangles, but only the one at y = 0 adds a
        // frame.
        if (d->area.y == 0) {
            ++frames_;
            last_ = clock::now();
        }
    }
    return frames_;
}

bool x11_driver::bind_spare_key(keysym sym) {
    if (!display_) return false;
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(display_, &min, &max);
    KeySym* map = XGetKeyboardMapping(display_, KeyCode(min), max - min + 1, &per);
    if (!map) return false;
    int spare = 0;
    // Searches from the highest keycode down for one with no symbol in any column, then maps sym
    // alone to it. This lets XKeysymToKeycode find a code for a symbol the keyboard lacks.
    for (int k = max; k >= min && !spare; --k) {
        bool empty = true;
        for (int i = 0; i < per; ++i) empty = empty && map[(k - min) * per + i] == NoSymbol;
        if (empty) spare = k;
    }
    XFree(map);
    if (!spare) return false;
    KeySym s = sym;
    XChangeKeyboardMapping(display_, spare, 1, &s, 1);
    XSync(display_, False);
    return true;
}

bool x11_driver::auto_repeat_on() const {
    if (!display_) return false;
    XKeyboardState state;
    XGetKeyboardControl(display_, &state);
    return state.global_auto_repeat == AutoRepeatModeOn;
}

private_server::private_server(const std::vector<std::string>& extra) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // With -displayfd, Xvfb picks a free display number and writes it, ending in a newline, to the
    // given descriptor.
    std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                     "-screen",   "0",          "800x600x24",
                                     "-nolisten", "tcp",        "-terminate"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    // The write end is closed here, so the read below ends at EOF if Xvfb exits without writing.
    close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
    // The server ends when its last client leaves: this one lasts as long as the test, so
    // the server never outlives a test that dies.
    if (!name_.empty()) keeper_ = XOpenDisplay(name_.c_str());
}

private_server::~private_server() {
    // The keeping client leaves first; the server is then also sent SIGTERM and reaped, so no
    // zombie is left.
    if (keeper_) XCloseDisplay(keeper_);
    if (pid_ > 0) {
        kill(pid_t(pid_), SIGTERM);
        waitpid(pid_t(pid_), nullptr, 0);
    }
}

display_env::display_env(const char* value) {
    // Remembers the old value, or that there was none. A null value unsets DISPLAY.
    if (const char* old = std::getenv("DISPLAY")) old_ = old;
    if (value)
        setenv("DISPLAY", value, 1);
    else
        unsetenv("DISPLAY");
}

display_env::~display_env() {
    // Restores DISPLAY exactly as it was, unsetting it when it was unset before.
    if (old_)
        setenv("DISPLAY", old_->c_str(), 1);
    else
        unsetenv("DISPLAY");
}
