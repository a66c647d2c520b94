// Window, frame pump, settings and failures, on a real context under Xvfb.
// Depends on: lumo window module, the log capture; the optional parts' hooks are recorded here.
#include "log.h"
#include "log_capture.h"
#include "parts.h"
#include "window.h"
#include "x11_driver.h"

#include <GL/glew.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>
#include <memory>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {
std::vector<std::string> calls;
} // namespace

// Strong hooks recording the order in which the window module drives the optional parts.
namespace lumo::parts {
void create_builtin_programs() {
    calls.push_back("create programs");
}
void destroy_builtin_programs() {
    calls.push_back("destroy programs");
}
void create_font() {
    calls.push_back("create font");
}
void destroy_font() {
    calls.push_back("destroy font");
}
void create_frame_copies() {
    calls.push_back("create copies");
}
void destroy_frame_copies() {
    calls.push_back("destroy copies");
}
void create_screenshot() {
    calls.push_back("create screenshot");
}
void destroy_screenshot() {
    calls.push_back("destroy screenshot");
}
void screenshot_step() {
    calls.push_back("screenshot step");
}
void drop_archive_caches() {
    calls.push_back("drop caches");
}
void forget_archives() {
    calls.push_back("forget archives");
}
} // namespace lumo::parts

namespace {

// One connection for the whole run, so the X server never resets between two tests.
x11_driver& xserver() {
    static x11_driver driver;
    return driver;
}

class window : public ::testing::Test {
  protected:
    void SetUp() override {
        xserver();
        lumo::init_only(0x1F);
        lumo::set_logging(true);
        calls.clear();
    }
    void TearDown() override { lumo::quit(); }
};

TEST_F(window, frame_copy_sizes_follow_the_window) {
    struct {
        unsigned short w, h, fw, fh;
    } cases[] = {{512, 512, 512, 512}, {640, 480, 1024, 512}, {3, 2, 4, 2}, {1, 513, 2, 1024}};
    for (auto c : cases) {
        log_capture cap;
        ASSERT_TRUE(lumo::open_window(c.w, c.h, false)) << lumo::get_error_string();
        EXPECT_EQ(*lumo::resolution, lumo::dimensions(c.w, c.h));
        EXPECT_EQ(*lumo::framebuffer_dimensions, lumo::dimensions(c.fw, c.fh)) << c.w << "x" << c.h;
    }
}

TEST_F(window, reopening_closes_the_parts_first_and_logs_once) {
    log_capture cap;
    ASSERT_TRUE(lumo::open_window(64, 48, false));
    cap.clear();
    calls.clear();
    ASSERT_TRUE(lumo::open_window(32, 32, false));
    std::vector<std::string> expected = {"destroy programs",   "destroy font",     "destroy copies",
                                         "destroy screenshot", "create programs",  "create font",
                                         "create copies",      "create screenshot"};
    EXPECT_EQ(calls, expected);
    auto lines = cap.out_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "LUMO: Reopening window");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "LUMO: Reopening window"), 1);
    EXPECT_EQ(cap.err(), "") << "GLEW must not start again";
    EXPECT_TRUE(lumo::window_opened());
}

TEST_F(window, open_logs_the_context_it_got) {
    log_capture cap;
    lumo::set_depth_bits(24);
    lumo::set_stencil_bits(8);
    lumo::set_antialiasing(0);
    bool ok = lumo::open_window(64, 64, false);
    lumo::set_depth_bits(0);
    lumo::set_stencil_bits(0);
    lumo::set_antialiasing(4);
    ASSERT_TRUE(ok);
    auto lines = cap.out_lines();
    ASSERT_EQ(lines.size(), 7u) << cap.out();
    EXPECT_EQ(lines[0].rfind("LUMO: Using OpenGL version: ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("LUMO: Rendering with: ", 0), 0u);
    // Under Xvfb the renderer is always Mesa's software rasterizer.
    EXPECT_EQ(lines[2], "LUMO: Couldn't get hardware acceleration!");
    EXPECT_EQ(lines[3], "LUMO: Color bits: 32 / 32");
    EXPECT_EQ(lines[4], "LUMO: Depth bits: 24 / 24");
    EXPECT_EQ(lines[5], "LUMO: Stencil bits: 8 / 8");
    EXPECT_EQ(lines[6], "LUMO: Multisampling: 0 / 0");
}

TEST_F(window, logging_off_silences_the_lines) {
    lumo::set_logging(false);
    log_capture cap;
    ASSERT_TRUE(lumo::open_window(64, 64, false));
    ASSERT_TRUE(lumo::open_window(64, 64, false));
    EXPECT_EQ(cap.out(), "");
}

TEST_F(window, pump_drops_caches_first_and_steps_screenshots_last) {
    log_capture cap;
    ASSERT_TRUE(lumo::open_window(64, 64, false));
    calls.clear();
    lumo::poll_events();
    lumo::swap_frame();
    std::vector<std::string> expected = {"drop caches", "screenshot step", "drop caches",
                                         "screenshot step"};
    EXPECT_EQ(calls, expected);
}

TEST_F(window, quit_closes_everything_and_is_harmless_twice) {
    lumo::quit();
    EXPECT_EQ(lumo::resolution, nullptr);
    log_capture cap;
    ASSERT_TRUE(lumo::open_window(64, 64, false));
    EXPECT_GT(lumo::get_time(), 0.0);
    ASSERT_NE(lumo::resolutions, nullptr);
    EXPECT_FALSE(lumo::resolutions->empty());
    EXPECT_EQ(*lumo::desktop_resolution, lumo::dimensions(1024, 768));
    calls.clear();
    lumo::quit();
    std::vector<std::string> expected = {"destroy programs", "destroy font", "destroy copies",
                                         "destroy screenshot", "forget archives"};
    EXPECT_EQ(calls, expected);
    for (const void* p :
         {(const void*)lumo::resolution, (const void*)lumo::desktop_resolution,
          (const void*)lumo::resolutions, (const void*)lumo::framebuffer_dimensions})
        EXPECT_EQ(p, nullptr);
    EXPECT_FALSE(lumo::window_opened());
    EXPECT_EQ(lumo::get_time(), 0.0);
    lumo::quit();
    lumo::poll_events();
    EXPECT_EQ(lumo::get_key(lumo::key::esc), 0);
    // A later init starts over.
    ASSERT_TRUE(lumo::init());
    EXPECT_EQ(*lumo::resolution, lumo::dimensions(0, 0));
    EXPECT_FALSE(lumo::resolutions->empty());
}

TEST_F(window, error_text_lives_from_failure_to_quit) {
    EXPECT_STREQ(lumo::get_error_string(), "");
    log_capture cap;
    // A zero-sized window is refused by the windowing library.
    EXPECT_FALSE(lumo::open_window(0, 0, false));
    EXPECT_EQ(cap.err(), "LUMO Error: Couldn't open window!\n");
    EXPECT_STREQ(lumo::get_error_string(), "Couldn't open window");
    EXPECT_FALSE(lumo::window_opened());
    EXPECT_EQ(*lumo::resolution, lumo::dimensions(0, 0));
    ASSERT_TRUE(lumo::open_window(64, 64, false));
    EXPECT_STREQ(lumo::get_error_string(), "Couldn't open window");
    lumo::quit();
    EXPECT_STREQ(lumo::get_error_string(), "");
}

// Modes are reported in ascending order, one per refresh rate: many rates must not push the
// largest sizes (often the desktop's own) off the 255 kept.
TEST(video_modes, merged_by_size_before_the_list_is_cut) {
    std::vector<lumo::video_mode> modes;
    for (int w = 1; w <= 200; ++w)
        for (int rate = 0; rate < 3; ++rate) modes.push_back({w, w / 2, 8, 8, 8});
    modes.push_back({201, 100, 5, 6, 5}); // 16-bit: left out
    std::vector<lumo::dimensions> sizes = lumo::list_resolutions(modes);
    ASSERT_EQ(sizes.size(), 200u);
    EXPECT_EQ(sizes.front(), lumo::dimensions(200, 100));
    EXPECT_EQ(sizes.back(), lumo::dimensions(1, 0));

    modes.clear();
    for (int w = 1; w <= 300; ++w) modes.push_back({w, 10, 8, 8, 8});
    sizes = lumo::list_resolutions(modes);
    ASSERT_EQ(sizes.size(), 255u);
    EXPECT_EQ(sizes.front(), lumo::dimensions(300, 10));
    EXPECT_EQ(sizes.back(), lumo::dimensions(46, 10));
}

// Sizes past what X11 and the drawing paths can hold are refused, not left to end the process.
TEST_F(window, sizes_the_display_cannot_hold_are_refused) {
    const lumo::dimensions refused[] = {{32767, 32767}, {32768, 32768}, {32769, 32769},
                                        {65535, 65535}, {32768, 64},    {64, 40000}};
    for (const auto& size : refused) {
        SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
        log_capture cap;
        EXPECT_FALSE(lumo::open_window(size.first, size.second, false));
        EXPECT_EQ(cap.err(), "LUMO Error: Couldn't open window!\n");
        EXPECT_STREQ(lumo::get_error_string(), "Couldn't open window");
        EXPECT_FALSE(lumo::window_opened());
    }
    log_capture cap;
    EXPECT_TRUE(lumo::open_window(8192, 64, false));
    EXPECT_TRUE(lumo::window_opened());
}

// Pumps frames until the condition holds; the bound only keeps a broken run from hanging.
template <class Pred> bool pump_until(const Pred& done) {
    for (int i = 0; i < 400 && !done(); ++i) {
        lumo::poll_events();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST_F(window, caption_is_the_default_until_set_and_follows_at_once) {
    x11_driver& x = xserver();
    ASSERT_TRUE(x.ok());
    log_capture cap;
    lumo::quit();
    ASSERT_TRUE(lumo::open_window(64, 64, false)); // no init before
    EXPECT_NE(x.find_window("LUMO program"), 0u);

    lumo::set_caption("Renamed");
    auto w = x.find_window_of_process(getpid());
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(pump_until([&] { return x.title(w) == "Renamed"; })) << x.title(w);

    // A caption set before the window is used by it; quit forgets it.
    lumo::quit();
    lumo::set_caption("Before");
    ASSERT_TRUE(lumo::open_window(64, 64, false));
    EXPECT_NE(x.find_window("Before"), 0u);
    lumo::quit();
    ASSERT_TRUE(lumo::open_window(64, 64, false));
    EXPECT_NE(x.find_window("LUMO program"), 0u);
}

TEST_F(window, placed_centred_across_and_a_quarter_down) {
    x11_driver& x = xserver();
    ASSERT_TRUE(x.ok());
    // The test display is 1024 by 768; a window larger than it gets a negative position.
    struct {
        unsigned short w, h;
        int x, y;
    } cases[] = {{512, 512, 256, 64}, {100, 101, 462, 166}, {1100, 800, -38, -8}};
    log_capture cap;
    for (auto c : cases) {
        ASSERT_TRUE(lumo::open_window(c.w, c.h, false));
        auto w = x.find_window_of_process(getpid());
        ASSERT_TRUE(pump_until([&] { return x.viewable(w); }));
        int px = 0, py = 0;
        ASSERT_TRUE(x.position(w, &px, &py));
        EXPECT_EQ(px, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(py, c.y) << c.w << "x" << c.h;
    }
}

// Sleeps run on threads of their own; those that must not end are left asleep when the test ends.
TEST(window_sleep, endless_times_sleep_and_nonsense_times_do_not) {
    const double inf = std::numeric_limits<double>::infinity();
    struct {
        double seconds;
        bool sleeps;
    } cases[] = {{inf, true},
                 {1e300, true},
                 {1e12, true},
                 {0.0, false},
                 {-1.0, false},
                 {-inf, false},
                 {std::numeric_limits<double>::quiet_NaN(), false}};
    static std::atomic<int> woken[std::size(cases)];
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        woken[i] = 0;
        threads.emplace_back([i, s = cases[i].seconds] {
            lumo::sleep(s);
            woken[i] = 1;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(woken[i] == 0, cases[i].sleeps) << cases[i].seconds;
        if (cases[i].sleeps)
            threads[i].detach();
        else
            threads[i].join();
    }
}

class window_input : public window {
  protected:
    void SetUp() override {
        window::SetUp();
        ASSERT_TRUE(x.ok());
        log_capture cap;
        ASSERT_TRUE(lumo::open_window(200, 100, false)) << lumo::get_error_string();
        w = x.find_window_of_process(getpid());
        ASSERT_NE(w, 0u);
        ASSERT_TRUE(pump_until([&] { return x.viewable(w); }));
        x.focus(w);
        ASSERT_TRUE(pump_until([] { return lumo::window_active(); }));
    }
    x11_driver& x = xserver();
    x11_driver::window_id w = 0;
};

TEST_F(window_input, held_keys_read_back_by_their_codes) {
    struct {
        x11_driver::keysym sym;
        int code;
        const char* name;
    } cases[] = {
        {XK_Escape, lumo::key::esc, "ESC"},
        {XK_Return, lumo::key::enter, "ENTER"},
        {XK_F1, lumo::key::f1, "F1"},
        {XK_F5, lumo::key::f5, "F5"},
        {XK_F12, lumo::key::f12, "F12"},
        {XK_Up, lumo::key::up, "UP"},
        {XK_Down, lumo::key::down, "DOWN"},
        {XK_Left, lumo::key::left, "LEFT"},
        {XK_Right, lumo::key::right, "RIGHT"},
        {XK_KP_2, 304, "KP 2"},
        {XK_KP_4, 306, "KP 4"},
        {XK_KP_6, 308, "KP 6"},
        {XK_KP_8, 310, "KP 8"},
        {XK_KP_Enter, 318, "KP ENTER"},
        {XK_Shift_L, 287, "LSHIFT"},
        {XK_Shift_R, 288, "RSHIFT"},
        {XK_Control_L, 289, "LCTRL"},
        {XK_Control_R, 290, "RCTRL"},
        {XK_space, 32, "SPACE"},
        {XK_a, 'A', "A"},
        {XK_z, 'Z', "Z"},
        {XK_1, '1', "1"},
        {XK_Tab, lumo::key::tab, "TAB"},
        {XK_BackSpace, lumo::key::backspace, "BS"},
        // The first and last key of each range of codes.
        {XK_apostrophe, '\'', "'"},
        {XK_grave, '`', "`"},
        {XK_KP_0, lumo::key::kp_0, "KP 0"},
        {XK_KP_9, lumo::key::kp_0 + 9, "KP 9"},
        {XK_KP_Divide, lumo::key::kp_divide, "KP /"},
        {XK_KP_Equal, lumo::key::kp_equal, "KP ="},
        {XK_Num_Lock, lumo::key::kp_num_lock, "NUM LOCK"},
        {XK_End, lumo::key::end, "END"},
        {XK_Menu, lumo::key::menu, "MENU"},
    };
    for (auto c : cases) {
        bool seen_held = true, others_quiet = true;
        x.hold_key(c.sym, [&] {
            lumo::poll_events();
            // Only after the first pump may the key show as held.
            seen_held = seen_held && lumo::get_key(c.code) == 1;
            for (int k = 0; k <= lumo::key::last; ++k)
                if (k != c.code && lumo::get_key(k)) others_quiet = false;
        });
        EXPECT_TRUE(seen_held) << c.name;
        EXPECT_TRUE(others_quiet) << c.name;
        lumo::poll_events();
        EXPECT_TRUE(pump_until([&] { return lumo::get_key(c.code) == 0; })) << c.name;
    }
}

TEST_F(window_input, a_tap_between_two_pumps_lasts_one_frame) {
    x.key_down(XK_Escape);
    x.key_up(XK_Escape);
    x.button_down(1);
    x.button_up(1);
    lumo::poll_events();
    EXPECT_EQ(lumo::get_key(lumo::key::esc), 1);
    EXPECT_EQ(lumo::get_key(lumo::key::esc), 1) << "same answer within a frame";
    EXPECT_EQ(lumo::get_mouse_button(lumo::mouse::left), 1);
    lumo::poll_events();
    EXPECT_EQ(lumo::get_key(lumo::key::esc), 0);
    EXPECT_EQ(lumo::get_mouse_button(lumo::mouse::left), 0);
}

TEST_F(window_input, mouse_buttons_wheel_and_position) {
    struct {
        int x_button, code;
    } cases[] = {{1, lumo::mouse::left}, {3, lumo::mouse::right}, {2, lumo::mouse::middle}};
    for (auto c : cases) {
        bool seen_held = true;
        x.hold_button(c.x_button, [&] {
            lumo::poll_events();
            seen_held = seen_held && lumo::get_mouse_button(c.code) == 1;
        });
        EXPECT_TRUE(seen_held) << "X button " << c.x_button;
        EXPECT_TRUE(pump_until([&] { return lumo::get_mouse_button(c.code) == 0; }));
    }

    // The wheel counts notches up (button 4) and down (button 5) from where it was set.
    lumo::set_mouse_wheel(10);
    for (int b : {4, 4, 4, 5}) x.button_down(b), x.button_up(b);
    EXPECT_TRUE(pump_until([] { return lumo::get_mouse_wheel() == 12; }))
        << lumo::get_mouse_wheel();

    x.focus(w, 30, 40);
    int mx = -1, my = -1;
    EXPECT_TRUE(pump_until([&] {
        lumo::get_mouse_position(&mx, &my);
        return mx == 30 && my == 40;
    })) << mx
        << "," << my;
}

TEST_F(window_input, closed_by_the_user_leaves_at_the_next_pump_keeping_the_context) {
    calls.clear();
    x.request_close(w);
    EXPECT_TRUE(lumo::window_opened()) << "only the pump carries out the close";
    lumo::poll_events();
    EXPECT_FALSE(lumo::window_opened());
    EXPECT_TRUE(lumo::window_closed());
    EXPECT_FALSE(x.viewable(w));
    // The parts stay until close_window, and OpenGL can still be used to free them.
    EXPECT_TRUE(lumo::has_gl_context());
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    lumo::swap_frame();
    EXPECT_FALSE(lumo::window_opened());
    std::vector<std::string> pumped = {"drop caches", "screenshot step", "drop caches",
                                       "screenshot step"};
    EXPECT_EQ(calls, pumped);
    lumo::close_window();
    EXPECT_FALSE(lumo::has_gl_context());
    EXPECT_EQ(calls.size(), pumped.size() + 4);
}

// The window on an X server of the test's own, so that the keyboard layout and auto-repeat set
// there reach no other test.
class window_private_server : public ::testing::Test {
  protected:
    void SetUp() override { lumo::quit(); }
    void TearDown() override {
        lumo::quit();
        x.reset();
        env.reset();
        server.reset();
    }
    // Starts the server with `extra` arguments and the keyboard layout, then opens the window on
    // it with the focus. Skips the test when no server or layout can be had.
    void start(const std::vector<std::string>& extra, const char* layout,
               const std::vector<x11_driver::keysym>& bind = {}) {
        lumo::quit();
        x.reset();
        env.reset();
        server = std::make_unique<private_server>(extra);
        if (server->name().empty()) GTEST_SKIP() << "no Xvfb to start";
        const std::string set_layout = "setxkbmap -display " + server->name() + " " + layout;
        if (std::system(set_layout.c_str()) != 0) GTEST_SKIP() << "setxkbmap failed: " << layout;
        // Connections made from here on, GLFW's too, read the new layout.
        env = std::make_unique<display_env>(server->name().c_str());
        if (!bind.empty()) {
            x11_driver binder;
            for (x11_driver::keysym sym : bind)
                if (!binder.bind_spare_key(sym)) GTEST_SKIP() << "no spare key code";
        }
        x = std::make_unique<x11_driver>();
        ASSERT_TRUE(x->ok());
        log_capture cap;
        ASSERT_TRUE(lumo::open_window(200, 100, false)) << lumo::get_error_string();
        w = x->find_window_of_process(getpid());
        ASSERT_NE(w, 0u);
        ASSERT_TRUE(pump_until([&] { return x->viewable(w); }));
        x->focus(w);
        ASSERT_TRUE(pump_until([] { return lumo::window_active(); }));
    }
    // Holds the key, pumping frames; true when it read as `code`, and nothing else, in every one.
    bool reads_as(x11_driver::keysym sym, int code,
                  std::chrono::milliseconds held = std::chrono::milliseconds(100)) {
        bool held_alone = true;
        x->hold_key(
            sym,
            [&] {
                lumo::poll_events();
                for (int k = 0; k <= lumo::key::last; ++k)
                    if ((lumo::get_key(k) == 1) != (k == code)) held_alone = false;
            },
            held);
        return held_alone;
    }
    std::unique_ptr<private_server> server;
    std::unique_ptr<display_env> env;
    std::unique_ptr<x11_driver> x;
    x11_driver::window_id w = 0;
};

// Letters read as the key's label in the user's layout, not its US position.
TEST_F(window_private_server, letter_keys_follow_the_keyboard_layout) {
    struct {
        const char* layout;
        x11_driver::keysym sym; // the label on the key
        int code;
    } cases[] = {
        {"de", XK_z, 'Z'},
        {"de", XK_y, 'Y'},
        {"de", XK_Escape, lumo::key::esc},
        {"fr", XK_a, 'A'},
        {"fr", XK_z, 'Z'},
        {"fr", XK_w, 'W'},
        {"fr", XK_q, 'Q'},
        {"fr", XK_Up, lumo::key::up},
        {"us", XK_z, 'Z'},
    };
    std::string layout;
    for (const auto& c : cases) {
        if (layout != c.layout) start({}, (layout = c.layout).c_str());
        if (HasFatalFailure() || IsSkipped()) return;
        SCOPED_TRACE(std::string(c.layout) + " key " + std::to_string(c.code));
        EXPECT_TRUE(reads_as(c.sym, c.code));
        EXPECT_TRUE(pump_until([&] { return lumo::get_key(c.code) == 0; }));
    }
}

// F25 is on no standard keyboard: a spare key code is given it, so that the last code of the
// function key range can be read at all.
TEST_F(window_private_server, the_last_function_key_reads_as_f25) {
    start({}, "us", {XK_F25});
    if (HasFatalFailure() || IsSkipped()) return;
    EXPECT_TRUE(reads_as(XK_F25, lumo::key::f25));
}

// Players' desktops repeat held keys: a held key must read as held in every frame, and once let
// go as released for good.
TEST_F(window_private_server, auto_repeat_keeps_a_key_held_and_releases_it_once) {
    start({"-ardelay", "30", "-arinterval", "10"}, "us");
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(x->auto_repeat_on());

    for (auto c : {std::make_pair(XK_a, int('A')), std::make_pair(XK_Left, lumo::key::left)}) {
        SCOPED_TRACE(c.second);
        EXPECT_TRUE(reads_as(c.first, c.second, std::chrono::milliseconds(400)));
        ASSERT_TRUE(pump_until([&] { return lumo::get_key(c.second) == 0; }));
        bool stays_released = true;
        for (int i = 0; i < 30; ++i) {
            lumo::poll_events();
            stays_released = stays_released && lumo::get_key(c.second) == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(stays_released);
    }
}

// Cases that need a process in which GLEW has never started run in a child process of their
// own; the child reports its faults on standard error and by its exit code.
class window_fresh_process : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[noreturn]] void finish(const std::ostringstream& faults) {
    std::cerr << faults.str();
    std::exit(faults.str().empty() ? 0 : 1);
}

#define CHILD_CHECK(faults, cond)                                                                  \
    if (!(cond)) faults << "failed: " #cond "\n"

void open_without_glew_flag() {
    std::ostringstream faults;
    {
        log_capture cap;
        lumo::init_remove(0x01);
        calls.clear();
        CHILD_CHECK(faults, lumo::open_window(64, 64, false));
        CHILD_CHECK(faults, glCreateShader == nullptr); // GLEW never looked the entry points up
        CHILD_CHECK(faults,
                    std::find(calls.begin(), calls.end(), "create programs") == calls.end());
        CHILD_CHECK(faults, std::find(calls.begin(), calls.end(), "create font") != calls.end());
        lumo::init_add(0x01);
        CHILD_CHECK(faults, lumo::open_window(64, 64, false));
        CHILD_CHECK(faults, glCreateShader != nullptr);
        // Once GLEW has started, the programs' flag alone is enough.
        lumo::init_only(0x10);
        calls.clear();
        CHILD_CHECK(faults, lumo::open_window(64, 64, false));
        CHILD_CHECK(faults,
                    std::find(calls.begin(), calls.end(), "create programs") != calls.end());
        lumo::quit();
    }
    finish(faults);
}

TEST_F(window_fresh_process, no_glew_start_without_its_flag) {
    EXPECT_EXIT(open_without_glew_flag(), ::testing::ExitedWithCode(0), "");
}

// Mesa can be told to offer an older OpenGL version than it has: 1.0 makes the GLEW start
// itself fail, 1.5 fails the 2.0 check.
void open_with_old_gl(const char* version, const char* line, const char* text) {
    std::ostringstream faults;
    {
        setenv("MESA_GL_VERSION_OVERRIDE", version, 1);
        log_capture cap;
        calls.clear();
        CHILD_CHECK(faults, !lumo::open_window(64, 64, false));
        CHILD_CHECK(faults, cap.err() == std::string(line) + "\n");
        CHILD_CHECK(faults, std::string(lumo::get_error_string()) == text);
        CHILD_CHECK(faults, lumo::window_opened());
        CHILD_CHECK(faults, calls.empty()); // no optional parts
        lumo::close_window();
        CHILD_CHECK(faults, calls.empty()); // so none to destroy
        CHILD_CHECK(faults, !lumo::window_opened());
        lumo::quit();
    }
    finish(faults);
}

TEST_F(window_fresh_process, glew_start_failures_leave_the_window_open) {
    EXPECT_EXIT(open_with_old_gl("1.0", "LUMO Error: Couldn't initialize GLEW!",
                                 "Couldn't initialize OpenGL Extension Wrangler"),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(open_with_old_gl("1.5", "LUMO Error: OpenGL 2.0 not supported!",
                                 "OpenGL 2.0 not supported"),
                ::testing::ExitedWithCode(0), "");
}

} // namespace
