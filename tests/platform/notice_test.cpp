// The fatal-error notice: returns at once without a display; on a display it stays until OK,
// Enter, Escape, Space or the window manager's close, and nothing else, dismisses it.
// Depends on: the platform notice; a private Xvfb server (so no other test's focus is taken)
// driven through XTest.
#include "notice.h"
#include "x11_driver.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {

// The box and the test's driver talk to the server from two threads.
const bool x_threads = XInitThreads() != 0;

Window find_window(Display* d, const std::string& caption) {
    Window root_ret, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes attrs;
            if (XFetchName(d, children[i], &name) && name && caption == name &&
                XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable)
                found = children[i];
            if (name) XFree(name);
        }
        if (children) XFree(children);
    }
    return found;
}

void press_key(Display* d, KeySym sym) {
    KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
}

// Presses and releases the left button at two points of the window.
void click(Display* d, Window w, int x0, int y0, int x1, int y1) {
    int rx, ry;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
    XTestFakeMotionEvent(d, -1, rx + x0, ry + y0, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeMotionEvent(d, -1, rx + x1, ry + y1, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

// Where the box puts its OK button: centred, 26 high, 12 above the bottom edge.
void ok_button(Display* d, Window w, int& x, int& y) {
    XWindowAttributes attrs;
    XGetWindowAttributes(d, w, &attrs);
    x = attrs.width / 2;
    y = attrs.height - 12 - 13;
}

struct outcome {
    bool seen = false;     // the box appeared with its caption
    bool survived = false; // it stayed after the inputs that must not close it
    bool forced = false;   // nothing closed it: the driver had to destroy it
};

// Shows the real box and drives it from a second connection: first the inputs that must not
// close it, then the closing one, repeated until the box returns (keys sent before the box has
// the focus are lost).
outcome drive_box(const std::string& caption,
                  const std::function<void(Display*, Window)>& close_it) {
    std::atomic<bool> returned{false};
    outcome out;
    std::thread driver([&] {
        // The box may go away between two requests about it; that is no failure here.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        Display* d = XOpenDisplay(nullptr);
        if (!d) return;
        Window w = 0;
        for (int i = 0; i < 400 && !returned && !w; ++i) {
            w = find_window(d, caption);
            if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        out.seen = w != 0;
        if (w) {
            int bx, by;
            ok_button(d, w, bx, by);
            press_key(d, XK_A);
            press_key(d, XK_Tab);
            click(d, w, 5, 5, 5, 5);   // outside the button
            click(d, w, bx, by, 5, 5); // pressed on OK but released away from it
            XTestFakeButtonEvent(d, 3, True, CurrentTime); // another mouse button on OK
            XTestFakeButtonEvent(d, 3, False, CurrentTime);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            out.survived = !returned;
            for (int i = 0; i < 100 && !returned; ++i) {
                close_it(d, w);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            if (!returned) {
                out.forced = true;
                XDestroyWindow(d, w);
                XSync(d, False);
            }
        }
        XCloseDisplay(d);
    });
    platform::show_notice(caption.c_str(), "Standard exception: boom");
    returned = true;
    driver.join();
    return out;
}

} // namespace

TEST(notice, without_a_display_returns_at_once) {
    for (const char* display : {static_cast<const char*>(nullptr), "", ":987"}) {
        display_env env(display);
        const auto start = std::chrono::steady_clock::now();
        platform::show_notice("Error!", "nobody sees this");
        // Not a speed goal: only that it gives up rather than waiting for a display.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
            << (display ? display : "(unset)");
    }
}

TEST(notice, box_closes_by_its_confirmations_only) {
    ASSERT_TRUE(x_threads);
    private_server server;
    if (server.name().empty()) GTEST_SKIP() << "no Xvfb to start";
    display_env env(server.name().c_str());

    struct way {
        const char* name;
        std::function<void(Display*, Window)> close_it;
    };
    const way ways[] = {
        {"Enter", [](Display* d, Window) { press_key(d, XK_Return); }},
        {"keypad Enter", [](Display* d, Window) { press_key(d, XK_KP_Enter); }},
        {"Escape", [](Display* d, Window) { press_key(d, XK_Escape); }},
        {"Space", [](Display* d, Window) { press_key(d, XK_space); }},
        {"OK clicked",
         [](Display* d, Window w) {
             int x, y;
             ok_button(d, w, x, y);
             click(d, w, x, y, x, y);
         }},
        {"closed by the window manager", send_close_request},
    };
    int n = 0;
    for (const way& w : ways) {
        // A caption of its own per case, so a box left over can never be mistaken for the next.
        std::string caption = "Error! " + std::to_string(++n);
        outcome out = drive_box(caption, w.close_it);
        EXPECT_TRUE(out.seen) << w.name;
        EXPECT_TRUE(out.survived) << w.name << ": closed by an input that is no confirmation";
        EXPECT_FALSE(out.forced) << w.name << ": did not close the box";
    }
}
